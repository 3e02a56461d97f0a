// The real program, before the first write of an import to all that would
// fill the note file: the notice says how many individuals would receive
// nothing and after which RIN; Q ends the run with nothing written, P goes on.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty_terminal.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using namespace testing_support;

// Five individuals; the note file has room for one more note record.
PafBuilder nearlyFull() {
  PafBuilder b;
  for (const char* surname : {"Abel", "Baker", "Carter", "Dyer", "Evans"})
    b.person({.surname = surname, .given1 = "Ann", .given2 = "", .sex = 'F'});
  b.highestNoteRecord(32766);
  return b;
}

TEST(FitNotice, AnImportToAllThatWouldFillTheNoteFileIsToldBeforeItsFirstWrite) {
  for (const char* answer : {"Q", "P"}) {
    SCOPED_TRACE(answer);
    TempDir dir;
    nearlyFull().write(dir.path());
    writeFile(dir / "text.txt", std::string("Hello\r\nWorld\r\n"));
    const DatabaseImage before = DatabaseImage::of(dir.path());

    PtyTerminal t(dir.path());
    ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
    t.type("c\r\rtext.txt\rYAY");
    ASSERT_TRUE(t.waitForScreen({{10, 29, "***  NOTE  ***"},
                                 {12, 10, "4 of 5 individuals would receive nothing: the note file"},
                                 {18, 15, "Do you want to <P>roceed or <Q>uit ?"}}))
        << t.dump();
    EXPECT_EQ(DatabaseImage::of(dir.path()).notes, before.notes) << "nothing written yet";
    t.type(answer);
    if (std::string(answer) == "Q") {
      ASSERT_TRUE(t.waitForText(2, 34, "* TERMINATED *")) << t.dump();
      ASSERT_TRUE(t.waitForExit());
      const DatabaseImage after = DatabaseImage::of(dir.path());
      EXPECT_EQ(after.indiv, before.indiv);
      EXPECT_EQ(after.notes, before.notes);
    } else {
      // RIN 1 takes the last note record; at RIN 2 the note file is full.
      ASSERT_TRUE(t.waitForText(2, 1, "The note file ")) << t.dump();
      t.type(" ");
      ASSERT_TRUE(t.waitForText(8, 20, "Would you like to add another file [Y/N] ? ")) << t.dump();
      t.type("N");
      ASSERT_TRUE(t.waitForExit());
      EXPECT_EQ(importFaults(before, DatabaseImage::of(dir.path()), {1}), "");
    }
  }
}

}  // namespace
