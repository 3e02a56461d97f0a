// Two real textloom programs, each in its own terminal, on one database: the
// one that reaches the note file check or an import while the other imports
// writes nothing and says why, and the import of the first loses nothing. A
// program that only waits at a prompt holds the database from no one; notescan
// does not read a database that is being written. Two programs in one current
// directory, each on a database of its own: one import to all at a time.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using testing_support::DatabaseImage;
using testing_support::PafBuilder;
using testing_support::TempDir;
namespace fs = std::filesystem;

// More lines than RIN 1 has room for below the limit of 704.
const std::vector<std::string> kStory = {"Copied from the parish register.",
                                         "",
                                         "With the vicar's help.",
                                         "Baptisms from 1801 to 1812.",
                                         "Burials from 1813 on.",
                                         "Marriages in the second book."};

// Two programs, each with its own working directory (REPEAT.$$$ lives
// there) and a copy of the text file, and one database that both type by its
// full path. RIN 1 has 700 note lines, so that an import into RIN 1 stops at
// the line-limit notice, in the middle of an import to all, and waits.
class TwoPrograms : public ::testing::Test {
 protected:
  TwoPrograms() {
    fs::create_directories(dir / "paf");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    PafBuilder b;
    for (const char* given : {"John", "Mary", "Anne", "Peter"})
      b.person({.surname = "Smith", .given1 = given, .given2 = "", .sex = 'M'});
    std::vector<std::string> diary;
    for (int i = 1; i <= 700; ++i) diary.push_back("Diary line " + std::to_string(i));
    b.notes(1, diary);
    b.notes(3, {"Kept the village school."});
    b.write(dir / "paf");
    std::string text;
    for (const std::string& line : kStory) text += line + "\r\n";
    testing_support::writeFile(dir / "a" / "story.txt", text);
    testing_support::writeFile(dir / "b" / "story.txt", text);
    before = DatabaseImage::of(dir / "paf");
  }

