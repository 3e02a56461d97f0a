#include "console/ncurses_console.h"

// The wide-character calls of ncursesw.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>

namespace console {

namespace {

constexpr short kGreyPair = 1;
constexpr short kBrightPair = 2;
// Where the terminal has only 8 colours, bright white is bold white.
attr_t gBrightAttr = A_BOLD;
attr_t gGreyAttr = A_NORMAL;
bool gCursesUp = false;
// What a signal handler needs to give the terminal back without curses: the
// modes the shell had, and the strings that leave the program's modes.
struct termios gShellModes;
bool gShellModesKnown = false;
char gLeaveModes[256];
size_t gLeaveModesLength = 0;

void addLeaveString(const char* capability) {
  const char* text = tigetstr(const_cast<char*>(capability));
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
  for (; *text && gLeaveModesLength < sizeof gLeaveModes; ++text) gLeaveModes[gLeaveModesLength++] = *text;
}

bool hasString(const char* capability) {
  const char* text = tigetstr(const_cast<char*>(capability));
  return text != nullptr && text != reinterpret_cast<const char*>(-1) && *text != '\0';
}

attr_t attributeOf(Colour colour) { return colour == Colour::Bright ? gBrightAttr : gGreyAttr; }

// The PC scan codes of keys that produce no character.
int scanCodeOf(int key) {
  if (key >= KEY_F(1) && key <= KEY_F(10)) return 58 + (key - KEY_F(0));
  switch (key) {
    case KEY_F(11):
      return 133;
    case KEY_F(12):
      return 134;
    case KEY_HOME:
      return 71;
    case KEY_UP:
      return 72;
    case KEY_PPAGE:
      return 73;
    case KEY_LEFT:
      return 75;
    case KEY_RIGHT:
      return 77;
    case KEY_END:
      return 79;
    case KEY_DOWN:
      return 80;
    case KEY_NPAGE:
      return 81;
    case KEY_IC:
      return 82;
    case KEY_DC:
      return 83;
    default:
      return 0;
  }
}

}  // namespace

NcursesConsole::NcursesConsole(ScreenCharacters characterOf) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw TerminalUnavailable("standard input and output must be a terminal");
  // The terminal shows and sends the characters of the user's locale.
  std::setlocale(LC_CTYPE, "");
  for (int b = 128; b < 256; ++b) {
    auto ch = static_cast<wchar_t>(characterOf(static_cast<uint8_t>(b)));
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(bytes, ch, &state);
    bool showable = ch > 0x7F && n != static_cast<size_t>(-1) && ::wcwidth(ch) == 1;
    shown_[static_cast<size_t>(b - 128)] = showable ? ch : L'?';
    shownBytes_[static_cast<size_t>(b - 128)] = showable ? std::string(bytes, n) : "?";
  }
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
    throw TerminalUnavailable("the terminal type (TERM) is unknown");
  // Every screen is drawn by placing the cursor and clearing the screen; a
  // terminal that can do neither (TERM=dumb) cannot show one.
  for (auto [capability, lacking] : {std::pair{"cup", "place the cursor"}, {"clear", "clear the screen"}}) {
    if (hasString(capability)) continue;
    del_curterm(cur_term);
    cur_term = nullptr;
    const char* term = std::getenv("TERM");
    throw TerminalUnavailable(std::string("TERM=") + (term ? term : "") + " cannot " + lacking);
  }
  gLeaveModesLength = 0;
  for (const char* capability : {"sgr0", "rmkx", "cnorm", "rmcup"}) addLeaveString(capability);
  gShellModesKnown = ::tcgetattr(STDIN_FILENO, &gShellModes) == 0;
  del_curterm(cur_term);  // only asked whether the type is known
  cur_term = nullptr;
  if (!newterm(nullptr, stdout, stdin)) throw TerminalUnavailable("the terminal cannot be used");
  gCursesUp = true;
  active_ = true;
  cbreak();
  noecho();
  nonl();  // Enter arrives as a carriage return
  keypad(stdscr, TRUE);
  set_escdelay(25);
  // The key wait wakes now and then, so that a resize that arrived while the
  // screen was being drawn is still seen without a key.
  timeout(100);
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

bool NcursesConsole::fits() const { return LINES >= kMinimumRows && COLS >= kColumns; }

void NcursesConsole::drawCell(Position pos, const Cell& cell) {
  if (!fits() || pos.row > LINES) return;
  auto byte = static_cast<unsigned char>(cell.ch);
  attr_t attributes = attributeOf(cell.colour);
  if (byte < 128) {
    mvaddch(pos.row - 1, pos.column - 1, static_cast<chtype>(byte) | attributes);
    return;
  }
  const wchar_t text[] = {shown_[byte - 128], L'\0'};
  cchar_t glyph;
  setcchar(&glyph, text, attributes & ~A_COLOR, static_cast<short>(PAIR_NUMBER(attributes)), nullptr);
  mvadd_wch(pos.row - 1, pos.column - 1, &glyph);
}

void NcursesConsole::redraw() {
  erase();
  if (!fits()) {
    attrset(gBrightAttr);
    mvaddstr(0, 0, "textloom needs a terminal of at least 80 x 24;");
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
  move(std::min(at.row, LINES) - 1, at.column - 1);
  refresh();
}

void NcursesConsole::clear() {
  // What the last screen showed is seen, if only for an instant, before the
  // next one is drawn.
  if (fits()) refresh();
  screen_.clear();
  if (fits()) erase();
}

void NcursesConsole::write(std::string_view text) {
  screen_.write(text, [this](Position pos, const Cell& cell) { drawCell(pos, cell); });
  // Progress shown while the program works reaches the terminal a few times
  // a second, not on every number.
  auto now = std::chrono::steady_clock::now();
  if (now - lastRefresh_ > std::chrono::milliseconds(100)) {
    lastRefresh_ = now;
    showCursor();
  }
}

// A character typed, or (`function`) a key code of curses.
static bool keyOf(bool function, wint_t code, Key& key) {
  if (function) {
    if (code == KEY_ENTER) {
      key = keys::Enter;
    } else if (code == KEY_BACKSPACE) {
      key = keys::Backspace;
    } else if (int scan = scanCodeOf(static_cast<int>(code))) {
      key = Key::extended(static_cast<unsigned char>(scan));
    } else {
      return false;  // a terminal key without a PC equivalent is not passed on
    }
  } else if (code == '\r' || code == '\n') {
    key = keys::Enter;
  } else if (code == 127 || code == 8) {
    key = keys::Backspace;
  } else if (code < 128) {
    key = Key::character(static_cast<char>(code));
  } else {
    key = Key::typed(static_cast<char32_t>(code));
  }
  return true;
}

Key NcursesConsole::nextKey() {
  showCursor();
  for (;;) {
    // Keys typed while the terminal is too small wait, in order, until the
    // screen can be seen again.
    if (fits() && !typedAhead_.empty()) {
      Key key = typedAhead_.front();
      typedAhead_.pop_front();
      return key;
    }
    wint_t code = 0;
    int kind = get_wch(&code);
    if (kind == ERR) continue;
    bool function = kind == KEY_CODE_YES;
    if (function && code == KEY_RESIZE) {
      redraw();
      continue;
    }
    Key key;
    if (!keyOf(function, code, key)) continue;
    if (fits() && typedAhead_.empty()) return key;
    typedAhead_.push_back(key);
  }
}

void NcursesConsole::beep() {
  showCursor();
  ::beep();
  napms(220);
}

static int putCharacter(int ch) { return std::putchar(ch); }

void NcursesConsole::finish() {
  if (!active_) return;
  active_ = false;
  showCursor();
  gCursesUp = false;
  endwin();
  // A terminal with an alternate screen switches back to the normal one on
  // leaving: the last screen is shown there again, bright items in bold, so
  // that it stays visible. Without one, it is still on the screen as it was.
  const char* alternate = tigetstr(const_cast<char*>("smcup"));
  if (alternate == nullptr || alternate == reinterpret_cast<const char*>(-1) || *alternate == '\0') return;
  const char* bold = tigetstr(const_cast<char*>("bold"));
  const char* plain = tigetstr(const_cast<char*>("sgr0"));
  bool canBold = bold && bold != reinterpret_cast<const char*>(-1) && plain &&
                 plain != reinterpret_cast<const char*>(-1);
  int last = kRows;
  while (last > 0 && screen_.rowText(last).find_first_not_of(' ') == std::string::npos) --last;
  std::fflush(stdout);
  for (int r = 1; r <= last; ++r) {
    std::string row = screen_.rowText(r);
    int end = static_cast<int>(row.find_last_not_of(' ') + 1);
    bool inBold = false;
    for (int c = 1; c <= end; ++c) {
      const Cell& cell = screen_.at({r, c});
      bool bright = canBold && cell.colour == Colour::Bright && cell.ch != ' ';
      if (bright != inBold) {
        std::fflush(stdout);
        tputs(bright ? bold : plain, 1, putCharacter);
        inBold = bright;
      }
      auto byte = static_cast<unsigned char>(cell.ch);
      if (byte < 128) {
        std::putchar(byte);
      } else {
        std::fputs(shownBytes_[byte - 128].c_str(), stdout);
      }
    }
    if (inBold) tputs(plain, 1, putCharacter);
    std::putchar('\n');
  }
  std::fflush(stdout);
}

void restoreTerminalNow() noexcept {
  // Only async-signal-safe calls: the program may be anywhere in curses.
  if (!gCursesUp) return;
  gCursesUp = false;
  ssize_t ignored = ::write(STDOUT_FILENO, gLeaveModes, gLeaveModesLength);
  (void)ignored;
  ignored = ::write(STDOUT_FILENO, "\r\n", 2);
  if (gShellModesKnown) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gShellModes);
}

}  // namespace console
