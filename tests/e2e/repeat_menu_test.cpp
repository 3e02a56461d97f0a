// Further runs of the real program in a terminal: after an import, the
// repeat menu's "1" (same database, same text file) and "3" (new database,
// same text file), each leading to one more import; and the same run with
// all its keys typed ahead at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "screens.h"
#include "support/expected_files.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using e2e::Screen;
using testing_support::Bytes;
using testing_support::encodeNoteLines;
using testing_support::PafBuilder;
using testing_support::TempDir;

// Takes the program through three imports of one text file, into John and Mary in the first
// database and Alice in the second, then compares the database files with bytes built by the test
// helpers. prepare() lays out the working directory, theRun() lists the keys with the screen each
// must lead to, and expectFilesAfterTheRun() makes the comparison. One test waits for each step's
// screen before it types on; the other joins the same keys into one write. Both share the step
// list and the expected files, so a changed step or database must be carried through to the
// expectations.
const std::vector<std::string> kJohnsNotes = {"John Smith, miller, 1820-1887."};

// The first database: John with notes in note record 1, Mary without.
PafBuilder firstDatabase() {
  // People get their RINs in the order of the person() calls, here John 1 and Mary 2. The steps
  // and the note links below rely on these numbers, so a person added in front shifts them all.
  PafBuilder b;
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.notes(1, kJohnsNotes);
  return b;
}

// The second database: Alice without notes, Tom with notes in note record 1.
PafBuilder secondDatabase() {
  PafBuilder b;
  b.person({.surname = "Brown", .given1 = "Alice", .given2 = "", .sex = 'F'});
  b.person({.surname = "Brown", .given1 = "Tom", .given2 = "", .sex = 'M'});
  // The 2 is Tom's RIN, not a note record. His notes take record 1, so record 2 is the one a new
  // chain for Alice gets.
  b.notes(2, {"Tom Brown, carter."});
  return b;
}

const std::vector<std::string> kStory = {
    "Baptisms copied from the register of St Anne's,",
    "by kind leave of the rector.",
};

// The working directory: both databases and the text file.
void prepare(const TempDir& dir) {
  std::filesystem::create_directory(dir / "paf");
  std::filesystem::create_directory(dir / "paf2");
  firstDatabase().write(dir / "paf");
  secondDatabase().write(dir / "paf2");
  std::string file;
  // The last line ends in CR LF like the others, so the file has no unfinished line.
  for (const std::string& line : kStory) file += line + "\r\n";
  testing_support::writeFile(dir / "story.txt", file);
}

// Both databases as the run leaves them: the text after John's notes and in
// a new chain for Mary (note record 2), and a new chain for Alice (2).
void expectFilesAfterTheRun(const TempDir& dir) {
  // The same encoded text serves all three imports, since the run never changes story.txt.
  const Bytes added = encodeNoteLines(kStory, true);
  {
    PafBuilder after = firstDatabase();
    // Mary is RIN 2 and her new chain starts at note record 2. John's link stays as it was,
    // because his chain still begins at record 1.
    after.noteLink(2, 2);
    // Starting from the notes file as it was before the run keeps the bytes outside the two chains
    // in the comparison.
    Bytes notes = firstDatabase().notesBytes();
    // John's old lines and the new text are laid out together as one chain that still fits in
    // record 1, so his import takes no new record. That leaves record 2 for Mary; a longer story
    // would change these record numbers.
    testing_support::placeChain(notes, {1}, testing_support::joined(encodeNoteLines(kJohnsNotes), added));
    testing_support::placeChain(notes, {2}, added);
    testing_support::setHighestNoteRecord(notes, 2);
    std::map<std::string, Bytes> expected = {{"INDIV2.DAT", after.indivBytes()},
                                             {"NAME2.DAT", after.nameBytes()},
                                             {"MARR2.DAT", after.marrBytes()},
                                             {"NOTES2.DAT", notes}};
    EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), expected))
        << "first database";
  }
  {
    PafBuilder after = secondDatabase();
    // Here the new link belongs to RIN 1, Alice. Tom's record 1 is not placed again, because his
    // notes must come through unchanged.
    after.noteLink(1, 2);
    Bytes notes = secondDatabase().notesBytes();
    testing_support::placeChain(notes, {2}, added);
    testing_support::setHighestNoteRecord(notes, 2);
    std::map<std::string, Bytes> expected = {{"INDIV2.DAT", after.indivBytes()},
                                             {"NAME2.DAT", after.nameBytes()},
                                             {"MARR2.DAT", after.marrBytes()},
                                             {"NOTES2.DAT", notes}};
    EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf2"), expected))
        << "second database";
  }
  // The listing must match in full, so any other file left behind in the working directory fails
  // here too.
  EXPECT_EQ(testing_support::namesOf(testing_support::filesIn(dir.path())), "paf/, paf2/, story.txt")
      << "no REPEAT.$$$ is left";
}

