#include "console/ncurses_console.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace console {

namespace {

constexpr short kGreyPair = 1;
constexpr short kBrightPair = 2;
// Where the terminal has only 8 colours, bright white is bold white.
attr_t gBrightAttr = A_BOLD;
attr_t gGreyAttr = A_NORMAL;
bool gCursesUp = false;

attr_t attributeOf(Colour colour) { return colour == Colour::Bright ? gBrightAttr : gGreyAttr; }

// The PC scan codes of keys that produce no character.
int scanCodeOf(int key) {
  if (key >= KEY_F(1) && key <= KEY_F(10)) return 58 + (key - KEY_F(0));
  switch (key) {
    case KEY_F(11): return 133;
    case KEY_F(12): return 134;
    case KEY_HOME: return 71;
    case KEY_UP: return 72;
    case KEY_PPAGE: return 73;
    case KEY_LEFT: return 75;
    case KEY_RIGHT: return 77;
    case KEY_END: return 79;
    case KEY_DOWN: return 80;
    case KEY_NPAGE: return 81;
    case KEY_IC: return 82;
    case KEY_DC: return 83;
    default: return 0;
  }
}

}  // namespace

NcursesConsole::NcursesConsole() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw TerminalUnavailable("standard input and output must be a terminal");
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
    throw TerminalUnavailable("the terminal type (TERM) is unknown");
  if (!newterm(nullptr, stdout, stdin)) throw TerminalUnavailable("the terminal cannot be used");
  gCursesUp = true;
  active_ = true;
  cbreak();
  noecho();
  nonl();  // Enter arrives as a carriage return
  keypad(stdscr, TRUE);
  set_escdelay(25);
  if (has_colors()) {
    start_color();
    if (COLORS >= 16) {
      init_pair(kGreyPair, 7, COLOR_BLACK);
      init_pair(kBrightPair, 15, COLOR_BLACK);
      gGreyAttr = COLOR_PAIR(kGreyPair);
      gBrightAttr = COLOR_PAIR(kBrightPair);
    } else {
      init_pair(kGreyPair, COLOR_WHITE, COLOR_BLACK);
      init_pair(kBrightPair, COLOR_WHITE, COLOR_BLACK);
      gGreyAttr = COLOR_PAIR(kGreyPair);
      gBrightAttr = COLOR_PAIR(kBrightPair) | A_BOLD;
    }
  } else {
    gGreyAttr = A_NORMAL;
    gBrightAttr = A_BOLD;
  }
  bkgdset(' ' | gGreyAttr);
  redraw();
}

NcursesConsole::~NcursesConsole() { finish(); }

bool NcursesConsole::fits() const { return LINES >= kRows && COLS >= kColumns; }

void NcursesConsole::drawCell(Position pos, const Cell& cell) {
  if (!fits()) return;
  mvaddch(pos.row - 1, pos.column - 1,
          static_cast<chtype>(static_cast<unsigned char>(cell.ch)) | attributeOf(cell.colour));
}

void NcursesConsole::redraw() {
  erase();
  if (!fits()) {
    attrset(gBrightAttr);
    mvaddstr(0, 0, "textloom needs a terminal of at least 80 x 25;");
    mvaddstr(1, 0, "please enlarge this one.");
    attrset(gGreyAttr);
    refresh();
    return;
  }
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) drawCell({r, c}, screen_.at({r, c}));
  showCursor();
}

void NcursesConsole::showCursor() {
  if (!fits()) return;
  Position at = screen_.cursor();
  move(at.row - 1, at.column - 1);
  refresh();
}

void NcursesConsole::clear() {
  screen_.clear();
  if (fits()) {
    erase();
  }
}

void NcursesConsole::write(std::string_view text) {
  screen_.write(text, [this](Position pos, const Cell& cell) { drawCell(pos, cell); });
}

Key NcursesConsole::nextKey() {
  showCursor();
  for (;;) {
    int ch = getch();
    if (ch == ERR) continue;
    if (ch == KEY_RESIZE) {
      redraw();
      continue;
    }
    if (!fits()) continue;  // keys wait until the screen can be seen
    if (ch == KEY_ENTER || ch == '\r' || ch == '\n') return keys::Enter;
    if (ch == KEY_BACKSPACE || ch == 127 || ch == 8) return keys::Backspace;
    if (ch >= 0 && ch <= 255) return Key::character(static_cast<char>(ch));
    if (int scan = scanCodeOf(ch)) return Key::extended(static_cast<unsigned char>(scan));
    // any other terminal key has no PC equivalent and is not passed on
  }
}

void NcursesConsole::beep() {
  showCursor();
  ::beep();
  napms(220);
}

void NcursesConsole::finish() {
  if (!active_) return;
  active_ = false;
  gCursesUp = false;
  endwin();
  // The terminal may have switched back from its alternate screen: show the
  // last screen's text again in the normal one.
  int last = kRows;
  while (last > 0 && screen_.rowText(last).find_first_not_of(' ') == std::string::npos) --last;
  for (int r = 1; r <= last; ++r) {
    std::string row = screen_.rowText(r);
    row.erase(row.find_last_not_of(' ') + 1);
    std::fputs(row.c_str(), stdout);
    std::fputs("\n", stdout);
  }
  std::fflush(stdout);
}

void restoreTerminalNow() noexcept {
  if (gCursesUp) {
    gCursesUp = false;
    endwin();
  }
}

}  // namespace console
