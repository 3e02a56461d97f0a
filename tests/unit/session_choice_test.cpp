// The screens after the entry: the target choice, the all-individuals
// confirmation, the finished junction, the add-another-file question, the
// repeat menu, and the silent restart-or-quit wait of a failed step.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/chosen_files.h"
#include "support/session_walk.h"
#include "support/temp_dir.h"

using app::SessionState;
using console::Colour;
using console::Key;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Shorthand for a key press that carries a character. Keys without one, such as F1, come from
// console::keys instead.
Key ch(char c) { return Key::character(c); }

// A session that has a database and a text file chosen, as after the checks.
class ChoiceTest : public SessionTest {
 protected:
  // INDIV2.DAT holds 184 zero bytes, which makes two records at the length of 92 used when the
  // junction test opens it. Both files have to exist on disk, since path strings alone would not
  // serve the tests that open them or start at Import.
  ChoiceTest() {
    fs::create_directory(dir / "PAF");
    testing_support::writeFile(dir / "PAF" / "INDIV2.DAT", std::string(184, '\0'));
    testing_support::writeFile(dir / "notes.txt", std::string("A line\r\n"));
    chosen(f.session.v);
  }
  // Takes the values by reference and is static, so a test can fill the session of a Flow of its
  // own as well as the fixture's. With these arguments IndivPath becomes PAF\indiv2.dat and
  // TextPath is the bare notes.txt, because the text directory is empty.
  static void chosen(app::SessionValues& v) { chooseFiles(v, "PAF\\", "", "notes.txt"); }
  void keys(std::initializer_list<Key> ks) {
    for (Key k : ks) f.console.key(k);
  }
};

TEST_F(ChoiceTest, TargetChoiceAsksSpecificOrAll) {
  // No key is queued, so the walk ends where the state waits for one. A question mark after the
  // last name in a path stands for such a wait; a path without it ended by leaving the session or
  // by reaching a stop state.
  Walk w = walk(f.session, SessionState::TargetChoice);
  EXPECT_EQ(w.path, "TargetChoice?");
  ScreenLayout s;
  s.at(10, 14, "Import text to a <", kGrey)
      .then("S", kBright)
      .then(">pecific rin or to <", kGrey)
      .then("A", kBright)
      .then(">ll rins ?", kGrey);
  expectScreen(s);
  // The cursor has to stand directly behind the question. Its pieces are 18, 1, 20, 1 and 10
  // characters long, 50 in total, so text that starts in column 14 leaves the cursor in column 64.
  EXPECT_EQ(f.console.cursor(), (console::Position{10, 14 + 50}));
}

