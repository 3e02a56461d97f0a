// The import to all individuals: one run of the engine per whole individual
// record, RIN 1 upward, through the real carry-over between them.

#include <gtest/gtest.h>

#include <filesystem>

#include "paf/database_lock.h"
#include "support/import_fixture.h"

using namespace testing_support;

namespace {

// The trail of an import to all that visits `rins` individuals and ends at
// `end`.
std::string trailFor(int rins, const std::string& end = "Finished > FinishedDecision > AnotherFile?") {
  // The first individual has no CarryOver before it, so trailFor(3) gives three Imports with two
  // CarryOvers between them, then the end.
  std::string t = "AllConfirm > Import";
  for (int i = 1; i < rins; ++i) t += " > CarryOver > Import";
  return t + " > " + end;
}

// Counts screens, not places: a screen with the text twice adds one.
int countScreens(const ImportFixture& f, const std::string& text) {
  int n = 0;
  for (const auto& screen : f.console.cleared()) n += screen.find(text) != std::string::npos;
  return n;
}

std::vector<int> rinsUpTo(int n) {
  std::vector<int> rins;
  for (int r = 1; r <= n; ++r) rins.push_back(r);
  return rins;
}

TEST(AllIndividuals, SixRecordsGiveRinsOneToFive) {
  ImportFixture f;
  for (int i = 0; i < 5; ++i) f.db.person(Person{});
  f.textLines({"Hello"});
  f.importToAll();
  EXPECT_EQ(f.trail, trailFor(5));
  DatabaseImage after = f.after();
  // 552 bytes are six records of 92: the header and the five persons. MaxRin is 552 / 92 - 1 = 5.
  ASSERT_EQ(after.indiv.size(), 552u);
  EXPECT_EQ(f.session.v.MaxRin, 5);
  for (int rin = 1; rin <= 5; ++rin) {
    // Note record 1 is free in the file: the new chains take 1 to 5.
    EXPECT_EQ(chainText(after.notes, noteLinkOf(after.indiv, rin)), std::to_string(rin) + "->end") << rin;
    // The RIN can serve as the first note record here, since the check above expects the two to be
    // equal.
    EXPECT_EQ(noteLinesOf(after.notes, rin), (std::vector<std::string>{"", "Hello"})) << rin;
  }
  EXPECT_EQ(highestNoteRecordOf(after.notes), 5);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "REPEAT.$$$"));
  EXPECT_EQ(f.console.row(2).substr(31, 14), "** FINISHED **");
  EXPECT_EQ(f.faults(rinsUpTo(5)), "");
}

// A long UTF-8 text with Unix line ends, opened again for every individual:
// each one gets the same lines, up to the line limit.
TEST(AllIndividuals, EveryIndividualReadsALongTextAlike) {
  ImportFixture f;
  for (int i = 0; i < 3; ++i) f.db.person(Person{});
  std::string text;
  // Lines of 8 to 11 bytes make this over nine thousand lines, far past the limit of 704.
  for (int i = 0; text.size() <= 100 * 1024; ++i) text += "caf\xC3\xA9\t" + std::to_string(i) + "\n";
  f.textFile(text);
  f.console.keys("Pxxx");  // P at the notice of the limit, then the limit screen of each individual
  f.importToAll();
  EXPECT_EQ(f.trail, trailFor(3));
  EXPECT_EQ(countScreens(f, "You have reached the limit"), 3);
  DatabaseImage after = f.after();
  for (int rin = 1; rin <= 3; ++rin) {
    std::vector<std::string> lines = noteLinesOf(after.notes, noteLinkOf(after.indiv, rin));
    ASSERT_EQ(lines.size(), 705u) << rin;  // the flag's empty line and 704 lines
    // The two UTF-8 bytes of the accented letter come out as one byte, 82 hex, and the tab as four
    // spaces.
    EXPECT_EQ(lines[1], "caf\x82    0") << rin;
    // Index 0 is the empty line and the text's numbers start at 0, so the last line kept carries
    // 703.
    EXPECT_EQ(lines[704], "caf\x82    703") << rin;
  }
  EXPECT_EQ(f.faults(rinsUpTo(3)), "");
}