// The first run asks for all three entries. After choice 3 the text file is already known, so only
// the database prompt may appear, and an exact comparison fails if the other two are drawn.
Screen entryScreen(bool textPrompts) {
  Screen s;
  s.text(3, 14, "Drive:\\path\\ of PAF Data Files : ");
  if (textPrompts) {
    s.text(5, 14, "Drive\\Path\\ of input Text File : ");
    s.text(7, 14, "Name.ext of input Text File    : ");
  }
  return s;
}

// The title is plain when the screen follows the S answer or choice 1, and bright when it follows
// the database input of choice 3.
Screen selectionScreen(bool brightTitle) {
  return Screen()
      .text(1, 20, "NOTES TO PRINT or TRANFER", brightTitle)
      .text(3, 10, "1> RIN if known, else [ENTER]  : ")
      .text(4, 10, "2> Last NAME if RIN unknown    : ")
      .text(5, 10, "3> First NAME                  : ");
}

// The question starts at column 20 and takes 36 columns, then "Y" and the six characters of "/N] ?
// " follow. The cursor therefore waits at 20 + 36 + 1 + 6 = 63, the column the steps expect.
Screen finishedScreen() {
  return Screen()
      .text(2, 32, "** FINISHED **", true)
      .text(5, 11, "You have just added an ASCII Text file to your PAF notes")
      .text(6, 30, "using TEXTLOOM.EXE")
      .text(8, 20, "Would you like to add another file [")
      .then("Y", true)
      .then("/N] ? ");
}

// The cursor rests behind the last line: column 15 plus its 24 characters gives 39.
Screen repeatMenu() {
  return Screen()
      .text(2, 15, "1", true)
      .then("> Same Data Base, Same Text File ? ")
      .text(3, 15, "2", true)
      .then("> Same Data Base, New Text File ? ")
      .text(4, 15, "3", true)
      .then("> New Data Base, Same Text File ? ")
      .text(5, 15, "4", true)
      .then("> New Data Base, New Text File ? ")
      .text(7, 15, "Select choice by number ");
}

::testing::AssertionResult noRepeatFile(const TempDir& dir) {
  if (!std::filesystem::exists(dir / "REPEAT.$$$")) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "REPEAT.$$$ is left in the working directory";
}

// One step of the run: the keys, and what the program shows after them.
struct Step {
  std::string name;
  std::string keys;
  std::function<::testing::AssertionResult(PtyTerminal&, const TempDir&)> shows;
};

::testing::AssertionResult exactly(PtyTerminal& t, const Screen& s, PtyTerminal::Cursor cursor) {
  return e2e::waitForExactScreen(t, s, cursor);
}

