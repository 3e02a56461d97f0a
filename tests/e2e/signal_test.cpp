// A signal that ends the program while an import waits at the limit screen,
// halfway through an individual's run: the import is undone, the terminal is
// given back in its normal modes, and the program ends.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/recovery_notice.h"
#include "paf/journal.h"
#include "paf/recovery.h"
#include "pty_terminal.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using namespace testing_support;

// RIN 1 holds 700 lines of notes, so the fifth line of a text file reaches
// the limit of 704.
PafBuilder database() {
  PafBuilder b;
  Person p;
  p.surname = "Abel";
  b.person(p);
  b.notes(1, std::vector<std::string>(700, "n"));
  return b;
}

struct SignalCase {
  const char* name;
  int sig;
};

TEST(SignalDuringImport, UndoesTheImportRestoresTheTerminalAndEnds) {
  // SIGBUS as a disk that cannot read back a page of the journal's mapped
  // log raises it.
  const SignalCase cases[] = {
      {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGBUS", SIGBUS}};
  for (const auto& c : cases) {
    TempDir dir;
    database().write(dir.path());
    std::string text;
    // Lines long enough that the four stored before the limit need a new
    // note record.
    for (int i = 1; i <= 10; ++i) text += "Line " + std::to_string(i) + " " + std::string(70, 'x') + "\r\n";
    writeFile(dir / "text.txt", text);
    const Bytes indivBefore = readFile(dir / "INDIV2.DAT");
    const Bytes notesBefore = readFile(dir / "NOTES2.DAT");

    PtyTerminal t(dir.path());
    ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue")) << c.name;
    t.type("c\r\rtext.txt\rYS1\rYP");  // P at the notice that RIN 1 would reach the limit
    ASSERT_TRUE(t.waitForScreen({{2, 1, "You have reached the limit of 704 note lines for RIN # 1 "},
                                 {6, 1, "Press any key to continue "}}))
        << c.name;
    // Halfway: the run has written its first new note record, held back
    // in the journal until the run is complete.
    EXPECT_TRUE(std::filesystem::exists(dir / "textloom.jnl")) << c.name;

    t.signal(c.sig);
    ASSERT_TRUE(t.waitForExit()) << c.name;
    EXPECT_EQ(t.exitCode(), 128 + c.sig) << c.name;
    EXPECT_EQ(readFile(dir / "NOTES2.DAT"), notesBefore) << c.name;
    EXPECT_EQ(readFile(dir / "INDIV2.DAT"), indivBefore) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "textloom.jnl")) << c.name;
    EXPECT_FALSE(t.altScreen()) << c.name;
    EXPECT_TRUE(t.cursorVisible()) << c.name;
    EXPECT_EQ(t.upKeyReport(), "\x1b[A") << c.name << ": the keypad transmit mode is off again";
  }
}

// In an import to all, the individuals of the group whose runs were complete
// when the signal came are finished by recovery, and the one in progress is
// as before.
TEST(SignalDuringImport, AnImportToAllLeavesItsCompleteRunsToRecovery) {
  TempDir dir;
  PafBuilder b;
  for (const char* surname : {"Abel", "Baker"}) {
    Person p;
    p.surname = surname;
    b.person(p);
  }
  b.notes(2, std::vector<std::string>(700, "n"));  // its run stops at the limit screen
  b.write(dir.path());
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "Line " + std::to_string(i) + "\r\n";
  writeFile(dir / "text.txt", text);
  const DatabaseImage before = DatabaseImage::of(dir.path());

  PtyTerminal t(dir.path());
  ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
  t.type("c\r\rtext.txt\rYAYP");  // P at the notice of the limit
  ASSERT_TRUE(t.waitForScreen({{2, 1, "You have reached the limit of 704 note lines for RIN # 2 "}}));
  t.signal(SIGTERM);
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 128 + SIGTERM);
  ASSERT_TRUE(std::filesystem::exists(dir / "textloom.jnl")) << "left for recovery";

  paf::Recovery r = paf::recoverJournal(dir.typed());
  EXPECT_EQ(app::recoveryNotice(r), "An unfinished import was undone; RIN 2 has its notes as before.");
  const DatabaseImage after = DatabaseImage::of(dir.path());
  EXPECT_EQ(importFaults(before, after, {1}), "");
  EXPECT_EQ(noteTextOf(after.notes, noteLinkOf(after.indiv, 2)),
            noteTextOf(before.notes, noteLinkOf(before.indiv, 2)));
  EXPECT_EQ(noteLinesOf(after.notes, noteLinkOf(after.indiv, 1)).size(), 11u) << "RIN 1 has the text";
  EXPECT_FALSE(std::filesystem::exists(dir / "textloom.jnl"));
}

}  // namespace
