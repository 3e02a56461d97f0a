/*
 * Plays a typed script through the session's state machine and records what it showed and what it
 * did to the files. The directory is read before and after the run, and the console keeps a dump
 * at each wait for a key and before each clear. The outcome's methods then search those dumps or
 * compare the two sets of files.
 */
#include "support/whole_session.h"

#include "console/memory_console.h"

namespace testing_support {

namespace {

// Keeps the screen as the user saw it whenever it waited for a key, and as
// it stood before each clear.
class ScreenRecordingConsole : public console::MemoryConsole {
 public:
  void clear() override {
    screens.push_back(dump());
    MemoryConsole::clear();
  }
  console::Key nextKey() override {
    screens.push_back(dump());
    return MemoryConsole::nextKey();
  }
  std::vector<std::string> screens;
};

}  // namespace

Files filesIn(const std::filesystem::path& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (!isUndoRecord(e.path())) files[e.path().filename()] = readFile(e.path());
  return files;
}

DatabaseImage SessionOutcome::image(const Files& f) const {
  // A database file that is absent counts as empty.
  auto file = [&](const char* name) { return f.count(name) ? f.at(name) : Bytes{}; };
  return {file("INDIV2.DAT"), file("NOTES2.DAT")};
}

std::string SessionOutcome::faults(const std::vector<int>& rins) const {
  return importFaults(image(before), image(after), rins);
}

std::string SessionOutcome::missingRows(const std::vector<std::string>& rows) const {
  size_t screen = 0;
  // The screen index stays put after a hit, so several rows may stand on one screen, but a later
  // row is not sought on earlier screens.
  for (const auto& row : rows) {
    while (screen < screens.size() && screens[screen].find(row + "\n") == std::string::npos) ++screen;
    if (screen == screens.size()) return "missing row: " + row;
  }
  return "";
}

std::string SessionOutcome::allScreens() const {
  std::string s;
  // With six screens this starts at index 2, headed screen 3 of 6.
  for (size_t i = screens.size() > 4 ? screens.size() - 4 : 0; i < screens.size(); ++i)
    s += "---- screen " + std::to_string(i + 1) + " of " + std::to_string(screens.size()) + "\n" + screens[i];
  return s;
}

SessionOutcome runWholeSession(const std::filesystem::path& dir, const std::vector<Input>& script,
                               const std::function<void(app::SessionState)>& beforeState) {
  // dir should be an absolute path, as filesIn(dir) looks it up after this change of directory.
  ScopedCwd cwd(dir);
  SessionOutcome out;
  out.before = filesIn(dir);
  ScreenRecordingConsole c;
  app::Session session(c);
  for (const Input& in : script) {
    if (in.line)
      c.line(in.text);
    else
      c.keys(in.text);
  }
  app::RunHooks hooks;
  hooks.beforeState = [&](app::SessionState state) {
    if (beforeState) beforeState(state);
    return true;
  };
  try {
    app::run(session, app::SessionState::Start, hooks);
    // Not reached when the script runs out: the exit code then stays -1.
    out.exitCode = 0;
  } catch (const console::ScriptExhausted&) {
    out.stopped = "waits for a key";
  }
  session.files.dropAll();
  out.screens = c.screens;
  out.screens.push_back(c.dump());
  out.after = filesIn(dir);
  return out;
}

}  // namespace testing_support