// Of the keys tried, a and A lead to the confirmation, and the others go on to the selection, even
// Enter, F1 and a letter that the question does not offer. There is no asking again here, unlike
// at the later questions, which ignore foreign keys.
TEST_F(ChoiceTest, TargetChoiceUpperCasesTheKeyIntoTargetMode) {
  struct Case {
    const char* name;
    Key key;
    const char* targetMode;
    bool all;
  };
  const Case cases[] = {
      {"a", ch('a'), "A", true},
      {"A", ch('A'), "A", true},
      {"S", ch('S'), "S", false},
      {"s", ch('s'), "S", false},
      {"x", ch('x'), "X", false},
      {"Enter", console::keys::Enter, "\r", false},
      {"F1", console::keys::F1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Flow for this case keeps the record of written text apart. With a shared console, a
    // STANDBY notice from an earlier case would make the check for its absence fail.
    Flow g;
    g.session.v.TextName = "notes.txt";
    // The value differs from the keys in the table, so a state that stored its answer in LastKey
    // would be noticed.
    g.session.v.LastKey = ch('Y');
    g.console.key(c.key);
    Walk w = walk(g.session, SessionState::TargetChoice);
    // The key answers the question but is not kept as LastKey.
    EXPECT_EQ(g.session.v.LastKey, ch('Y'));
    if (c.all) {
      EXPECT_EQ(w.path, "TargetChoice > AllConfirm?");
      EXPECT_FALSE(g.console.wrote({12, 27}, "**  STANDBY  **"));
    } else {
      EXPECT_EQ(w.path, "TargetChoice > Selection");
      // The notice is gone from the screen by the time the walk ends, so it is looked up in the
      // record of what was written. The dump below then shows that the screen was cleared after
      // it.
      auto standby = std::find_if(g.console.written().begin(), g.console.written().end(),
                                  [](const auto& x) { return x.text == "**  STANDBY  **"; });
      // Has to be an ASSERT: the next lines dereference the iterator, which would be invalid if
      // the notice had not been written.
      ASSERT_NE(standby, g.console.written().end());
      EXPECT_EQ(standby->at, (console::Position{12, 27}));
      EXPECT_EQ(standby->colour, kGrey);
      EXPECT_EQ(g.console.dump(), ScreenLayout().text());  // cleared for the selection
    }
    // An empty targetMode in the table means that the mode is whatever text the key itself yields.
    // That is the F1 row; Enter has the text "\r" and is listed with it.
    EXPECT_EQ(g.session.v.TargetMode, *c.targetMode ? std::string(c.targetMode) : c.key.text());
  }
}

TEST_F(ChoiceTest, AllIndividualsConfirmationScreen) {
  f.session.v.TargetMode = "A";
  Walk w = walk(f.session, SessionState::AllConfirm);
  EXPECT_EQ(w.path, "AllConfirm?");
  ScreenLayout s;
  s.at(4, 18, "You have just request to add notes.txt")
      .at(5, 18, "to ALL INDIVIDUALS in your data base.")
      .at(7, 18, "Are your sure this is what you want to do ? ")
      .at(9, 18, "<")
      .then("Y", kBright)
      .then(">es, <", kGrey)
      .then("R", kBright)
      .then(">e-enter selection, or <", kGrey)
      .then("Q", kBright)
      .then(">uit ", kGrey);
  expectScreen(s);
}

// Y, R and Q count in either case and other keys leave the question waiting. N is among the
// ignored ones: this screen has no plain no, just a way back to the entry or out of the program.
TEST_F(ChoiceTest, AllIndividualsConfirmationKeys) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    const char* path;
  };
  const Case cases[] = {
      {"Y", {ch('Y')}, "AllConfirm > Import"},
      {"y", {ch('y')}, "AllConfirm > Import"},
      {"other keys ignored",
       {ch('x'), console::keys::Enter, console::keys::F1, ch('N'), ch('y')},
       "AllConfirm > Import"},
      {"R", {ch('R')}, "AllConfirm > Restart > ReEntry > Entry > DatabaseInput?"},
      {"r", {ch('r')}, "AllConfirm > Restart > ReEntry > Entry > DatabaseInput?"},
      {"Q", {ch('Q')}, "AllConfirm > Finished > FinishedDecision > Terminated > Exit"},
      {"q", {ch('q')}, "AllConfirm > Finished > FinishedDecision > Terminated > Exit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow g;
    g.session.v.TextName = "notes.txt";
    g.session.v.TargetMode = "A";
    g.session.trapArmed = true;
    for (Key k : c.keys) g.console.key(k);
    Walk w = walk(g.session, SessionState::AllConfirm);
    EXPECT_EQ(w.path, c.path);
    // Import and quit leave the answering key in LastKey exactly as typed, so "y" stays lower
    // case. A restart passes through Restart, which resets the values, and LastKey is then an
    // empty key.
    EXPECT_EQ(g.session.v.LastKey, w.end == SessionState::DatabaseInput ? Key{} : c.keys.back());
    switch (w.end) {
      case SessionState::Import:
        // A run over all individuals enters Import with TargetRin at 1, although no RIN was typed.
        EXPECT_EQ(g.session.v.TargetRin, 1);
        EXPECT_EQ(g.console.dump(), ScreenLayout().text());
        EXPECT_EQ(g.console.colour(), kGrey);
        break;
      case SessionState::DatabaseInput:
        // A restart forgets everything and shows all three prompts.
        EXPECT_EQ(g.session.v.TextName, "");
        EXPECT_EQ(g.session.v.TargetMode, "");
        EXPECT_EQ(g.console.dump(), entryPrompts().text());
        break;
      default:
        // The finished header has already been replaced by the terminated screen, so it is
        // searched for in the record of written text, while the terminated title is read from the
        // screen itself.
        EXPECT_TRUE(g.console.wrote({2, 32}, "** FINISHED **"));
        EXPECT_EQ(g.console.text(2, 34, 14), "* TERMINATED *");
        break;
    }
  }
}

