// The error trap: what the user sees, and where the session goes on, chosen
// from the step of the session and the operation that failed and from
// nothing else.

#include "app/error_trap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/session_step.h"
#include "support/session_driver.h"
#include "support/session_walk.h"
#include "support/temp_dir.h"

using app::SessionState;
using app::SessionStep;
using console::Colour;
using paf::Category;
using paf::Operation;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// An entry screen with all three fields filled far past their erasing widths,
// and files 1 to 3 open, as a failure might find the session.
class TrapTest : public SessionTest {
 protected:
  // The walk comes first because it draws the entry prompts on which the fields are then filled.
  // The 30 X's are longer than the 20 and 15 columns that the trap blanks by default, so what it
  // leaves standing shows as well. DbDir is set because the message about a missing path prints
  // it, and the open files let each test see whether the trap closed them.
  TrapTest() {
    // One record of exactly the 92 bytes given to openRecords.
    testing_support::writeFile(dir / "a.dat", std::string(92, 'a'));
    walk(f.session, SessionState::ReEntry);
    auto& v = f.session.v;
    v.DbDir = "NOSUCH\\";
    for (console::Position p : {v.dbField, v.textDirField, v.textNameField})
      console::printAt(f.console, p, std::string(30, 'X'), kBright);
    for (int n = 1; n <= 3; ++n) f.session.files.openRecords(n, "a.dat", 92);
  }
  // The screen before the failure, with what the trap should add.
  ScreenLayout before() {
    // Starts from the bare prompts and adds the three filled fields where the constructor printed
    // them; a test then lays the expected output of the trap over this.
    ScreenLayout s = entryPrompts();
    for (int row : {3, 5, 7}) s.at(row, 47, std::string(30, 'X'), kBright);
    return s;
  }
  // The colour is set before the trap runs because some messages begin in the colour that the
  // failed step left. The path and errno are fixed, so a different outcome can come only from the
  // operation, the category or the colour.
  SessionState trap(Operation op, Colour inForce, Category category = Category::Io) {
    f.console.setColour(inForce);
    return app::trapFailure(f.session, paf::Failure(op, category, "some\\path", EIO));
  }
  // A failure of an open inside one of the session's steps.
  SessionState trap(SessionStep step, Colour inForce) {
    f.console.setColour(inForce);
    // The operation is Open for each step, so only the step attached by atStep can tell these
    // failures apart.
    return app::trapFailure(f.session,
                            paf::Failure(Operation::Open, "some\\path", EIO).atStep(static_cast<int>(step)));
  }
  bool filesOpen() const {
    return f.session.files.isOpen(1) && f.session.files.isOpen(2) && f.session.files.isOpen(3);
  }
  // This is not the opposite of filesOpen: when only some of the files are closed, both return
  // false, so a partial close fails either check.
  bool filesClosed() const {
    return !f.session.files.isOpen(1) && !f.session.files.isOpen(2) && !f.session.files.isOpen(3);
  }
};

TEST_F(TrapTest, DatabasePresenceTestReadsAsPathNotFound) {
  for (Colour inForce : {kBright, kGrey}) {
    SCOPED_TRACE(inForce == kBright ? "bright in force" : "grey in force");
    // Clears the message of the first round, so the second cannot pass on text that was already
    // there.
    console::blankArea(f.console, {10, 1}, 80);
    EXPECT_EQ(trap(SessionStep::DatabasePresenceTest, inForce), SessionState::DatabaseMissing);
    ScreenLayout s = before();
    // Only the first word takes the colour in force; the path and the words after it have colours
    // of their own.
    s.at(10, 25, "Path ", inForce).then("NOSUCH\\", kBright).then(" not found", kGrey);
    expectScreen(s);
  }
  EXPECT_EQ(f.console.beeps(), 2);
  EXPECT_TRUE(filesClosed());
}

TEST_F(TrapTest, TextPresenceTestReadsAsBadFileNameAndBlanksBothFields) {
  EXPECT_EQ(trap(SessionStep::TextPresenceTest, kBright), SessionState::TextInput);
  ScreenLayout s = before();
  // The blanks cover only part of the 30 X's: 10 remain in the directory field and 15 in the name
  // field. The database field stays whole, since the session returns only to the text input.
  s.at(5, 47, std::string(20, ' ')).at(7, 47, std::string(15, ' '));
  s.at(10, 18, "Bad Text Filename please re-enter", kBright);
  expectScreen(s);
  EXPECT_EQ(f.console.beeps(), 1);
}

// With 30 recorded as the length of both fields, the erasing goes beyond the default 20 and 15
// columns and no X is left in either.
TEST_F(TrapTest, TextPresenceTestBlanksLongTypedFieldsWhole) {
  f.session.v.textDirFieldLength = 30;
  f.session.v.textNameFieldLength = 30;
  EXPECT_EQ(trap(SessionStep::TextPresenceTest, kGrey), SessionState::TextInput);
  ScreenLayout s = entryPrompts();
  s.at(3, 47, std::string(30, 'X'), kBright).at(10, 18, "Bad Text Filename please re-enter", kGrey);
  expectScreen(s);
}