  // From the banner to the confirmation question: the database and the text
  // file.
  ::testing::AssertionResult throughTheConfirmation(PtyTerminal& t) {
    if (auto r = t.waitForText(23, 15, "Press <C>ontinue"); !r) return r;
    t.type("c");
    if (auto r = t.waitForScreen({}, {{3, 47}}); !r) return r;
    t.type((dir / "paf").string() + "\r");
    if (auto r = t.waitForText(5, 14, "Drive\\Path\\ of input Text File : "); !r) return r;
    t.type("\rstory.txt\r");
    return t.waitForText(10, 17, "Is the above data correct ? [Y/N] ");
  }
  // On to the target question: the checks.
  ::testing::AssertionResult throughTheChecks(PtyTerminal& t) {
    if (auto r = throughTheConfirmation(t); !r) return r;
    t.type("Y");
    return t.waitForText(10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?");
  }

  // The import to all, as far as the line-limit notice of RIN 1.
  static ::testing::AssertionResult importToAllUpToTheLimit(PtyTerminal& t) {
    t.type("A");
    if (auto r = t.waitForText(9, 18, "<Y>es, <R>e-enter selection, or <Q>uit "); !r) return r;
    t.type("Y");
    // The notice that RIN 1 would reach the limit.
    if (auto r = t.waitForText(18, 15, "Do you want to <P>roceed or <Q>uit ?"); !r) return r;
    t.type("P");
    if (auto r = t.waitForText(2, 1, "You have reached the limit of 704 note lines for RIN # 1 "); !r)
      return r;
    return t.waitUntilWaitingForKey();
  }

  // The refusal, in the style of the error screens: the beep, the message,
  // the restart-or-quit prompt. Q then ends at the terminated screen.
  static void expectRefusedAndQuit(PtyTerminal& t) {
    ASSERT_TRUE(t.waitForScreen(
        {{10, 15, "Your PAF data is in use by another program."}, {12, 25, "<R>estart or <Q>uit ?"}},
        {{12, 46}}));
    ASSERT_TRUE(t.waitUntil("the error beep", [&] { return t.bells() >= 1; }));
    t.type("Q");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    EXPECT_EQ(t.text(2, 34, 14), "* TERMINATED *");
  }

  // The rest of the import to all after the notice, to its end.
  static void finishTheImport(PtyTerminal& t) {
    t.type(" ");
    ASSERT_TRUE(t.waitForText(8, 20, "Would you like to add another file [Y/N] ? "));
    t.type("N");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
  }

  // Every individual has the text, RIN 1 up to the limit; nothing else
  // changed.
  void expectTheWholeImport() {
    const DatabaseImage after = DatabaseImage::of(dir / "paf");
    EXPECT_EQ(testing_support::importFaults(before, after, {1, 2, 3, 4}), "");
    for (int rin = 2; rin <= 4; ++rin) {
      std::vector<std::string> lines =
          testing_support::noteLinesOf(after.notes, testing_support::noteLinkOf(after.indiv, rin));
      ASSERT_GE(lines.size(), kStory.size()) << rin;
      EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(kStory.size()), lines.end()), kStory)
          << "RIN " << rin;
    }
    EXPECT_FALSE(fs::exists(dir / "paf" / "textloom.jnl"));
  }

  // notescan check on the database: its exit code and what it wrote.
  int notescanCheck(std::string& output) {
    const fs::path out = dir / "notescan.out";
    std::string command = "timeout 20 " + std::string(NOTESCAN_BINARY) + " check " + (dir / "paf").string() +
                          " >" + out.string() + " 2>&1";
    int status = std::system(command.c_str());
    const testing_support::Bytes bytes = testing_support::readFile(out);
    output.assign(bytes.begin(), bytes.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir dir;
  DatabaseImage before;
};

TEST_F(TwoPrograms, TheNoteFileCheckOfTheSecondIsRefusedWhileTheFirstImports) {
  PtyTerminal first(dir / "a");
  ASSERT_TRUE(throughTheChecks(first));
  ASSERT_TRUE(importToAllUpToTheLimit(first));

  // The second reaches its note file check in the middle of that import.
  PtyTerminal second(dir / "b");
  ASSERT_TRUE(throughTheConfirmation(second));
  second.type("Y");
  expectRefusedAndQuit(second);

  // notescan does not read a database that is being written either.
  std::string output;
  EXPECT_EQ(notescanCheck(output), 2) << output;
  EXPECT_NE(output.find("in use by another program"), std::string::npos) << output;

  finishTheImport(first);
  expectTheWholeImport();
  EXPECT_EQ(notescanCheck(output), 0) << output;
}

TEST_F(TwoPrograms, AnImportOfTheSecondIsRefusedAndAPromptHoldsNothing) {
  // The second has passed its checks and waits at the target question.
  PtyTerminal second(dir / "b");
  ASSERT_TRUE(throughTheChecks(second));
  ASSERT_TRUE(second.waitUntilWaitingForKey());

  // Meanwhile the first checks the note file and imports: the waiting
  // program does not hold the database.
  PtyTerminal first(dir / "a");
  ASSERT_TRUE(throughTheChecks(first));
  ASSERT_TRUE(importToAllUpToTheLimit(first));

  // The second chooses RIN 2 and confirms it while the first imports.
  second.type("S");
  ASSERT_TRUE(second.waitForText(1, 20, "NOTES TO PRINT or TRANFER"));
  second.type("2\r");
  ASSERT_TRUE(second.waitForText(10, 16, "Is this the individual you want [Y/N] ? "));
  second.type("Y");
  expectRefusedAndQuit(second);

  finishTheImport(first);
  expectTheWholeImport();
}

// Two programs in one current directory, where REPEAT.$$$ carries the
// settings of an import to all from one individual to the next, each on a
// database of its own. RIN 1 of the first database has 700 note lines, so
// that its import to all waits at the line-limit notice.
class OneDirectory : public ::testing::Test {
 protected:
  OneDirectory() {
    for (const char* name : {"one", "two", "work"}) fs::create_directories(dir / name);
    PafBuilder b;
    for (const char* given : {"John", "Mary", "Anne"})
      b.person({.surname = "Smith", .given1 = given, .given2 = "", .sex = 'M'});
    b.write(dir / "two");
    std::vector<std::string> diary;
    for (int i = 1; i <= 700; ++i) diary.push_back("Diary line " + std::to_string(i));
    b.notes(1, diary);
    b.write(dir / "one");
    std::string text;
    for (const std::string& line : kStory) text += line + "\r\n";
    testing_support::writeFile(dir / "work" / "story.txt", text);
    oneBefore = DatabaseImage::of(dir / "one");
    twoBefore = DatabaseImage::of(dir / "two");
  }

  // From the banner through the checks to the import to all of `db`, as far
  // as its confirmation.
  ::testing::AssertionResult upToTheImportToAll(PtyTerminal& t, const fs::path& db) {
    if (auto r = t.waitForText(23, 15, "Press <C>ontinue"); !r) return r;
    t.type("c");
    if (auto r = t.waitForScreen({}, {{3, 47}}); !r) return r;
    t.type(db.string() + "\r");
    if (auto r = t.waitForText(5, 14, "Drive\\Path\\ of input Text File : "); !r) return r;
    t.type("\rstory.txt\r");
    if (auto r = t.waitForText(10, 17, "Is the above data correct ? [Y/N] "); !r) return r;
    t.type("Y");
    if (auto r = t.waitForText(10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?"); !r) return r;
    t.type("A");
    return t.waitForText(9, 18, "<Y>es, <R>e-enter selection, or <Q>uit ");
  }

  // Every individual of `db` has the text after its own notes, RIN 1 up to
  // the limit; nothing else changed.
  void expectTheWholeImport(const fs::path& db, const DatabaseImage& before) {
    const DatabaseImage after = DatabaseImage::of(db);
    EXPECT_EQ(testing_support::importFaults(before, after, {1, 2, 3}), "");
    for (int rin = 2; rin <= 3; ++rin) {
      std::vector<std::string> lines =
          testing_support::noteLinesOf(after.notes, testing_support::noteLinkOf(after.indiv, rin));
      ASSERT_GE(lines.size(), kStory.size()) << rin;
      EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(kStory.size()), lines.end()), kStory)
          << db << " RIN " << rin;
    }
  }

  int notescanCheck(const fs::path& db) {
    std::string command =
        "timeout 20 " + std::string(NOTESCAN_BINARY) + " check " + db.string() + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir dir;
  DatabaseImage oneBefore;
  DatabaseImage twoBefore;
};

TEST_F(OneDirectory, ASecondImportToAllIsRefusedUntilTheFirstEnds) {
  PtyTerminal first(dir / "work");
  ASSERT_TRUE(upToTheImportToAll(first, dir / "one"));
  first.type("Y");
  // The notice that RIN 1 would reach the limit.
  ASSERT_TRUE(first.waitForText(18, 15, "Do you want to <P>roceed or <Q>uit ?"));
  first.type("P");
  ASSERT_TRUE(first.waitForText(2, 1, "You have reached the limit of 704 note lines for RIN # 1 "));
  ASSERT_TRUE(first.waitUntilWaitingForKey());

  // The second reaches its import to all in the middle of the first one's:
  // refused before it reads its database, in the style of the lock message.
  {
    PtyTerminal second(dir / "work");
    ASSERT_TRUE(upToTheImportToAll(second, dir / "two"));
    second.type("Y");
    ASSERT_TRUE(second.waitForScreen(
        {{10, 15, "The current directory is in use by another import."}, {12, 25, "<R>estart or <Q>uit ?"}},
        {{12, 46}}));
    ASSERT_TRUE(second.waitUntil("the error beep", [&] { return second.bells() >= 1; }));
    second.type("Q");
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.text(2, 34, 14), "* TERMINATED *");
  }
  const DatabaseImage two = DatabaseImage::of(dir / "two");
  EXPECT_EQ(two.indiv, twoBefore.indiv);
  EXPECT_EQ(two.notes, twoBefore.notes);
  EXPECT_FALSE(fs::exists(dir / "two" / "textloom.und")) << "nothing to undo";

  // The first goes on to its end, as it would alone.
  first.type(" ");
  ASSERT_TRUE(first.waitForText(8, 20, "Would you like to add another file [Y/N] ? "));
  first.type("N");
  ASSERT_TRUE(first.waitForExit());
  EXPECT_EQ(first.exitCode(), 0);
  expectTheWholeImport(dir / "one", oneBefore);
  EXPECT_FALSE(fs::exists(dir / "work" / "REPEAT.$$$"));

  // Once it has ended, an import to all from the same directory runs.
  PtyTerminal again(dir / "work");
  ASSERT_TRUE(upToTheImportToAll(again, dir / "two"));
  again.type("Y");
  ASSERT_TRUE(again.waitForText(8, 20, "Would you like to add another file [Y/N] ? "));
  again.type("N");
  ASSERT_TRUE(again.waitForExit());
  expectTheWholeImport(dir / "two", twoBefore);
  EXPECT_FALSE(fs::exists(dir / "work" / "REPEAT.$$$"));
  EXPECT_EQ(notescanCheck(dir / "one"), 0);
  EXPECT_EQ(notescanCheck(dir / "two"), 0);
}

}  // namespace
