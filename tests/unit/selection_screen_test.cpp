// The selection screen: its prompts, the must-enter message, the reading of
// a typed RIN, the range check and the out-of-range screen.

#include <gtest/gtest.h>

#include <string>

#include "support/selection_fixture.h"

using app::SessionState;
using console::Colour;
using console::Position;
using namespace testing_support;

namespace {

// Plays scripted lines and keys into the selection screen and compares the console's text and
// colours with an expected layout. The prompts are laid out once here, with the title's colour
// left to the caller, because the title takes the colour that earlier output left behind. A walk
// ends either with its script used up, seen as a path ending in "?", or in the state that the
// choice leads to.
ScreenLayout selectionScreen(Colour title) {
  ScreenLayout s;
  s.at(1, 20, "NOTES TO PRINT or TRANFER", title)
      .at(3, 10, "1> RIN if known, else [ENTER]  : ")
      .at(4, 10, "2> Last NAME if RIN unknown    : ")
      .at(5, 10, "3> First NAME                  : ");
  return s;
}

void expectScreen(const Flow& f, const ScreenLayout& s, const std::string& name = "") {
  EXPECT_EQ(f.console.dump(), s.text()) << name;
  EXPECT_EQ(colourDump(f.console), s.colours()) << name;
}

class SelectionScreenTest : public SelectionTest {
 protected:
  SelectionScreenTest() {
    // The surname carries the RIN, so the candidate line shows which record was read: "1 2" taken
    // as 12 gives P12, taken as 1 it would give P1.
    for (int i = 1; i <= 12; ++i) db.person(testing_support::named("P" + std::to_string(i), "Ann"));
  }
};

TEST_F(SelectionScreenTest, PromptsAskRinThenLastName) {
  Walk w = select({});
  EXPECT_TRUE(w.waiting) << w.path;
  expectScreen(f, selectionScreen(kGrey));
  // The prompt starts in column 10 and is 33 characters long, so input begins in column 43.
  EXPECT_EQ(f.console.cursor(), (Position{3, 43}));
}

TEST_F(SelectionScreenTest, EmptyRinMovesToLastName) {
  Walk w = select({""});
  EXPECT_TRUE(w.waiting) << w.path;
  EXPECT_EQ(f.console.cursor(), (Position{4, 43}));
  EXPECT_EQ(f.console.colour(), kBright);
}

TEST_F(SelectionScreenTest, MustEnterMessageThenReEnter) {
  Walk w = select({"", ""});
  EXPECT_EQ(w.path, "Selection?");
  ScreenLayout s = selectionScreen(kGrey);
  s.at(7, 16, "You must enter either a RIN or LAST name", kBright)
      .at(9, 22, "Press <R>e-enter, or <Q>uit ", kBright);
  expectScreen(f, s);
}

TEST_F(SelectionScreenTest, ReEnterBuildsTheScreenAgain) {
  // Other keys are ignored; R builds the screen again, its title in the
  // bright white left by the last-name input.
  db.write(dir.path());
  f.console.line("").line("").keys("x ").key(console::keys::F1).keys("r");
  Walk w = testing_support::walk(f.session, SessionState::Selection);
  EXPECT_EQ(w.path, "Selection?");
  expectScreen(f, selectionScreen(kBright));
  EXPECT_EQ(f.session.v.LastKey, console::Key::character('r'));
  EXPECT_FALSE(f.session.files.isOpen(1)) << "nothing is opened for the message";
}

TEST_F(SelectionScreenTest, MustEnterQuitEndsTheRun) {
  // Quitting here passes through Finished, unlike quitting after a refused candidate, which goes
  // to FinishedQuiet.
  Walk w = select({"", ""}, "Q");
  EXPECT_EQ(w.end, SessionState::Exit) << w.path;
  EXPECT_NE(w.path.find("Selection > Finished >"), std::string::npos) << w.path;
  EXPECT_NE(w.path.find("Terminated"), std::string::npos) << w.path;
  EXPECT_EQ(f.session.v.LastKey, console::Key::character('Q'));
}

TEST_F(SelectionScreenTest, OutOfRangeScreenThenFreshSelection) {
  // The limit comes from this header value and not from the twelve people stored, so 1235 is
  // refused as one above 1234.
  db.highestRin("1234");
  Walk w = select({"1235"});
  EXPECT_EQ(w.path, "Selection?");
  ScreenLayout s;
  s.at(4, 15, "***  RIN out of range, Press any key to continue  ***")
      .at(5, 24, " RIN must be between ")
      .then("1 ", kBright)
      .then("and ", kGrey)
      .then(" 1234 ", kBright);
  expectScreen(f, s);
  EXPECT_EQ(f.console.text(5, 24, 33), " RIN must be between 1 and  1234 ") << "two blanks before the digits";
  // The last digits are written in bright, so the colour must go back to grey here for the next
  // title to come out grey.
  EXPECT_EQ(f.console.colour(), kGrey);
}

TEST_F(SelectionScreenTest, AnyKeyAfterOutOfRangeGivesFreshScreen) {
  db.highestRin("1234");
  db.write(dir.path());
  f.console.line("1235").key(console::keys::F1);
  Walk w = testing_support::walk(f.session, SessionState::Selection);
  EXPECT_EQ(w.path, "Selection?");
  expectScreen(f, selectionScreen(kGrey));
  EXPECT_FALSE(f.session.files.isOpen(1));
  EXPECT_FALSE(f.session.files.isOpen(2));
}

TEST_F(SelectionScreenTest, TypedRinIsReadAndChecked) {
  db.highestRin("1234");
  db.write(dir.path());
  struct Case {
    const char* name;
    std::string typed;
    std::string row4;  // the candidate's RIN line, or "out of range"
  };
  const std::string outOfRange = "out of range";
  // The range check uses the number before rounding: 0.5 is below 1 and 1234.5 above 1234, so both
  // are refused. RIN 1234 passes although no such person is stored, and its names come out empty.
  // Rounding affects the record alone: 2.5 + 1 = 3.5 goes to record 4, which holds RIN 3, and 1.5
  // + 1 = 2.5 goes to record 2, which holds RIN 1.
  const Case cases[] = {
      {"highest RIN accepted", "1234", "RIN  1234      ,"},
      {"one above the highest", "1235", outOfRange},
      {"zero", "0", outOfRange},
      {"negative", "-3", outOfRange},
      {"letters only", "abc", outOfRange},
      {"blank only", " ", outOfRange},
      {"below one with a fraction", "0.5", outOfRange},
      {"above the highest with a fraction", "1234.5", outOfRange},
      {"leading blanks", "   12", "RIN  12        P12, Ann"},
      {"blanks between digits skipped", "1 2", "RIN  12        P12, Ann"},
      {"letters after the number ignored", "12abc", "RIN  12        P12, Ann"},
      {"one", "1", "RIN  1         P1, Ann"},
      // The record is the whole number nearest to RIN + 1, halves to even.
      {"fraction kept and shown", "2.5", "RIN  2.5       P3, Ann"},
      {"half rounds to even record", "1.5", "RIN  1.5       P1, Ann"},
      {"fraction rounds up", "1.75", "RIN  1.75      P2, Ann"},
  };
  for (const auto& c : cases) {
    Flow flow;
    usePaths(flow.session);
    // A candidate is accepted, so that the selection hands its RIN over.
    const bool inRange = c.row4 != outOfRange;
    Walk w = selectIn(flow, {c.typed}, inRange ? "y" : "");
    EXPECT_EQ(w.path, inRange ? "Selection > Import" : "Selection?") << c.name;
    if (!inRange) {
      EXPECT_EQ(flow.console.text(4, 15, 53), "***  RIN out of range, Press any key to continue  ***")
          << c.name;
    } else {
      EXPECT_EQ(testing_support::trimmedRow(flow.console, 4), "         " + c.row4) << c.name;
      // Without "RIN " the text starts with the number, and stod stops at the first character
      // after it. A typed 2.5 must therefore be handed over as 2.5, not as the RIN of the record
      // shown.
      EXPECT_DOUBLE_EQ(flow.session.v.TargetRin, std::stod(c.row4.substr(4))) << c.name;
    }
  }
}

TEST_F(SelectionScreenTest, HeaderWithoutDigitsRefusesEveryRin) {
  // Without digits the limit reads as 0, which leaves the range 1 to 0 empty, so even RIN 1 is
  // refused.
  db.highestRin("none");
  Walk w = select({"1"});
  EXPECT_EQ(w.path, "Selection?");
  EXPECT_EQ(f.console.text(5, 24, 30), " RIN must be between 1 and  0 ");
}

TEST_F(SelectionScreenTest, AcceptedRinLeadsToImport) {
  Walk w = select({"7"}, "y");
  EXPECT_EQ(w.path, "Selection > Import");
  EXPECT_EQ(f.session.v.TargetRin, 7);
  EXPECT_EQ(f.session.v.LastKey, console::Key::character('y'));
  // The names were not asked: "y" answered the candidate's question.
  EXPECT_EQ(f.console.keysLeft(), 0u);
}

}  // namespace
