// The program killed at every record write of an import, and started again
// on the same database: the unfinished import is recovered when the database
// directory is typed, so that every individual's notes are either wholly as
// before its import or wholly as after it, never anything between, and every
// individual whose run was complete keeps its new text.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "paf/io_hooks.h"
#include "pty_terminal.h"
#include "support/notes_integrity.h"
#include "support/recovery_scenario.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"

#ifndef TEXTLOOM_CRASHTEST_BINARY
#error "TEXTLOOM_CRASHTEST_BINARY must name the build that kills itself at a record write"
#endif

namespace {

using e2e::PtyTerminal;
using namespace testing_support;

constexpr int kKilled = 128 + 9;     // the exit status of a process ended by SIGKILL
constexpr size_t kNoticeWidth = 67;  // row 14 from column 14 to the end
constexpr int kIndividuals = kRecoveryIndividuals;

struct Scenario {
  const char* name;
  std::string keys;              // typed after the start screen, as one burst
  std::vector<Input> inProcess;  // the same keys for the in-memory console
  bool toAll;
};

const Scenario kScenarios[] = {
    {"an import into RIN 1",
     "c\r\rtext.txt\rYS1\rYN",
     {K("c"), L(""), L(""), L("text.txt"), K("YS"), L("1"), K("YN")},
     false},
    {"an import to all individuals",
     "c\r\rtext.txt\rYAYN",
     {K("c"), L(""), L(""), L("text.txt"), K("YAYN")},
     true},
};

// The notice that names the individuals undone from `rin` on, padded to the
// width of the row.
std::string undoneNotice(const Scenario& s, int rin) {
  std::string notice =
      s.toAll && rin < kIndividuals
          ? "An unfinished import was undone; RINs " + std::to_string(rin) + " to " +
                std::to_string(kIndividuals) + " are as before."
          : "An unfinished import was undone; RIN " + std::to_string(rin) + " has its notes as before.";
  return notice + std::string(kNoticeWidth - notice.size(), ' ');
}

// The import as the real session makes it, counted: the record writes made
// before each individual's run and the files at its start, and at the end.
// It flushes after every individual, so that the files at the start of a run
// are those the individuals before it leave.
struct Plan {
  std::vector<int64_t> writesBefore;
  std::vector<DatabaseImage> imagesBefore;
  int64_t writes = 0;
  DatabaseImage end;
};

Plan plan(const Scenario& s) {
  TempDir dir;
  writeRecoveryScenario(dir);
  paf::IoHooks hooks;
  hooks.individualsPerGroup = 1;
  Plan p;
  {
    paf::ScopedIoHooks installed(hooks);
    SessionOutcome o = runWholeSession(dir.path(), s.inProcess, [&](app::SessionState state) {
      if (state != app::SessionState::Import) return;
      p.writesBefore.push_back(hooks.writeCount);
      p.imagesBefore.push_back(DatabaseImage::of(dir.path()));
    });
    EXPECT_EQ(o.exitCode, 0) << s.name << "\n" << o.allScreens();
  }
  p.writes = hooks.writeCount;
  p.end = DatabaseImage::of(dir.path());
  return p;
}

PtyTerminal::Cursor kTextDirField{5, 47};

// Starts the normal program on the database, types its directory (the
// current one) and gives the notice line it shows; then quits.
std::string recoverAndQuit(const TempDir& dir) {
  PtyTerminal t(dir.path());
  EXPECT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
  t.type("c\r");
  EXPECT_TRUE(t.waitForScreen({{3, 47, "default"}}, kTextDirField));
  std::string notice = t.text(14, 14, static_cast<int>(kNoticeWidth));
  // No file name: the re-enter or quit prompt, and Q ends the program.
  t.type("\r\rq");
  EXPECT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  return notice;
}

bool journalIn(const TempDir& dir) { return std::filesystem::exists(dir / "textloom.jnl"); }

TEST(CrashRecovery, EveryCrashPointLeavesEachIndividualBeforeOrAfter) {
  int crashPoints = 0;
  int notices = 0;
  for (const auto& s : kScenarios) {
    const int pointsBefore = crashPoints;
    const Plan p = plan(s);
    ASSERT_FALSE(p.writesBefore.empty()) << s.name;
    // The writes before the import are the note file check's, which tidies
    // what is tidy already: a crash there changes nothing and leaves no
    // journal.
    const int64_t importStart = p.writesBefore.front();
    ASSERT_GT(p.writes, importStart + 1) << s.name;

    // One past the last write: nothing is killed, the import completes.
    for (int64_t n = 1; n <= p.writes + 1; ++n) {
      const std::string what = std::string(s.name) + ", killed at write " + std::to_string(n);
      TempDir dir;
      writeRecoveryScenario(dir);
      e2e::TerminalOptions options;
      options.program = TEXTLOOM_CRASHTEST_BINARY;
      options.environment = {"TEXTLOOM_CRASH_AT_WRITE=" + std::to_string(n)};
      {
        PtyTerminal t(dir.path(), options);
        ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue")) << what;
        t.type(s.keys);
        ASSERT_TRUE(t.waitForExit()) << what;
        if (n > p.writes) {
          EXPECT_EQ(t.exitCode(), 0) << what;
          EXPECT_FALSE(journalIn(dir)) << what;
          DatabaseImage after = DatabaseImage::of(dir.path());
          EXPECT_TRUE(after.indiv == p.end.indiv && after.notes == p.end.notes) << what;
          continue;
        }
        EXPECT_EQ(t.exitCode(), kKilled) << what << "\n" << t.dump();
      }
      ++crashPoints;
      const bool inImport = n > importStart;
      EXPECT_EQ(journalIn(dir), inImport)
          << what << ": every write of an import, and only those, is under the journal";

      // Exactly the files as they stood when the killed individual's run
      // began: those before it complete, it and those after it untouched.
      size_t killed = 0;
      while (killed + 1 < p.writesBefore.size() && p.writesBefore[killed + 1] < n) ++killed;
      const DatabaseImage& expected = p.imagesBefore[killed];
      // The notice, naming the killed individual, comes exactly when the
      // recovery changed the files.
      const DatabaseImage killedImage = DatabaseImage::of(dir.path());
      const bool changed = !(killedImage.indiv == expected.indiv && killedImage.notes == expected.notes);
      notices += changed;
      EXPECT_EQ(recoverAndQuit(dir),
                changed ? undoneNotice(s, static_cast<int>(killed) + 1) : std::string(kNoticeWidth, ' '))
          << what;
      EXPECT_FALSE(journalIn(dir)) << what;
      const DatabaseImage after = DatabaseImage::of(dir.path());
      EXPECT_TRUE(after.indiv == expected.indiv) << what << ": INDIV2.DAT\n" << hexDump(after.indiv);
      EXPECT_TRUE(after.notes == expected.notes) << what << ": NOTES2.DAT\n" << hexDump(after.notes);
      std::vector<int> done;
      for (size_t r = 1; r <= killed; ++r) done.push_back(static_cast<int>(r));
      EXPECT_EQ(importFaults(p.imagesBefore.front(), after, done), "") << what;
    }
    std::printf("%s: %d crash points\n", s.name, crashPoints - pointsBefore);
  }
  std::printf("crash points tried: %d, %d of them recovered with a notice\n", crashPoints, notices);
  EXPECT_GT(crashPoints, 0);
}

}  // namespace
