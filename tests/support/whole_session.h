#pragma once
// A whole session, from the start screen to the end of the program, over the
// files of a directory (the current directory while it runs): every screen
// it showed and every file before and after.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/session.h"
#include "support/notes_integrity.h"
#include "support/temp_dir.h"

namespace testing_support {

// Every file of a directory by name.
using Files = std::map<std::string, Bytes>;
Files filesIn(const std::filesystem::path& dir);

// One input of a script: a whole line (its characters and Enter) or keys.
struct Input {
  bool line;
  std::string text;
};
inline Input L(std::string text) { return {true, std::move(text)}; }
inline Input K(std::string text) { return {false, std::move(text)}; }

struct SessionOutcome {
  // The screen whenever the session waited for a key or cleared it, and as
  // it was left at the end.
  std::vector<std::string> screens;
  std::string stopped;  // "waits for a key" when the script ran out
  int exitCode = -1;
  Files before;
  Files after;

  DatabaseImage image(const Files& f) const;
  // importFaults over INDIV2.DAT and NOTES2.DAT before and after.
  std::string faults(const std::vector<int>& rins) const;
  // The rows (as MemoryConsole::dump() gives them, "NN|text") that must
  // stand, in this order, on the screens of the session: "" when they do,
  // else the first that is missing.
  std::string missingRows(const std::vector<std::string>& rows) const;
  // The last few screens, for failure messages.
  std::string allScreens() const;
};

// Runs the session in dir, typing `script`, as runSession runs it (a failure
// goes to the error trap once it is armed). `beforeState`, when given, is
// called before each state is run, so a test can change the files between
// two states.
SessionOutcome runWholeSession(const std::filesystem::path& dir, const std::vector<Input>& script,
                               const std::function<void(app::SessionState)>& beforeState = nullptr);

}  // namespace testing_support