// A close that fails here does not hold up the session: it goes on to FinishedDecision, a step
// that a successful import passes through too, and all three files end up closed.
TEST_F(TrapTest, ClosingAtTheJunctionIsPassedOverSilently) {
  EXPECT_EQ(trap(SessionStep::JunctionClose, kGrey), SessionState::FinishedDecision);
  expectScreen(before());
  EXPECT_EQ(f.console.beeps(), 0);
  EXPECT_TRUE(filesClosed());
}

// ReadLine leads here only with the category TooLarge; with Io it gets the line on row 24 like
// other operations. The files stay open, which leaves the closing to the restart or quit that
// follows.
TEST_F(TrapTest, LineFilterReportsNotAnAsciiFileAndOffersRestartOrQuit) {
  for (Colour inForce : {kGrey, kBright}) {
    SCOPED_TRACE(inForce == kBright ? "bright in force" : "grey in force");
    console::blankArea(f.console, {10, 1}, 80);
    console::blankArea(f.console, {12, 1}, 80);
    EXPECT_EQ(trap(Operation::ReadLine, inForce, Category::TooLarge), SessionState::RestartOrQuit);
    ScreenLayout s = before();
    s.at(10, 15, "Your file seems to not be an ASCII text file.", inForce)
        .at(12, 25, "<", inForce)
        .then("R", kBright)
        .then(">estart or <", kGrey)
        .then("Q", kBright)
        .then(">uit ?", kGrey);
    expectScreen(s);
  }
  EXPECT_EQ(f.console.beeps(), 2);
  EXPECT_TRUE(filesOpen());
}