// The list stops at the finished screen after Alice's import, so a caller must still answer "N" to
// end the program. Menu choices and Y answers are single keys without Enter, while typed fields
// end in "\r". A stray "\r" after a menu choice would be taken as the answer to the next prompt.
const std::vector<Step>& theRun() {
  static const std::vector<Step> steps = {
      {"continue", "c",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, entryScreen(true), {3, 47});
       }},
      {"database", "paf\r",
       [](PtyTerminal& t, const TempDir&) {
         // The program adds the backslash to the typed "paf", so waiting for it shows that the
         // entry was accepted and not merely echoed.
         return t.waitForScreen({{3, 47, "paf\\"}}, {{5, 47}});
       }},
      {"text directory", "\r",
       [](PtyTerminal& t, const TempDir&) {
         return t.waitForScreen({{5, 47, "default"}}, {{7, 47}});
       }},
      {"text file", "story.txt\r",
       [](PtyTerminal& t, const TempDir&) {
         return t.waitForText(10, 17, "Is the above data correct ? [Y/N] ");
       }},
      {"confirm", "Y",
       [](PtyTerminal& t, const TempDir&) {
         return t.waitForText(10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?");
       }},
      {"specific", "S",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, selectionScreen(false), {3, 43});
       }},
      {"RIN 1", "1\r",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, e2e::candidateScreen(" 1 ", "SMITH, John "), {10, 56});
       }},
      {"import into John", "Y",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, finishedScreen(), {8, 63});
       }},
      {"another file", "Y",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, repeatMenu(), {7, 39});
       }},
      // Same database, same text file: the selection screen at once.
      {"choice 1", "1",
       [](PtyTerminal& t, const TempDir& dir) {
         auto shown = exactly(t, selectionScreen(false), {3, 43});
         // The file is looked for only once the next screen is up; before that the program might
         // not have finished with it. If the screen is wrong, that failure is reported instead.
         return shown ? noRepeatFile(dir) : shown;
       }},
      {"no RIN", "\r",
       [](PtyTerminal& t, const TempDir&) {
         // An empty answer gives no text to wait for, so the move of the cursor to the name field
         // is the only sign.
         return t.waitForScreen({}, {{4, 43}});
       }},
      {"last name", "jones\r",
       [](PtyTerminal& t, const TempDir&) {
         return t.waitForScreen({{4, 43, "jones"}}, {{5, 43}});
       }},
      {"no first name", "\r",
       [](PtyTerminal& t, const TempDir&) {
         // The small letters of "jones" must find the stored "Jones", who is RIN 2 and is shown
         // with the surname in capitals.
         return exactly(t, e2e::candidateScreen(" 2 ", "JONES, Mary "), {10, 56});
       }},
      {"import into Mary", "Y",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, finishedScreen(), {8, 63});
       }},
      {"another file again", "Y",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, repeatMenu(), {7, 39});
       }},
      // New database, same text file: only the database prompt.
      {"choice 3", "3",
       [](PtyTerminal& t, const TempDir& dir) {
         auto shown = exactly(t, entryScreen(false), {3, 47});
         return shown ? noRepeatFile(dir) : shown;
       }},
      // The title in the bright white of the database input.
      {"second database", "paf2\r",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, selectionScreen(true), {3, 43});
       }},
      {"RIN 1 there", "1\r",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, e2e::candidateScreen(" 1 ", "BROWN, Alice "), {10, 56});
       }},
      {"import into Alice", "Y",
       [](PtyTerminal& t, const TempDir&) {
         return exactly(t, finishedScreen(), {8, 63});
       }},
  };
  return steps;
}

TEST(RepeatMenu, ChoicesOneAndThreeStartFurtherRunsThatImportAgain) {
  TempDir dir;
  prepare(dir);
  PtyTerminal t(dir.path());
  ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
  for (const Step& step : theRun()) {
    t.type(step.keys);
    // Stopping at the first wrong screen matters, because later keys would answer the wrong
    // prompts and hide the step that failed.
    ASSERT_TRUE(step.shows(t, dir)) << "after the step \"" << step.name << "\"";
  }
  t.type("N");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  EXPECT_TRUE(e2e::screenBlank(t)) << t.dump();
  expectFilesAfterTheRun(dir);
}

// Keys typed ahead answer the next prompts in order: the whole run sent in
// one write leaves the same files.
TEST(TypedAhead, TheWholeRunSentAtOnceLeavesTheSameFiles) {
  TempDir dir;
  prepare(dir);
  PtyTerminal t(dir.path());
  ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
  std::string keys;
  // Only the keys are used here; the screens in between are not checked, so the files, the exit
  // code and the blank screen are the evidence.
  for (const Step& step : theRun()) keys += step.keys;
  t.type(keys + "N");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  EXPECT_TRUE(e2e::screenBlank(t)) << t.dump();
  expectFilesAfterTheRun(dir);
}

}  // namespace