// Starts from what an import leaves behind: two open files, a target mode and text on the screen.
// The junction must drop them before it asks, since a further run may follow in the same session.
TEST_F(ChoiceTest, FinishedJunctionClosesFilesAndAsksForAnotherFile) {
  f.session.files.openRecords(1, "PAF\\indiv2.dat", 92);
  f.session.files.openLineInput(3, "notes.txt");
  f.session.v.TargetMode = "S";
  // LastKey decides the branch at FinishedDecision. A Y leads to the question about another file;
  // a leftover Q belongs to a quit, as the next test shows.
  f.session.v.LastKey = ch('Y');
  f.console.moveTo({20, 1});
  f.console.write("left over from the import");
  Walk w = walk(f.session, SessionState::Finished);
  EXPECT_EQ(w.path, "Finished > FinishedDecision > AnotherFile?");
  ScreenLayout s;
  s.at(2, 32, "** FINISHED **", kBright)
      .at(5, 11, "You have just added an ASCII Text file to your PAF notes", kGrey)
      .at(6, 30, "using TEXTLOOM.EXE")
      .at(8, 20, "Would you like to add another file [")
      .then("Y", kBright)
      .then("/N] ? ", kGrey);
  expectScreen(s);
  // The question is 36 + 1 + 6 = 43 characters long, including the blank at its end, so the cursor
  // waits in column 63.
  EXPECT_EQ(f.console.cursor(), (console::Position{8, 20 + 43}));
  EXPECT_FALSE(f.session.files.isOpen(1));
  EXPECT_FALSE(f.session.files.isOpen(3));
  EXPECT_EQ(f.session.v.TargetMode, "");
}

