// The candidate screen for a typed RIN: its rows, its colours, the beep,
// and the keys of its question.

#include <gtest/gtest.h>

#include <string>

#include "support/selection_fixture.h"

using app::SessionState;
using console::Colour;
using console::Key;
using console::Position;
using namespace testing_support;

namespace {

// Sets up a small family for the candidate screen: John (1) and Mary (2) are husband and wife in
// marriage 1, and Tom (4) is a child of it. RIN 3 has no surname, dates or family, and RIN 25 has
// a name alone.
class CandidateTest : public SelectionTest {
 protected:
  CandidateTest() {
    Person john = named("Smith", "John", "Henry", 'M');
    john.birth = pafDate(1900, 1, 5);
    john.ownMarriage = 1;
    Person mary = named("smith", "Mary", "", 'F');
    mary.christening = pafDate(1900, 1, 5);
    mary.ownMarriage = 1;
    Person late = named("Brown", "Tom", "", 'M');
    late.birth = pafDate(1999, 6, 1);
    late.parentsMarriage = 1;
    db.person(john);               // 1
    db.person(mary);               // 2
    db.person(named("", "John"));  // 3
    db.person(late);               // 4
    db.marriage(1, 2);
    // person() returns the RIN it gave, so the loop adds fillers from 5 up to 24 and the next
    // person gets 25.
    while (db.person(named("Filler")) < 24) {
    }
    db.person(named("Smith", "John", "Henry"));  // 25
  }
};

TEST_F(CandidateTest, ScreenOfATypedRin) {
  Walk w = select({"25"});
  EXPECT_EQ(w.path, "Selection?");
  ScreenLayout s;
  s.at(4, 10, "RIN  25 ", kBright)
      .at(4, 25, "SMITH, John Henry", kBright)
      .at(5, 25, "Born : ", kGrey)
      .at(10, 16, "Is this the individual you want [", kGrey)
      .then("Y", kBright)
      .then("/N] ? ", kGrey);
  EXPECT_EQ(f.console.dump(), s.text());
  EXPECT_EQ(colourDump(f.console), s.colours());
  // The question is 33 + 1 + 6 = 40 characters from column 16, so the cursor waits at column 56.
  EXPECT_EQ(f.console.cursor(), (Position{10, 56}));
  EXPECT_EQ(f.console.beeps(), 1);
}

TEST_F(CandidateTest, RowsFourToSix) {
  db.write(dir.path());
  struct Case {
    const char* name;
    std::string rin;
    std::string names, date, family;  // exactly as written at column 25
  };
  const Case cases[] = {
      {"all names, birth date, wife", "1", "SMITH, John Henry", "Born :   5 Jan  1900",
       "Wife : SMITH, Mary "},
      {"surname folded, christening, husband", "2", "SMITH, Mary ", "Chr  :   5 Jan  1900",
       "Husband : SMITH, John Henry"},
      {"no surname, no dates, no family", "3", ", John ", "Born : ", ""},
      {"birth beyond 1991, no christening; father", "4", "BROWN, Tom ",
       "Born : ", "Father : SMITH, John Henry"},
  };
  for (const auto& c : cases) {
    // A fresh console and session for each case, so writtenAt() sees the writes of this candidate
    // alone.
    Flow flow;
    usePaths(flow.session);
    Walk w = selectIn(flow, {c.rin});
    EXPECT_EQ(w.path, "Selection?") << c.name;
    // The RIN is padded to ten characters, which fills the row from column 10 to 24, right up to
    // the name at 25.
    EXPECT_EQ(flow.console.text(4, 10, 15), "RIN  " + c.rin + std::string(10 - c.rin.size(), ' ')) << c.name;
    EXPECT_EQ(writtenAt(flow, {4, 25}), c.names) << c.name;
    EXPECT_EQ(writtenAt(flow, {5, 25}), c.date) << c.name;
    EXPECT_EQ(writtenAt(flow, {6, 25}), c.family) << c.name;
    EXPECT_EQ(flow.console.colourAt(4, 10), kBright) << c.name;
    EXPECT_EQ(flow.console.colourAt(4, 25), kBright) << c.name;
    EXPECT_EQ(flow.console.colourAt(5, 25), kGrey) << c.name;
    if (!c.family.empty()) {
      EXPECT_EQ(flow.console.colourAt(6, 25), kGrey) << c.name;
    }
  }
}

TEST_F(CandidateTest, OnlyYesOrNoAnswers) {
  db.write(dir.path());
  // Enter, blank, x, Q, c and F1 are passed over without a beep; the single beep comes from the
  // candidate screen itself.
  f.console.line("1").key(console::keys::Enter).keys(" xQc").key(console::keys::F1).keys("Y");
  Walk w = testing_support::walk(f.session, SessionState::Selection, {SessionState::Import});
  EXPECT_EQ(w.path, "Selection > Import");
  EXPECT_EQ(f.session.v.TargetRin, 1);
  EXPECT_EQ(f.session.v.LastKey, Key::character('Y'));
  EXPECT_EQ(f.console.beeps(), 1);
  EXPECT_TRUE(f.session.files.isOpen(1)) << "the import closes the selection's files itself";
}

TEST_F(CandidateTest, RefusedTypedRinOffersSearchAgain) {
  Walk w = select({"1"}, "n");
  EXPECT_EQ(w.path, "Selection?");
  EXPECT_EQ(f.console.text(14, 20, 31), "Press <S>earch again or <Q>uit.");
  EXPECT_EQ(f.console.colourAt(14, 20), kGrey);
  // Read from column 15, one before the question, so the blank there is checked too.
  EXPECT_EQ(f.console.text(10, 15, 41), " Is this the individual you want [Y/N] ? ") << "no not-found line";
  EXPECT_EQ(writtenAt({4, 25}), "SMITH, John Henry") << "the candidate stays on the screen";
  // After a refusal neither file is open, whereas after Y file 1 still is.
  EXPECT_FALSE(f.session.files.isOpen(1));
  EXPECT_FALSE(f.session.files.isOpen(2));
}

TEST_F(CandidateTest, SearchAgainKeys) {
  // n refuses the candidate, x is ignored and q leaves through the quiet finish.
  Walk quit = select({"1"}, "nxq");
  EXPECT_EQ(quit.end, SessionState::Exit) << quit.path;
  EXPECT_NE(quit.path.find("Selection > FinishedQuiet"), std::string::npos) << quit.path;
  EXPECT_NE(quit.path.find("Terminated"), std::string::npos) << quit.path;
  EXPECT_EQ(f.session.v.LastKey, Key::character('q'));

  // The first walk ended in Exit, so the other key is tried on a new session.
  Flow again;
  usePaths(again.session);
  Walk w = selectIn(again, {"1"}, "nS");
  EXPECT_EQ(w.path, "Selection?");
  EXPECT_EQ(again.console.text(3, 10, 33), "1> RIN if known, else [ENTER]  : ");
  // The prompt's 33 characters from column 10 put the cursor at 43.
  EXPECT_EQ(again.console.cursor(), (Position{3, 43}));
}

TEST_F(CandidateTest, EachCandidateBuiltAfresh) {
  // A candidate with surname and family, then one with neither.
  db.write(dir.path());
  f.console.line("1").keys("ns").line("3");
  Walk w = testing_support::walk(f.session, SessionState::Selection);
  EXPECT_EQ(w.path, "Selection?");
  // writtenAt() joins the writes at one position with a bar, in order: first John's, then those of
  // RIN 3.
  EXPECT_EQ(writtenAt({4, 25}), "SMITH, John Henry|, John ");
  // Nothing follows the bar: the second candidate wrote an empty text here, not the family of the
  // first.
  EXPECT_EQ(writtenAt({6, 25}), "Wife : SMITH, Mary |");
  // The screen itself must show no rest of the longer name.
  EXPECT_EQ(testing_support::trimmedRow(f.console, 4), "         RIN  3         , John");
  EXPECT_EQ(testing_support::trimmedRow(f.console, 6), "");
}

}  // namespace
