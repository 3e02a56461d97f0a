// A whole run of the real program in a terminal that adds the text file to
// the notes of every individual, and the files it leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/expected_files.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using e2e::Screen;
using testing_support::Bytes;
using testing_support::encodeNoteLines;
using testing_support::joined;
using testing_support::PafBuilder;
using testing_support::TempDir;

const std::vector<std::string> kFirstNotes = {"Born in the mill house."};
// Long enough that the text file's lines run on into a new record.
const std::vector<std::string> kThirdNotes = {
    "Anne Jones kept the village school from 1868 to 1901, and taught",
    "three generations of the parish to read. Her register survives,",
    "",
    "with the names of every child she taught and the days they missed.",
};

// Four individuals, with and without notes in turn; note records 1 and 2
// hold the notes, 3 is the highest in use.
PafBuilder database() {
  PafBuilder b;
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.person({.surname = "Jones", .given1 = "Anne", .given2 = "", .sex = 'F'});
  b.person({.surname = "Jones", .given1 = "Peter", .given2 = "", .sex = 'M'});
  b.notes(1, kFirstNotes);
  b.notes(3, kThirdNotes);
  b.highestNoteRecord(3);
  return b;
}

const std::vector<std::string> kStory = {
    "Family notes copied from the parish register,",
    "",
    "with the kind help of the vicar.",
};

TEST(AllIndividuals, EveryIndividualGetsTheTextAndNewRecordsComeInRinOrder) {
  TempDir dir;
  const PafBuilder before = database();
  std::filesystem::create_directory(dir / "paf");
  before.write(dir / "paf");
  std::string file;
  for (const std::string& line : kStory) file += line + "\r\n";
  testing_support::writeFile(dir / "story.txt", file);
  const auto filesBefore = testing_support::filesIn(dir / "paf");

  PtyTerminal t(dir.path());
  ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
  t.type("c");
  ASSERT_TRUE(t.waitForScreen({}, {{3, 47}}));
  t.type("paf\r");
  ASSERT_TRUE(t.waitForScreen({{3, 47, "paf\\"}}, {{5, 47}}));
  t.type("\r");
  ASSERT_TRUE(t.waitForScreen({{5, 47, "default"}}, {{7, 47}}));
  t.type("story.txt\r");
  ASSERT_TRUE(t.waitForText(10, 17, "Is the above data correct ? [Y/N] "));
  t.type("Y");
  ASSERT_TRUE(t.waitForText(10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?"));

  t.type("a");  // a small a counts as A
  Screen confirmation = Screen()
                            .text(4, 18, "You have just request to add story.txt")
                            .text(5, 18, "to ALL INDIVIDUALS in your data base.")
                            .text(7, 18, "Are your sure this is what you want to do ? ")
                            .text(9, 18, "<")
                            .then("Y", true)
                            .then(">es, <")
                            .then("R", true)
                            .then(">e-enter selection, or <")
                            .then("Q", true)
                            .then(">uit ");
  ASSERT_TRUE(e2e::waitForExactScreen(t, confirmation, {{9, 57}}));

  t.type("Y");
  // The standby rows of the last individual, on the screen cleared after
  // the confirmation, before the finished screen replaces them.
  const std::string rowTen = std::string(29, ' ') + "** STANDBY **" + std::string(38, ' ');
  const std::string rowTwelve = std::string(25, ' ') + "Adding file: story.txt" + std::string(33, ' ');
  const std::string rowThirteen = std::string(25, ' ') + "To notes in Rin #  4 " + std::string(34, ' ');
  ASSERT_TRUE(t.waitUntilShown("the standby rows naming the text file and RIN 4", [&] {
    return t.row(13) == rowThirteen && t.row(12) == rowTwelve && t.row(10) == rowTen;
  }));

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

  // RIN 1's text still fits its record; RIN 2 gets record 4, RIN 3 runs on
  // into record 5, RIN 4 gets record 6.
  const Bytes added = encodeNoteLines(kStory, true);
  Bytes notes = before.notesBytes();
  testing_support::placeChain(notes, {1}, joined(encodeNoteLines(kFirstNotes), added));
  testing_support::placeChain(notes, {4}, added);
  testing_support::placeChain(notes, {2, 5}, joined(encodeNoteLines(kThirdNotes), added));
  testing_support::placeChain(notes, {6}, added);
  testing_support::setHighestNoteRecord(notes, 6);
  PafBuilder after = database();
  after.noteLink(2, 4);
  after.noteLink(4, 6);
  auto expected = filesBefore;
  expected["NOTES2.DAT"] = notes;
  expected["INDIV2.DAT"] = after.indivBytes();
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), expected));
  EXPECT_EQ(testing_support::namesOf(testing_support::filesIn(dir.path())), "paf/, story.txt");
}

}  // namespace
