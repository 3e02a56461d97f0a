// The program killed at every record write of an import, and started again
// on the same database: the unfinished import is undone when the database
// directory is typed, so that every individual's notes are either wholly as
// before its import or wholly as after it, never anything between.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "paf/io_hooks.h"
#include "pty_terminal.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"

#ifndef TEXTLOOM_CRASHTEST_BINARY
#error "TEXTLOOM_CRASHTEST_BINARY must name the build that kills itself at a record write"
#endif

namespace {

using e2e::PtyTerminal;
using namespace testing_support;

constexpr int kKilled = 128 + 9;  // the exit status of a process ended by SIGKILL
const std::string kNotice = "An unfinished import was undone; the notes are as before it.";

// RIN 1 with notes over two records, RIN 2 without notes, RIN 3 with notes
// whose text ends in a second half.
PafBuilder database() {
  PafBuilder b;
  for (const char* surname : {"Abel", "Baker", "Cole"}) {
    Person p;
    p.surname = surname;
    b.person(p);
  }
  const std::string o60(60, 'o');
  b.notes(1, {o60, o60, o60, "the end of the old notes"});
  b.notes(3, {std::string(150, 'c')});
  b.highestNoteRecord(5);
  return b;
}

// More text than two note records hold.
std::string textFile() {
  std::string text;
  for (int i = 0; i < 9; ++i) text += "A line of the imported text, number " + std::to_string(i) + ".\r\n";
  return text;
}

struct Scenario {
  const char* name;
  std::string keys;              // typed after the start screen, as one burst
  std::vector<Input> inProcess;  // the same keys for the in-memory console
};

const Scenario kScenarios[] = {
    {"an import into RIN 1",
     "c\r\rtext.txt\rYS1\rYN",
     {K("c"), L(""), L(""), L("text.txt"), K("YS"), L("1"), K("YN")}},
    {"an import to all individuals", "c\r\rtext.txt\rYAYN", {K("c"), L(""), L(""), L("text.txt"), K("YAYN")}},
};

// The import as the real session makes it, counted: the record writes made
// before each individual's run and the files at its start, and at the end.
struct Plan {
  std::vector<int64_t> writesBefore;
  std::vector<DatabaseImage> imagesBefore;
  int64_t writes = 0;
  DatabaseImage end;
};

void writeDatabase(const TempDir& dir) {
  database().write(dir.path());
  writeFile(dir / "text.txt", textFile());
}

Plan plan(const Scenario& s) {
  TempDir dir;
  writeDatabase(dir);
  paf::IoHooks hooks;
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
  std::string notice = t.text(14, 14, static_cast<int>(kNotice.size()));
  // No file name: the re-enter or quit prompt, and Q ends the program.
  t.type("\r\rq");
  EXPECT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  return notice;
}

bool journalIn(const TempDir& dir) { return std::filesystem::exists(dir / "textloom.jnl"); }

TEST(CrashRecovery, EveryCrashPointLeavesEachIndividualBeforeOrAfter) {
  int crashPoints = 0;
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
      writeDatabase(dir);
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
      // The notice comes exactly when the killed individual's run had made a
      // write (writes 1 to n - 1 were made); a run killed at its first write
      // left nothing to undo.
      const bool undone = inImport && n > p.writesBefore[killed] + 1;
      EXPECT_EQ(recoverAndQuit(dir), undone ? kNotice : std::string(kNotice.size(), ' ')) << what;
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
  std::printf("crash points tried: %d\n", crashPoints);
  EXPECT_GT(crashPoints, 0);
}

}  // namespace