TEST_F(ChoiceTest, FinishedJunctionTerminatesOnQuitKey) {
  struct Case {
    const char* name;
    SessionState from;
    Key lastKey;
    bool header;
  };
  const Case cases[] = {
      {"Finished after q", SessionState::Finished, ch('q'), true},
      {"Finished after Q", SessionState::Finished, ch('Q'), true},
      {"FinishedQuiet after Q", SessionState::FinishedQuiet, ch('Q'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow g;
    // As the state that took the quit answer leaves the session.
    g.session.v.LastKey = c.lastKey;
    g.session.quitting = true;
    Walk w = walk(g.session, c.from);
    EXPECT_EQ(w.path, std::string(app::stateName(c.from)) + " > FinishedDecision > Terminated > Exit");
    // FinishedQuiet differs from Finished in leaving out this header; from FinishedDecision on,
    // the two take the same path.
    EXPECT_EQ(g.console.wrote({2, 32}, "** FINISHED **"), c.header);
    EXPECT_EQ(g.console.text(2, 34, 14), "* TERMINATED *");
  }
}

// Q is ignored at this question although it quits elsewhere. The way out is N, which goes straight
// to Exit over a cleared screen and does not show the terminated screen.
TEST_F(ChoiceTest, AnotherFileTakesOnlyYesOrNo) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    const char* path;
  };
  const Case cases[] = {
      {"Y", {ch('Y')}, "AnotherFile > RepeatMenu?"},
      {"y", {ch('y')}, "AnotherFile > RepeatMenu?"},
      {"N", {ch('N')}, "AnotherFile > Exit"},
      {"n", {ch('n')}, "AnotherFile > Exit"},
      {"other keys ignored",
       {ch('x'), ch('Q'), console::keys::Enter, console::keys::Escape, ch('n')},
       "AnotherFile > Exit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow g;
    g.session.v.LastKey = ch('Y');
    for (Key k : c.keys) g.console.key(k);
    Walk w = walk(g.session, SessionState::FinishedDecision);
    EXPECT_EQ(w.path, std::string("FinishedDecision > ") + c.path);
    EXPECT_EQ(g.session.v.LastKey, c.keys.back());
    EXPECT_FALSE(g.console.wrote({2, 34}, "* TERMINATED *"));
    if (w.end == SessionState::Exit) {
      EXPECT_EQ(g.console.dump(), ScreenLayout().text());
    }
  }
}

TEST_F(ChoiceTest, RepeatMenuScreen) {
  Walk w = walk(f.session, SessionState::RepeatMenu);
  EXPECT_EQ(w.path, "RepeatMenu?");
  ScreenLayout s;
  s.at(2, 15, "1", kBright)
      .then("> Same Data Base, Same Text File ? ", kGrey)
      .at(3, 15, "2", kBright)
      .then("> Same Data Base, New Text File ? ", kGrey)
      .at(4, 15, "3", kBright)
      .then("> New Data Base, Same Text File ? ", kGrey)
      .at(5, 15, "4", kBright)
      .then("> New Data Base, New Text File ? ", kGrey)
      .at(7, 15, "Select choice by number ", kGrey);
  expectScreen(s);
}

TEST_F(ChoiceTest, RepeatMenuChoiceEmptiesWhatIsToBeChosenAgain) {
  struct Case {
    const char* name;
    char choice;
    bool keepsDatabase;
    bool keepsText;
  };
  const Case cases[] = {
      {"1 same database, same text", '1', true, true},
      {"2 same database, new text", '2', true, false},
      {"3 new database, same text", '3', false, true},
      {"4 new database, new text", '4', false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one session, and a choice such as 4 empties both paths. They are filled
    // again here so that the next case has something to keep or lose.
    chosen(f.session.v);
    // Keys outside 1 to 4 are ignored.
    f.console.keys("05x").key(console::keys::Enter).key(ch(c.choice));
    // The stop list makes the walk end on reaching CarryOver, which therefore does not run. The
    // values checked below are those that the menu itself left. Choice 2, for example, keeps
    // PAF\indiv2.dat and empties TextPath.
    Walk w = walk(f.session, SessionState::RepeatMenu, {SessionState::CarryOver});
    EXPECT_EQ(w.path, "RepeatMenu > CarryOver");
    EXPECT_EQ(f.session.v.IndivPath, c.keepsDatabase ? "PAF\\indiv2.dat" : "");
    EXPECT_EQ(f.session.v.TextPath, c.keepsText ? "notes.txt" : "");
    EXPECT_EQ(f.session.v.LastKey, ch(c.choice));
  }
}

TEST_F(ChoiceTest, FailedCarryOverWaitsSilentlyForRestartOrQuit) {
  // REPEAT.$$$ cannot be created where a directory of that name stands.
  fs::create_directory(dir / "REPEAT.$$$");
  struct Case {
    const char* name;
    char answer;
    const char* after;
  };
  const Case cases[] = {
      {"R", 'R', "Restart > ReEntry > Entry > DatabaseInput?"},
      {"r", 'r', "Restart > ReEntry > Entry > DatabaseInput?"},
      {"Q", 'Q', "FinishedQuiet > FinishedDecision > Terminated > Exit"},
      {"q", 'q', "FinishedQuiet > FinishedDecision > Terminated > Exit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow g;
    // The failure of CarryOver is meant to go through the trap, which appears as its own step in
    // the path. The flag is set by hand because the walk begins in the middle of a session.
    g.session.trapArmed = true;
    g.session.v.IndivPath = "PAF\\indiv2.dat";
    g.session.v.TextPath = "notes.txt";
    g.session.v.TextName = "notes.txt";
    g.console.keys("1");
    Walk w = walk(g.session, SessionState::RepeatMenu);
    EXPECT_EQ(w.path, "RepeatMenu > CarryOver > trap > RestartOrQuit?");
    // Nothing is shown: the menu stays as it was, without a beep.
    EXPECT_EQ(g.console.text(7, 15, 24), "Select choice by number ");
    EXPECT_EQ(g.console.beeps(), 0);
    std::string menu = g.console.dump();
    // Answers that mean something at neighbouring questions, such as 1, Y and n, must be skipped
    // here. The wait is left with R or Q in either case.
    g.console.keys("x1Yn").key(console::keys::F1).key(console::keys::Enter);
    g.console.key(ch(c.answer));
    w = walk(g.session, SessionState::RestartOrQuit);
    EXPECT_EQ(w.path, std::string("RestartOrQuit > ") + c.after);
    // Quitting keeps the answer, whereas a restart resets LastKey together with the chosen files.
    // The trap stays armed through that reset, as checked below.
    EXPECT_EQ(g.session.v.LastKey, w.end == SessionState::Exit ? ch(c.answer) : Key{});
    if (w.end == SessionState::Exit) {
      EXPECT_EQ(g.console.text(2, 34, 14), "* TERMINATED *");
      EXPECT_FALSE(g.console.wrote({2, 32}, "** FINISHED **"));
    } else {
      // A fresh entry screen, without the banner, and nothing kept.
      EXPECT_EQ(g.console.dump(), entryPrompts().text());
      EXPECT_EQ(g.session.v.IndivPath, "");
      EXPECT_EQ(g.session.v.TextName, "");
      EXPECT_TRUE(g.session.trapArmed);
    }
    EXPECT_TRUE(fs::is_directory(dir / "REPEAT.$$$"));
  }
}

}  // namespace

TEST_F(ChoiceTest, TerminatedScreenOfAFurtherRunSaysThatTextWasEntered) {
  // A further run that keeps the database and the text file quits at the
  // selection's must-enter message, after an import; a first run quits there
  // without one.
  struct Case {
    const char* name;
    SessionState from;
    const char* path;
    const char* row5;
  };
  const Case cases[] = {
      {"after an import", SessionState::Import,
       "Import > Finished > FinishedDecision > AnotherFile > RepeatMenu > CarryOver > Entry > Selection > "
       "Finished > FinishedDecision > Terminated > Exit",
       "You have just used TEXTLOOM.EXE and have entered ASCII Text"},
      {"without one", SessionState::Selection, "Selection > Finished > FinishedDecision > Terminated > Exit",
       "You have just used TEXTLOOM.EXE but have not entered any text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flow g;
    g.session.trapArmed = true;
    auto& v = g.session.v;
    chosen(v);
    v.TargetMode = "S";
    v.TargetRin = 1;
    v.LastKey = ch('Y');
    // Y answers the question about another file and 1 keeps both files, so Entry passes on to
    // Selection without asking for anything. The case that begins at Selection meets neither
    // question and must not have these keys queued.
    if (c.from == SessionState::Import) g.console.keys("Y1");
    // The first empty line leaves the RIN blank, which turns to the search by name. The second
    // leaves the surname blank, which brings up the must-enter message, and Q quits there.
    g.console.line("").line("").keys("Q");
    // An empty stop list lets the walk run through Import, CarryOver and Selection, where other
    // tests halt, until the session exits.
    Walk w = walk(g.session, c.from, {});
    EXPECT_EQ(w.path, c.path);
    ScreenLayout s;
    s.at(2, 34, "* TERMINATED *", kBright).at(5, 11, c.row5, kGrey).at(6, 27, "files into your PAF notes.");
    EXPECT_EQ(g.console.dump(), s.text());
    EXPECT_EQ(colourDump(g.console), s.colours());
  }
}
