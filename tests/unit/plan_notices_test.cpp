// The notices of the import's plan on the screen, before the first write:
// the repeated text (S skip, A add again, another key quits) and the fit
// (P proceeds, another key quits), each where the long-line notice's quit
// leads.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/import_fixture.h"

using namespace testing_support;

namespace {

// The last screen that held the notice, from row 10 to row 18.
std::string noticeOf(const ImportFixture& f) {
  for (const auto& screen : f.console.cleared())
    if (screen.find("***  NOTE  ***") != std::string::npos)
      return screen.substr(screen.find("10|"), screen.find("19|") - screen.find("10|"));
  return "no notice";
}

void importHello(ImportFixture& f) {
  f.textLines({"Hello", "", "World"});
  f.importInto(1);
  ASSERT_EQ(f.trail, "Import > Finished > FinishedDecision > AnotherFile?");
}

TEST(PlanNotices, TheSameTextAgainIsAskedAbout) {
  struct Case {
    const char* key;
    std::string trail;
    bool added;
  };
  const Case cases[] = {
      {"S", "Import > Finished > FinishedDecision > AnotherFile?", false},
      {"A", "Import > Finished > FinishedDecision > AnotherFile?", true},
      {"x", "Import > Terminated > Exit", false},
  };
  for (const Case& c : cases) {
    ImportFixture f;
    f.db.person(Person{});
    importHello(f);
    const DatabaseImage once = f.after();
    f.console.keys(c.key);
    f.importInto(1);
    EXPECT_EQ(f.trail, c.trail) << c.key;
    EXPECT_EQ(noticeOf(f),
              "10|                            ***  NOTE  ***\n"
              "11|\n"
              "12|         The notes of RIN 1 already end with these 3 lines.\n"
              "13|\n14|\n15|\n16|\n17|\n"
              "18|              Do you want to <S>kip, <A>dd again or <Q>uit ?\n")
        << c.key;
    EXPECT_EQ(f.after().notes != once.notes, c.added) << c.key;
  }
}

// An import to all into a note file near its last record: P proceeds, any
// other key quits before anything is written.
TEST(PlanNotices, AnImportThatWouldNotFitIsAskedAbout) {
  for (const char* key : {"P", "q"}) {
    ImportFixture f;
    for (int i = 0; i < 4; ++i) f.db.person(Person{});
    f.db.highestNoteRecord(32765);
    f.textLines({"Hello"});
    f.writeDatabase();
    std::filesystem::resize_file(f.dir / "NOTES2.DAT", 4 * 256);
    f.console.keys(key);
    f.console.keys("x");  // the full note file's screen
    f.importToAll();
    EXPECT_EQ(noticeOf(f),
              "10|                            ***  NOTE  ***\n"
              "11|\n"
              "12|         2 of 4 individuals would receive nothing: the note file\n"
              "13|         would be full after RIN 2.\n"
              "14|\n15|\n16|\n17|\n"
              "18|              Do you want to <P>roceed or <Q>uit ?\n")
        << key;
    const DatabaseImage after = f.after();
    if (std::string(key) == "P") {
      EXPECT_EQ(
          f.trail,
          "AllConfirm > Import > CarryOver > Import > CarryOver > Import > Finished > FinishedDecision > "
          "AnotherFile?");
      EXPECT_EQ(highestNoteRecordOf(after.notes), 32767);
    } else {
      EXPECT_EQ(f.trail, "AllConfirm > Import > Terminated > Exit");
      EXPECT_EQ(after.notes, f.before.notes);
      EXPECT_EQ(after.indiv, f.before.indiv);
    }
  }
}

// In an import to all, S passes over only the individuals whose notes end
// with the text; the others receive it.
TEST(PlanNotices, SkippingInAnImportToAllPassesOverOnlyTheRepeats) {
  ImportFixture f;
  for (int i = 0; i < 3; ++i) f.db.person(Person{});
  f.textLines({"Hello"});
  f.importInto(2);
  const DatabaseImage once = f.after();
  const int rin2 = noteLinkOf(once.indiv, 2);
  f.console.keys("S");
  f.importToAll();
  EXPECT_EQ(f.trail,
            "AllConfirm > Import > CarryOver > Import > CarryOver > Import > Finished > FinishedDecision > "
            "AnotherFile?");
  EXPECT_NE(noticeOf(f).find("1 of 3 individuals already end with this line."), std::string::npos)
      << noticeOf(f);
  const DatabaseImage after = f.after();
  EXPECT_EQ(noteLinesOf(after.notes, rin2), (std::vector<std::string>{"", "Hello"}));
  for (int rin : {1, 3})
    EXPECT_EQ(noteLinesOf(after.notes, noteLinkOf(after.indiv, rin)), (std::vector<std::string>{"", "Hello"}))
        << rin;
}

}  // namespace