// RIN 2 and RIN 4 already hold note records 1 and 2, so new records start at 3. Each individual
// needs two records in all: RIN 1 takes 3 and 4, RIN 2 extends its record 1 with 5, RIN 3 takes 6
// and 7, and RIN 4 extends record 2 with 8.
TEST(AllIndividuals, NewRecordsComeFromTheEndOfTheFileInRinOrder) {
  ImportFixture f;
  for (int i = 0; i < 4; ++i) f.db.person(Person{});
  f.db.notes(2, {"abc"});  // note record 1
  f.db.notes(4, {"def"});  // note record 2
  const std::string l100(100, 'l');
  f.textLines({l100, l100, l100});  // more than one record holds
  f.importToAll();
  EXPECT_EQ(f.trail, trailFor(4));
  DatabaseImage after = f.after();
  const char* chains[] = {"3->4->end", "1->5->end", "6->7->end", "2->8->end"};
  for (int rin = 1; rin <= 4; ++rin)
    EXPECT_EQ(chainText(after.notes, noteLinkOf(after.indiv, rin)), chains[rin - 1]) << rin;
  EXPECT_EQ(highestNoteRecordOf(after.notes), 8);
  // The 1 is a note record, not a RIN: it starts the chain of RIN 2, whose old line comes first,
  // then the empty line and the text.
  EXPECT_EQ(noteLinesOf(after.notes, 1), (std::vector<std::string>{"abc", "", l100, l100, l100}));
  EXPECT_EQ(f.faults(rinsUpTo(4)), "");
}

TEST(AllIndividuals, EachIndividualHasItsOwnLineLimit) {
  ImportFixture f;
  for (int i = 0; i < 3; ++i) f.db.person(Person{});
  std::vector<std::string> lines703;
  // 351 pairs and the final y make 703 lines, so the limit of 704 leaves RIN 2 room for one line
  // of the text. The empty line before it is not counted.
  for (int i = 0; i < 351; ++i) lines703.insert(lines703.end(), {"", "x"});
  lines703.push_back("y");
  f.db.notes(2, lines703);
  f.textLines({"A", "B", "C"});
  f.console.keys("Px");  // proceeds at the notice of the limit, acknowledges RIN 2's limit screen
  f.importToAll();
  EXPECT_EQ(f.trail, trailFor(3));
  DatabaseImage after = f.after();
  // Gives the lines behind the first `old` ones; the chain must hold at least that many.
  auto appended = [&](int rin, size_t old) {
    std::vector<std::string> lines = noteLinesOf(after.notes, noteLinkOf(after.indiv, rin));
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(old), lines.end());
  };
  EXPECT_EQ(appended(1, 0), (std::vector<std::string>{"", "A", "B", "C"}));
  EXPECT_EQ(appended(2, lines703.size()), (std::vector<std::string>{"", "A"}));
  EXPECT_EQ(appended(3, 0), (std::vector<std::string>{"", "A", "B", "C"}));
  EXPECT_EQ(countScreens(f, "You have reached the limit"), 1);
  // The limit screen stays up; the next individual's standby rows are drawn
  // over it.
  const std::string& last = f.console.cleared().back();
  EXPECT_NE(last.find(" 2|You have reached the limit of 704 note lines for RIN # 2\n"), std::string::npos)
      << last;
  EXPECT_NE(last.find("13|                         To notes in Rin #  3\n"), std::string::npos) << last;
  EXPECT_EQ(f.faults(rinsUpTo(3)), "");
}

TEST(AllIndividuals, ATrailingPartOfARecordIsNoIndividual) {
  ImportFixture f;
  for (int i = 0; i < 3; ++i) f.db.person(Person{});
  f.textLines({"Hello"});
  f.writeDatabase();
  Bytes indiv = readFile(f.dir / "INDIV2.DAT");
  indiv.insert(indiv.end(), 40, 0);  // 40 zero bytes: a record without notes
  writeFile(f.dir / "INDIV2.DAT", indiv);
  f.importToAll();
  EXPECT_EQ(f.trail, trailFor(3));
  // The file is now 4 * 92 + 40 = 408 bytes, so MaxRin is about 3.43. It keeps its fraction, yet
  // RIN 3 is the last one visited.
  EXPECT_DOUBLE_EQ(f.session.v.MaxRin, 408.0 / 92 - 1);
  DatabaseImage after = f.after();
  EXPECT_EQ(after.indiv.size(), 4u * 92 + 40);
  EXPECT_EQ(highestNoteRecordOf(after.notes), 3);
  EXPECT_EQ(f.faults(rinsUpTo(3)), "");
}

