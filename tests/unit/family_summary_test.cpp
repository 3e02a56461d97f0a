// The family line of a candidate: which relative is chosen, the label, the
// relative's names, and MARR2.DAT opened and closed by each call.

#include "selection/family_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "paf/failure.h"
#include "paf/names.h"
#include "support/selection_fixture.h"

using testing_support::named;
using testing_support::Person;
using testing_support::SelectionTest;

namespace {

// Collects persons and marriages in db, writes them out as files and asks for the summary of one
// candidate. The order matters: add the records, then open(), then summaryOf(), since open() is
// what puts the records on disk.
class FamilySummaryTest : public SelectionTest {
 protected:
  // Opens the files as the candidate display holds them.
  void open() {
    db.write(dir.path());
    f.session.files.openRecords(1, "indiv2.dat", paf::kIndividualRecordSize);
    // Number 3 stays free, because the summary opens MARR2.DAT under it.
    f.session.files.openRecords(2, "name2.dat", paf::kNameRecordSize, paf::RecordFile::Access::ReadOnly);
  }
  std::string summaryOf(int rin) {
    paf::IndividualRecord candidate = paf::readIndividual(f.session.files.records(1), rin);
    return selection::buildFamilySummary(testing_support::selectionOf(f.session), candidate);
  }
  // Adds a candidate of this sex with these marriage links.
  int candidate(char sex, int ownMarriage, int parentsMarriage = 0) {
    // Returns the new RIN. A marriage number of 0 means no link, so candidate('M', 0, m) has
    // parents but no marriage.
    Person p = named("Cand", "Idate", "", sex);
    p.ownMarriage = ownMarriage;
    p.parentsMarriage = parentsMarriage;
    return db.person(p);
  }
};

TEST_F(FamilySummaryTest, RelativeLabelAndNames) {
  const int absent = 999;  // a RIN beyond the last record of INDIV2.DAT
  int mary = db.person(named("Smith", "Mary", "Ann", 'F'));
  int bob = db.person(named("Green", "Bob", "", 'M'));
  int walter = db.person(named("White", "Walter", "", 'M'));
  int nameless = db.person(named("", "", "", 'F'));
  int jones = db.person(named("Jones", "", "", 'F'));
  int givenOnly = db.person(named("", "John", "Henry", 'F'));
  int mcdonald = db.person(named("McDonald", "", "", 'F'));
  int brace = db.person(named("{ab", "", "", 'F'));
  int neither = db.person(named("Gray", "Pat", "", 'X'));
  int lowerM = db.person(named("Black", "Sam", "", 'm'));
  // The first argument of marriage() is the husband's RIN and the second the wife's; 0 leaves that
  // side empty.
  int fatherless = db.marriage(0, mary);

  struct Case {
    const char* name;
    int rin;
    std::string summary;
  };
  // A man's relative is looked for on the wife's side and a woman's on the husband's, so a man in
  // marriage(mary, 0) has no spouse to show. The label of a spouse follows the spouse's own sex:
  // Bob on the wife's side is still "Husband". The separators stay even when a name is empty,
  // hence "WHITE, Walter " with one space at its end and "JONES,  " with two.
  const Case cases[] = {
      {"male candidate: his wife", candidate('M', db.marriage(0, mary)), "Wife : SMITH, Mary Ann"},
      {"female candidate: her husband", candidate('F', db.marriage(bob, 0)), "Husband : GREEN, Bob "},
      {"no wife: the father", candidate('M', db.marriage(0, 0), db.marriage(walter, 0)),
       "Father : WHITE, Walter "},
      {"no spouse, no parents", candidate('M', db.marriage(mary, 0)), ""},
      {"parents without a father", candidate('M', 0, fatherless), ""},
      {"relative without names", candidate('M', db.marriage(0, nameless)), ""},
      {"surname only", candidate('M', db.marriage(0, jones)), "Wife : JONES,  "},
      {"given names only", candidate('M', db.marriage(0, givenOnly)), "Wife : , John Henry"},
      {"surname folded", candidate('M', db.marriage(0, mcdonald)), "Wife : MCDONALD,  "},
      {"byte 123 folds to 91", candidate('M', db.marriage(0, brace)), "Wife : [AB,  "},
      {"spouse of neither sex: no label", candidate('M', db.marriage(0, neither)), "GRAY, Pat "},
      {"label from the relative's sex", candidate('M', db.marriage(0, bob)), "Husband : GREEN, Bob "},
      {"lower-case m is neither", candidate('F', db.marriage(lowerM, 0)), "BLACK, Sam "},
      {"father's own sex does not matter", candidate('F', 0, db.marriage(mary, 0)),
       "Father : SMITH, Mary Ann"},
      {"relative beyond INDIV2.DAT", candidate('M', db.marriage(0, absent)), ""},
      {"marriage beyond MARR2.DAT", candidate('M', 500), ""},
      {"no wife, parents beyond MARR2.DAT", candidate('M', db.marriage(0, 0), 500), ""},
      // A candidate of neither sex has no side of the marriage: the father.
      {"candidate of neither sex: the father", candidate('X', db.marriage(bob, mary), db.marriage(walter, 0)),
       "Father : WHITE, Walter "},
      {"candidate of neither sex, no parents", candidate('f', db.marriage(bob, mary)), ""},
  };
  // Comes after the table, since its initializers add the candidates and marriages that must be on
  // disk.
  open();
  for (const auto& c : cases) {
    EXPECT_EQ(summaryOf(c.rin), c.summary) << c.name;
    EXPECT_FALSE(f.session.files.isOpen(3)) << c.name << ": MARR2.DAT is closed again";
  }
}

TEST_F(FamilySummaryTest, NegativeSpouseOrFatherLinkIsAFailure) {
  // Each negative link sits on the side that this candidate's summary reads. A link of 0 or one
  // beyond the file gives an empty line instead, as the table above shows.
  int wifeNegative = candidate('M', db.marriage(0, -3));
  int husbandNegative = candidate('F', db.marriage(-1, 0));
  int fatherNegative = candidate('M', 0, db.marriage(-2, 0));
  open();
  for (int rin : {wifeNegative, husbandNegative, fatherNegative})
    EXPECT_THROW(summaryOf(rin), paf::Failure) << "candidate " << rin;
}

TEST_F(FamilySummaryTest, MissingMarriageFileReadsEmptyAndIsNotCreated) {
  int wife = db.person(named("Smith", "Mary", "", 'F'));
  int husband = candidate('M', db.marriage(0, wife));
  // open() is not used here, as it would write MARR2.DAT too.
  db.writeWithout(dir.path(), {"MARR2.DAT"});
  f.session.files.openRecords(1, "indiv2.dat", paf::kIndividualRecordSize);
  f.session.files.openRecords(2, "name2.dat", paf::kNameRecordSize, paf::RecordFile::Access::ReadOnly);
  // With the marriage file present this would be "Wife : SMITH, Mary ", so the empty line comes
  // from the missing file.
  EXPECT_EQ(summaryOf(husband), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "MARR2.DAT"));
  // Both spellings are looked for, since a file system that tells case apart could hold a new file
  // under either.
  EXPECT_FALSE(std::filesystem::exists(dir / "marr2.dat"));
}

}  // namespace