// Without a beep or a message of its own: the screen stays as it was, and
// only row 24, which no screen uses, names what failed, in grey. The cursor
// and the colour in force stay where the failed step left them.
TEST_F(TrapTest, EveryOtherOperationWaitsWithOneLineThatNamesWhatFailed) {
  struct Case {
    const char* name;
    Operation op;
    const char* line;
    // Io unless a row says otherwise. For Damaged the errno text is left out, so without a detail
    // only the file name remains.
    Category category = Category::Io;
  };
  // The name is the last part of the path in capitals. Journal and Other have no phrase for what
  // could not be done, so the reason follows the name directly after a colon.
  const Case cases[] = {
      {"open", Operation::Open, "PATH could not be opened: input/output error"},
      {"read record", Operation::ReadRecord, "PATH could not be read: input/output error"},
      {"write record", Operation::WriteRecord, "PATH could not be written: input/output error"},
      {"file length", Operation::FileLength, "PATH could not be read: input/output error"},
      {"read line", Operation::ReadLine, "PATH could not be read: input/output error"},
      {"close", Operation::Close, "PATH could not be closed: input/output error"},
      {"delete", Operation::Delete, "PATH could not be deleted: input/output error"},
      {"sync", Operation::Sync, "PATH could not be saved to the disk: input/output error"},
      {"damaged notes", Operation::ReadRecord, "PATH", Category::Damaged},
      {"journal", Operation::Journal, "PATH: input/output error"},
      {"other", Operation::Other, "PATH: input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A place away from the message, so a cursor moved by the printing would be noticed below.
    f.console.moveTo({7, 60});
    EXPECT_EQ(trap(c.op, kBright, c.category), SessionState::RestartOrQuit);
    ScreenLayout s = before();
    // Row 24 is not blanked between the rounds. The bare PATH after the long line about the disk
    // therefore also shows that the trap removes the old line.
    s.at(24, 1, c.line, kGrey)
        .then("  <", kGrey)
        .then("R", kBright)
        .then(">estart or <", kGrey)
        .then("Q", kBright)
        .then(">uit", kGrey);
    expectScreen(s);
    EXPECT_EQ(f.console.cursor(), (console::Position{7, 60}));
    EXPECT_EQ(f.console.colour(), kBright);
    EXPECT_EQ(f.console.beeps(), 0);
    // The files stay as the failed step left them.
    EXPECT_TRUE(filesOpen());
  }
}

// The line is made of the file name, what could not be done, the detail and the errno text, and is
// held to 58 characters. The keys printed behind it take 21 more, which makes 79 and stays within
// the 80 columns of the row.
TEST(FailureLine, NamesTheFileWhatCouldNotBeDoneAndWhy) {
  using paf::Failure;
  struct Case {
    const char* name;
    Failure failure;
    std::string line;
  };
  // The full disk line has 56 characters and stays whole. Longer lines are cut after the last word
  // that ends within 55 characters, then get three dots; a single word longer than that is cut at
  // 55. Both kinds of slash separate the parts of a path, and a damaged file shows its detail
  // without the errno text.
  const Case cases[] = {
      {"a full disk", Failure(Operation::WriteRecord, "C:\\PAF\\notes2.dat", ENOSPC),
       "NOTES2.DAT could not be written: no space left on device"},
      {"a path of this system", Failure(Operation::Open, "/db/textloom.jnl", EACCES),
       "TEXTLOOM.JNL could not be opened: permission denied"},
      {"a FIFO", Failure(Operation::Open, "paf\\name2.dat", 0, "not a regular file"),
       "NAME2.DAT could not be opened: not a regular file"},
      {"a detail and an errno", Failure(Operation::ReadLine, "story.txt", EIO, "read past the end"),
       "STORY.TXT could not be read: read past the end:..."},
      {"a damaged chain",
       Failure(Operation::ReadRecord, Category::Damaged, "notes2.dat", EILSEQ,
               "note record 7 is named twice"),
       "NOTES2.DAT: note record 7 is named twice"},
      {"a rollback that failed",
       Failure(Operation::Journal, "/db/textloom.jnl", EIO, "the files could not be restored"),
       "TEXTLOOM.JNL: the files could not be restored:..."},
      {"no path", Failure(Operation::ReadRecord, "", EBADF, "file 2 is not open"),
       "A file could not be read: file 2 is not open: bad file..."},
      {"nothing said", Failure(Operation::Other, "x.dat"), "X.DAT failed"},
      {"too long for the row",
       Failure(Operation::ReadRecord, Category::Damaged, "notes2.dat", EILSEQ,
               std::string(40, 'x') + " " + std::string(60, 'y')),
       "NOTES2.DAT: " + std::string(40, 'x') + "..."},
      {"a cut that leaves room for the keys",
       Failure(Operation::ReadRecord, Category::Damaged, "notes2.dat", 0,
               "the notes loop: note record 3 links back to note record 2"),
       "NOTES2.DAT: the notes loop: note record 3 links back to..."},
      {"one long word", Failure(Operation::Open, std::string(100, 'n'), ENOENT),
       std::string(55, 'N') + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(app::failureLine(c.failure), c.line) << c.name;
}

// Other keys are ignored and both cases of R and Q are taken. The trap leaves the files open after
// this failure, so each of the two ways out has to close them.
TEST_F(TrapTest, RestartOrQuitAfterAFailedImport) {
  struct Case {
    const char* name;
    const char* keys;
    const char* path;
  };
  const Case cases[] = {
      {"R", "R", "RestartOrQuit > Restart > ReEntry > Entry > DatabaseInput?"},
      {"r after ignored keys", "xYN1r", "RestartOrQuit > Restart > ReEntry > Entry > DatabaseInput?"},
      {"Q", "Q", "RestartOrQuit > FinishedQuiet > FinishedDecision > Terminated > Exit"},
      {"q", "q", "RestartOrQuit > FinishedQuiet > FinishedDecision > Terminated > Exit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled in so that the empty path after a restart shows that it was cleared.
    f.session.v.TextPath = "notes.txt";
    // Opened anew in each round, because the round before ended with them closed.
    for (int n = 1; n <= 3; ++n) f.session.files.openRecords(n, "a.dat", 92);
    // An assertion that stops the test, since in another state the keys below would mean something
    // else.
    ASSERT_EQ(trap(Operation::ReadLine, kGrey, Category::TooLarge), SessionState::RestartOrQuit);
    f.console.keys(c.keys);
    Walk w = walk(f.session, SessionState::RestartOrQuit);
    EXPECT_EQ(w.path, c.path);
    EXPECT_TRUE(filesClosed());
    if (w.end == SessionState::Exit) {
      EXPECT_EQ(f.console.text(2, 34, 14), "* TERMINATED *");
    } else {
      // Compares the whole screen: the X's in the fields and the message of the trap must both be
      // gone after a restart.
      EXPECT_EQ(f.console.dump(), entryPrompts().text());
      EXPECT_EQ(f.session.v.TextPath, "");
    }
  }
}

TEST(TrapInSession, FailureInsideARunGoesToTheTrapAndTheProgramStillEndsWithZero) {
  testing_support::TempDir dir;
  // Declared after the directory, so it is destroyed first and the program has left the directory
  // before that is removed.
  testing_support::ScopedCwd cwd(dir.path());
  testing_support::SessionRun r;
  // The directory is empty, so NOSUCH is a missing path and causes the one beep checked below. The
  // Q that follows ends the session from there.
  r.console.keys("C").line("NOSUCH").keys("Q");
  r.run();
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console.beeps(), 1);
  EXPECT_EQ(r.console.text(2, 34, 14), "* TERMINATED *");
}

}  // namespace