TEST(AllIndividuals, NoIndividualRecordImportsIntoNobody) {
  struct Case {
    const char* name;
    size_t extraBytes;  // after the header record
  };
  // The part of a record gives 142 / 92 - 1, about 0.54, which is still below RIN 1.
  const Case cases[] = {{"the header alone", 0}, {"the header and part of a record", 50}};
  for (const auto& c : cases) {
    ImportFixture f;
    f.textLines({"Hello"});
    f.writeDatabase();
    // Removed so that the checks below can show that the import makes no new note file under
    // either spelling of the name.
    std::filesystem::remove(f.dir / "NOTES2.DAT");
    Bytes indiv = readFile(f.dir / "INDIV2.DAT");
    indiv.insert(indiv.end(), c.extraBytes, 0);
    writeFile(f.dir / "INDIV2.DAT", indiv);
    f.console.keys("x");
    f.importToAll();
    EXPECT_EQ(f.trail, "AllConfirm > Import > Terminated > Exit") << c.name;
    const std::string& notice = f.console.cleared().back();
    const std::string expected = " 1|\n 2|There are no individuals in " + f.session.v.IndivPath +
                                 "\n 3|\n 4|Press any key to continue\n 5|\n";
    EXPECT_EQ(notice.substr(0, expected.size()), expected) << c.name << "\n" << notice;
    EXPECT_EQ(f.console.text(2, 34, 14), "* TERMINATED *") << c.name;
    EXPECT_EQ(f.console.row(5).substr(10, 61),
              "You have just used TEXTLOOM.EXE but have not entered any text")
        << c.name;
    EXPECT_EQ(readFile(f.dir / "INDIV2.DAT"), indiv) << c.name;
    EXPECT_FALSE(std::filesystem::exists(f.dir / "notes2.dat")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(f.dir / "NOTES2.DAT")) << c.name;
    EXPECT_TRUE(paf::DatabaseLock::tryTake(f.session.v.DbDir, paf::DatabaseLock::Mode::Exclusive))
        << c.name << ": the database is free again from the notice on";
  }
}

TEST(AllIndividuals, AFullNoteFileEndsTheLoop) {
  ImportFixture f;
  for (int i = 0; i < 4; ++i) f.db.person(Person{});
  // Two numbers are left up to the highest, 32767: RIN 1 gets 32766 and RIN 2 gets 32767. RIN 3
  // finds none and the loop ends there, so RIN 4 is not visited.
  f.db.highestNoteRecord(32765);
  f.textLines({"Hello"});
  f.writeDatabase();
  // The file is set to four records of 256 bytes although 32765 is given as the highest record, so
  // the new numbers expected below cannot come from its size.
  std::filesystem::resize_file(f.dir / "NOTES2.DAT", 4 * 256);
  f.console.keys("Px");
  f.importToAll();
  EXPECT_EQ(f.trail, trailFor(3));
  EXPECT_TRUE(f.session.v.noteFileFull);
  EXPECT_EQ(countScreens(f, "is full."), 1);
  EXPECT_EQ(countScreens(f, "The notes of RIN # 3 were cut short."), 1);
  DatabaseImage after = f.after();
  EXPECT_EQ(chainText(after.notes, noteLinkOf(after.indiv, 1)), "32766->end");
  EXPECT_EQ(chainText(after.notes, noteLinkOf(after.indiv, 2)), "32767->end");
  // A link of 0 means no notes: RIN 3 was begun but got no record, RIN 4 was not reached.
  EXPECT_EQ(noteLinkOf(after.indiv, 3), 0);
  EXPECT_EQ(noteLinkOf(after.indiv, 4), 0);
  EXPECT_EQ(highestNoteRecordOf(after.notes), 32767);
  EXPECT_EQ(f.faults(rinsUpTo(4)), "");
}

}  // namespace
