#pragma once
// Walks the real session state machine with the session's own runner (a
// failure goes to the error trap once the trap is armed), and stops before
// chosen states: where the checks, the selection and the import take over,
// so a test of the session's own screens ends there.

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "console/memory_console.h"
#include "support/temp_dir.h"

namespace console {
// Positions as (row, column) in test failure messages.
inline void PrintTo(const Position& p, std::ostream* os) { *os << "(" << p.row << ", " << p.column << ")"; }
inline void PrintTo(const Key& k, std::ostream* os) { *os << keyName(k); }
}  // namespace console

namespace testing_support {

// The two colours of the screens.
inline constexpr console::Colour kBright = console::Colour::Bright;
inline constexpr console::Colour kGrey = console::Colour::Grey;

// The in-memory console that also keeps every text written, so a test can
// see a line that stands on the screen only until the next clear.
class RecordingConsole : public console::MemoryConsole {
 public:
  struct Written {
    console::Position at;
    console::Colour colour;
    std::string text;
  };
  void write(std::string_view text) override;
  const std::vector<Written>& written() const { return written_; }
  // True when some single write put exactly this text at this position.
  bool wrote(console::Position at, std::string_view text) const;

 private:
  std::vector<Written> written_;
};

// A screen as a test expects it, built from pieces at positions; rendered in
// the form of MemoryConsole::dump() so that a whole screen compares at once.
class ScreenLayout {
 public:
  ScreenLayout();
  // A piece at (row, column), and a piece right after the previous one.
  ScreenLayout& at(int row, int column, std::string_view text,
                   console::Colour colour = console::Colour::Grey);
  ScreenLayout& then(std::string_view text, console::Colour colour);
  std::string text() const;
  // One character per cell: '.' blank, 'g' grey, 'W' bright white.
  std::string colours() const;

 private:
  console::ScreenBuffer screen_;
};

// The three prompts of the entry screen, in grey.
ScreenLayout entryPrompts();

// The colour map of a console screen in the form of ScreenLayout::colours().
std::string colourDump(const console::MemoryConsole& c);

struct Flow {
  RecordingConsole console;
  app::Session session{console};
};

// A session in a fresh directory, the current one while the test runs.
class SessionTest : public ::testing::Test {
 protected:
  // The whole screen, its characters and its colours.
  void expectScreen(const ScreenLayout& s) {
    EXPECT_EQ(f.console.dump(), s.text());
    EXPECT_EQ(colourDump(f.console), s.colours());
  }

  TempDir dir;
  ScopedCwd cwd{dir.path()};
  Flow f;
};

inline constexpr std::initializer_list<app::SessionState> kHandOvers = {
    app::SessionState::Checks, app::SessionState::Selection, app::SessionState::Import};

struct Walk {
  // The states entered, joined by " > ". A trapped failure shows as "trap".
  // The last entry is where the walk ended: a state it stopped before (not
  // run), Exit, or, marked with "?", the state that waited for a key that the
  // script did not hold.
  std::string path;
  app::SessionState end = app::SessionState::Exit;
  bool waiting = false;
};

Walk walk(app::Session& session, app::SessionState from,
          std::initializer_list<app::SessionState> stopBefore = kHandOvers);

}  // namespace testing_support
