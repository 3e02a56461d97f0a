// Symbolic links and an import: a PAF file that is a link is refused before
// anything is written, with that file's error, whether the import is the
// command line's or the full-screen program's; a database directory reached
// through a link is imported into, and an import killed in the middle there
// is recovered through the same link.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "paf/io_hooks.h"
#include "paf/recovery.h"
#include "support/notes_integrity.h"
#include "support/recovery_scenario.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

int addAll(const std::string& dir, const std::string& text, std::string* err = nullptr) {
  std::ostringstream out, errors;
  const std::vector<std::string> args = {"add", "--all", "--yes", dir, text};
  const int code = app::runCommandLine(args, out, errors);
  if (err) *err = errors.str();
  return code;
}

// Each PAF file the import writes, made a link to a copy elsewhere: the
// import is refused with that file's error, and nothing anywhere changes.
TEST(LinkedFiles, APafFileThatIsALinkIsRefusedBeforeAnyWrite) {
  for (const char* linked : {"NOTES2.DAT", "INDIV2.DAT"}) {
    for (bool commandLine : {true, false}) {
      const std::string what =
          std::string(linked) + (commandLine ? ", textloom add" : ", the full-screen import");
      TempDir dir, elsewhere;
      writeRecoveryScenario(dir);
      fs::rename(dir / linked, elsewhere / linked);
      fs::create_symlink(elsewhere / linked, dir / linked);
      const Files before = filesIn(dir.path()), target = filesIn(elsewhere.path());
      if (commandLine) {
        std::string err;
        // A database file that cannot be opened: the status of one that cannot be read.
        EXPECT_EQ(addAll(dir.typed(), (dir / "text.txt").string(), &err), app::kExitUsage) << what;
        std::string lower = err;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string name = linked;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(lower.find(name + " could not be opened: a symbolic link"), std::string::npos)
            << what << ": " << err;
      } else {
        SessionOutcome o = runWholeSession(dir.path(), {K("c"), L(""), L(""), L("text.txt"), K("YAYN")});
        EXPECT_TRUE(o.missingRows({"24|" + std::string(linked) +
                                   " could not be opened: a symbolic link  <R>estart or <Q>uit"})
                        .empty())
            << what << "\n"
            << o.allScreens();
      }
      EXPECT_TRUE(fs::is_symlink(dir / linked)) << what;
      EXPECT_TRUE(filesIn(dir.path()) == before) << what;
      EXPECT_TRUE(filesIn(elsewhere.path()) == target) << what;
    }
  }
}

// The import to all into a directory reached through a link, killed at each
// of its record writes, then recovered through the link: each individual's
// notes are as before or as after, as an import that flushes after every
// individual leaves them.
TEST(LinkedFiles, AnImportKilledInALinkedDirectoryIsRecoveredThroughTheLink) {
  TempDir real, links;
  const fs::path link = links / "db";
  fs::create_symlink(real.path(), link);
  const std::string typed = link.string() + "/";
  // The files after each individual.
  writeRecoveryScenario(real);
  const Files initial = filesIn(real.path());
  std::vector<DatabaseImage> states{DatabaseImage::of(real.path())};
  int64_t writes = 0;
  {
    paf::IoHooks hooks;
    hooks.individualsPerGroup = 1;
    paf::ScopedIoHooks installed(hooks);
    for (int rin = 1; rin <= kRecoveryIndividuals; ++rin) {
      std::ostringstream out, err;
      const std::vector<std::string> args = {"add", "--rin", std::to_string(rin), typed,
                                             (real / "text.txt").string()};
      ASSERT_EQ(app::runCommandLine(args, out, err), app::kExitDone) << err.str();
      states.push_back(DatabaseImage::of(real.path()));
    }
  }
  for (const auto& [name, bytes] : initial) writeFile(real / name, bytes);
  fs::remove(real / "textloom.und");
  {
    paf::IoHooks hooks;
    paf::ScopedIoHooks installed(hooks);
    ASSERT_EQ(addAll(typed, (real / "text.txt").string()), app::kExitDone);
    writes = hooks.writeCount;
    EXPECT_TRUE(DatabaseImage::of(real.path()).notes == states.back().notes);
  }
  int killed = 0;
  for (int64_t at = 1; at <= writes; ++at) {
    for (const auto& [name, bytes] : initial) writeFile(real / name, bytes);
    fs::remove(real / "textloom.und");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      paf::IoHooks hooks;
      hooks.beforeWrite = [at](int64_t n) {
        if (n == at) ::_exit(9);
      };
      paf::ScopedIoHooks installed(hooks);
      addAll(typed, (real / "text.txt").string());
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 9) continue;
    ++killed;
    const paf::Recovery r = paf::recoverJournal(typed);
    EXPECT_NE(r.outcome, paf::Recovery::Outcome::KeptAside) << "killed at write " << at << ": " << r.reason;
    EXPECT_FALSE(fs::exists(real / "textloom.jnl")) << "killed at write " << at;
    const DatabaseImage after = DatabaseImage::of(real.path());
    bool known = false;
    for (const DatabaseImage& s : states) known = known || (s.indiv == after.indiv && s.notes == after.notes);
    EXPECT_TRUE(known) << "killed at write " << at << ": neither before nor after for some individual";
  }
  EXPECT_GE(killed, 5);
  std::printf("an import to all through a linked directory: killed at %d of %lld record writes\n", killed,
              static_cast<long long>(writes));
}

}  // namespace
