// A whole run of the real program in a terminal that finds the individual by
// name: the matches offered one at a time in RIN order, the second one taken,
// and the files it leaves.

#include <gtest/gtest.h>

#include <filesystem>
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
using testing_support::PafBuilder;
using testing_support::TempDir;

// This list is used twice, as the notes RIN 4 starts with and as the head of the chain expected
// after the import, so an edit here changes both sides together.
const std::vector<std::string> kPaulsNotes = {
    "John Paul Smith, wheelwright, son of Henry Smith and Jane Ward.",
    "Lived at Lower Barn until 1871, then moved to the town with his sons.",
};

// Three John Smiths (RINs 2, 4 and 5) among other Smiths and Johns; RINs 2
// and 4 have notes, note records up to 5 are in use.
PafBuilder database() {
  // RINs follow the order of these calls, so the searches below depend on it: a person put in
  // between shifts every later RIN.
  PafBuilder b;
  b.person({.surname = "Jones", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "Henry", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "Anne", .given2 = "", .sex = 'F'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "Paul", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "William", .sex = 'M'});
  b.notes(2, {"An old note of John Henry"});
  b.notes(4, kPaulsNotes);
  // Only records 1 and 2 hold text, yet the count says 5, so the first free record is 6 and the
  // grown chain has to jump from 2 to 6.
  b.highestNoteRecord(5);
  return b;
}
constexpr int kPaulsNoteRecord = 2;

// Kept long enough that old and new text overflow one record: with a flag and a NUL for each
// stored line they come to about 330 bytes, more than the 254 one record holds and less than the
// 508 of two.
const std::vector<std::string> kStory = {
    "From the letters of his daughter Alice, 1902:",
    "",
    "My father kept the workshop open through the hard winter of 1879,",
    "though there was little work and less money, and he would not let",
    "the men go.",
};

std::string textFileOf(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

// "** SEARCHING **" in bright white at (10, 30), if only for an instant.
::testing::AssertionResult searchingShown(PtyTerminal& t) {
  // The text is 15 characters wide, so columns 30 and 44 are its first and last.
  return t.waitUntilShown("\"** SEARCHING **\" in bright white at (10, 30)", [&] {
    return t.text(10, 30, 15) == "** SEARCHING **" && t.bright(10, 30) && t.bright(10, 44);
  });
}

TEST(NameSearch, MatchesComeInRinOrderAndTheSecondOneTakenGetsTheText) {
  TempDir dir;
  const PafBuilder before = database();
  std::filesystem::create_directory(dir / "paf");
  before.write(dir / "paf");
  testing_support::writeFile(dir / "story.txt", textFileOf(kStory));
  // Taken before the program starts, this becomes the expected result with NOTES2.DAT alone
  // replaced, so a change to any other database file fails the test.
  const auto filesBefore = testing_support::filesIn(dir / "paf");

  PtyTerminal t(dir.path());
  ASSERT_TRUE(e2e::reachSelectionScreen(t));
  // An empty RIN moves the cursor on to the surname field in row 4, which is how a search by name
  // starts.
  t.type("\r");
  ASSERT_TRUE(t.waitForScreen({}, {{4, 43}}));
  // Typed in lower case although the database holds "Smith", so the match must ignore case.
  t.type("smith\r");
  ASSERT_TRUE(t.waitForScreen({{4, 43, "smith"}}, {{5, 43}}));
  EXPECT_TRUE(t.bright(4, 43) && t.bright(4, 47)) << "the input is bright white";
  // Read before the Enter that starts the search, so that the beeps counted below belong to the
  // candidates.
  const int bellsBefore = t.bells();
  t.type("John\r");
  ASSERT_TRUE(searchingShown(t));

  // The first match, John Henry; no Anne, no John Jones.
  ASSERT_TRUE(e2e::waitForExactScreen(t, e2e::candidateScreen(" 2 ", "SMITH, John Henry"), {{10, 56}}));
  ASSERT_TRUE(t.waitUntil("the candidate's beep", [&] { return t.bells() == bellsBefore + 1; }));

  t.type("N");
  Screen continueOrQuit = Screen()
                              .text(4, 10, "RIN  2 ", true)
                              .text(4, 25, "SMITH, John Henry", true)
                              .text(5, 25, "Born : ")
                              .text(10, 24, "<")
                              .then("C", true)
                              .then(">ontinue or <")
                              .then("Q", true)
                              .then(">uit ?");
  ASSERT_TRUE(e2e::waitForExactScreen(t, continueOrQuit, {{10, 46}}));

  // The search goes on after RIN 2, passes over Anne at RIN 3 and stops at RIN 4; RIN 5 matches
  // too but is not reached, as RIN 4 is taken.
  t.type("C");
  ASSERT_TRUE(searchingShown(t));
  ASSERT_TRUE(e2e::waitForExactScreen(t, e2e::candidateScreen(" 4 ", "SMITH, John Paul"), {{10, 56}}));
  ASSERT_TRUE(t.waitUntil("the second candidate's beep", [&] { return t.bells() == bellsBefore + 2; }));

  t.type("Y");
  Screen finished = Screen()
                        .text(2, 32, "** FINISHED **", true)
                        .text(5, 11, "You have just added an ASCII Text file to your PAF notes")
                        .text(6, 30, "using TEXTLOOM.EXE")
                        .text(8, 20, "Would you like to add another file [")
                        .then("Y", true)
                        .then("/N] ? ");
  ASSERT_TRUE(e2e::waitForExactScreen(t, finished, {{8, 63}}));

  t.type("N");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  EXPECT_TRUE(e2e::screenBlank(t)) << t.dump();

  // John Paul's chain goes on from his note record into the first free one.
  Bytes notes = before.notesBytes();
  const Bytes text = testing_support::joined(testing_support::encodeNoteLines(kPaulsNotes),
                                             testing_support::encodeNoteLines(kStory, true));
  // The records are listed in chain order, the old one first.
  testing_support::placeChain(notes, {kPaulsNoteRecord, 6}, text);
  testing_support::setHighestNoteRecord(notes, 6);
  auto expected = filesBefore;
  expected["NOTES2.DAT"] = notes;
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), expected));
  // The whole listing is compared, so a temporary file left in the working directory would show up
  // here.
  EXPECT_EQ(testing_support::namesOf(testing_support::filesIn(dir.path())), "paf/, story.txt");
}

}  // namespace
