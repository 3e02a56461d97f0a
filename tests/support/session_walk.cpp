/*
 * Logs what a session writes and where, and turns screens into text that tests can compare.
 * ScreenLayout and colourDump share one render function, so the colours of a real screen and of an
 * expected one compare as plain strings. walk runs a session under hooks that gather the states
 * and traps it passes into one path string.
 */
#include "support/session_walk.h"

#include <algorithm>

namespace testing_support {

// Position and colour are taken before the base write can move the cursor.
void RecordingConsole::write(std::string_view text) {
  written_.push_back({cursor(), colour(), std::string(text)});
  MemoryConsole::write(text);
}

bool RecordingConsole::wrote(console::Position at, std::string_view text) const {
  return std::any_of(written_.begin(), written_.end(),
                     [&](const Written& w) { return w.at == at && w.text == text; });
}

namespace {

std::string render(const console::ScreenBuffer& screen, bool colours) {
  std::string out;
  for (int r = 1; r <= console::kRows; ++r) {
    std::string row;
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell& cell = screen.at({r, col});
      if (!colours)
        row += cell.ch;
      else if (cell.ch == ' ')
        row += '.';
      else
        row += cell.colour == console::Colour::Bright ? 'W' : 'g';
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(colours ? '.' : ' ') + 1);
    out += (r < 10 ? " " : "") + std::to_string(r) + "|" + row + "\n";
  }
  return out;
}

}  // namespace

ScreenLayout::ScreenLayout() { screen_.clear(); }

ScreenLayout& ScreenLayout::at(int row, int column, std::string_view text, console::Colour colour) {
  screen_.moveTo({row, column});
  return then(text, colour);
}

ScreenLayout& ScreenLayout::then(std::string_view text, console::Colour colour) {
  screen_.setColour(colour);
  screen_.write(text);
  return *this;
}

std::string ScreenLayout::text() const { return render(screen_, false); }
std::string ScreenLayout::colours() const { return render(screen_, true); }

std::string colourDump(const console::MemoryConsole& c) { return render(c.screen(), true); }

Walk walk(app::Session& session, app::SessionState from,
          std::initializer_list<app::SessionState> stopBefore) {
  Walk w;
  auto note = [&](std::string_view entry) {
    if (!w.path.empty()) w.path += " > ";
    w.path += entry;
  };
  bool first = true;
  app::RunHooks hooks;
  hooks.beforeState = [&](app::SessionState state) {
    note(app::stateName(state));
    // Set before the stop is decided, so after a stop `end` and the path's last entry name a state
    // that was not entered.
    w.end = state;
    // The starting state is exempt, so `from` may itself be in stopBefore; coming back to it later
    // does stop the walk.
    bool stop = !first && std::find(stopBefore.begin(), stopBefore.end(), state) != stopBefore.end();
    first = false;
    return !stop;
  };
  hooks.trapped = [&](const paf::Failure&) { note("trap"); };
  try {
    if (app::run(session, from, hooks) == app::SessionState::Exit) {
      note(app::stateName(app::SessionState::Exit));
      w.end = app::SessionState::Exit;
    }
  } catch (const console::ScriptExhausted&) {
    // Added without a separator: a walk that starts in state A and waits there gives "A?".
    w.path += "?";
    w.waiting = true;
  }
  return w;
}

ScreenLayout entryPrompts() {
  ScreenLayout s;
  s.at(3, 14, "Drive:\\path\\ of PAF Data Files : ")
      .at(5, 14, "Drive\\Path\\ of input Text File : ")
      .at(7, 14, "Name.ext of input Text File    : ");
  return s;
}

}  // namespace testing_support
