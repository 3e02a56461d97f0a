// The entry screen: the database directory and the text file are read,
// tested for presence and confirmed; every not-found, bad-name and re-enter
// path of the two inputs.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/paf_builder.h"
#include "support/session_walk.h"
#include "support/temp_dir.h"

using app::SessionState;
using console::Colour;
using console::Key;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A database in PAF\ and a text file TEXT\notes.txt under the current
// directory; the session starts at the entry screen.
class EntryTest : public SessionTest {
 protected:
  // The names are in upper case on disk, while the session builds paths such as PAF\indiv2.dat.
  // The tests therefore also depend on file lookups that ignore case.
  EntryTest() {
    testing_support::PafBuilder db;
    testing_support::Person john;
    john.surname = "SMITH";
    john.given1 = "JOHN";
    db.person(john);
    fs::create_directory(dir / "PAF");
    db.write(dir / "PAF");
    fs::create_directory(dir / "TEXT");
    testing_support::writeFile(dir / "TEXT" / "notes.txt", std::string("A line\r\n"));
  }
  // Begins at ReEntry, which draws the three prompts. Input can be queued beforehand, and the walk
  // goes on through as many questions as the queue answers.
  Walk enter() { return walk(f.session, SessionState::ReEntry); }
  // Goes on with the same session and screen after a walk that stopped to wait. The caller names
  // the state to start from, usually the one with the question mark in the previous path.
  Walk resume(SessionState from) { return walk(f.session, from); }
};

TEST_F(EntryTest, DatabaseDirectoryGetsBackslashUnlessADriveAlone) {
  // Files named as the paths that the rule builds, under the current
  // directory.
  testing_support::writeFile(dir / "INDIV2.DAT", std::string("x"));
  // X and DB have one and two characters, the same lengths as a drive letter without and with its
  // colon. The INDIV2.DAT directly in the current directory serves the cases "C:", "." and the
  // empty entry.
  for (const char* sub : {"X", "DB"}) {
    fs::create_directory(dir / sub);
    testing_support::writeFile(dir / sub / "INDIV2.DAT", std::string("x"));
  }
  struct Case {
    const char* name;
    const char* typed;
    const char* shown;  // at (3, 47)
    const char* dbDir;
    const char* path;  // "" when it depends on the machine
  };
  // A backslash is added unless the entry is empty, already ends in one, or is a drive alone. It
  // is the colon that counts and not the length: "DB" becomes "DB\" while "C:" stays as it is,
  // giving C:indiv2.dat, a file in the current directory of that drive.
  const Case cases[] = {
      {"drive and directory", "C:\\PAF", "C:\\PAF\\", "C:\\PAF\\", ""},
      {"already ends in backslash", "C:\\PAF\\", "C:\\PAF\\", "C:\\PAF\\", ""},
      {"drive only", "C:", "C:", "C:", "ReEntry > Entry > DatabaseInput > TextInput?"},
      {"one character", "X", "X\\", "X\\", "ReEntry > Entry > DatabaseInput > TextInput?"},
      {"two characters", "DB", "DB\\", "DB\\", "ReEntry > Entry > DatabaseInput > TextInput?"},
      {"the current directory", ".", ".\\", ".\\", "ReEntry > Entry > DatabaseInput > TextInput?"},
      {"empty", "", "default", "", "ReEntry > Entry > DatabaseInput > TextInput?"},
      {"relative directory", "PAF", "PAF\\", "PAF\\", "ReEntry > Entry > DatabaseInput > TextInput?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.session.reset();
    f.console.line(c.typed);
    Walk w = enter();
    // Whether C:\PAF exists depends on the machine, so those rows leave the path open. The checks
    // that follow hold either way, because the directory and the file paths are kept even when the
    // database is not found.
    if (*c.path) {
      EXPECT_EQ(w.path, c.path);
    }
    std::string shown = c.shown;
    // The field runs from column 47 to column 80, which is 34 columns. Padding the expected text
    // to that width also proves that nothing of a longer earlier entry is left behind it: "X\"
    // must be followed by 32 blanks.
    EXPECT_EQ(f.console.text(3, 47, 34), shown + std::string(34 - shown.size(), ' '));
    EXPECT_EQ(f.console.colourAt(3, 47), kBright);
    const auto& v = f.session.v;
    EXPECT_EQ(v.DbDir, c.dbDir);
    EXPECT_EQ(v.IndivPath, std::string(c.dbDir) + "indiv2.dat");
    EXPECT_EQ(v.NamePath, std::string(c.dbDir) + "name2.dat");
    EXPECT_EQ(v.MarrPath, std::string(c.dbDir) + "marr2.dat");
  }
}

TEST_F(EntryTest, DatabaseWithoutIndividualsFileBeepsAndOffersReEnterOrQuit) {
  fs::create_directory(dir / "NONE");
  fs::create_directory(dir / "ZERO");
  testing_support::writeFile(dir / "ZERO" / "INDIV2.DAT", std::string());
  struct Case {
    const char* name;
    const char* typed;
  };
  // An INDIV2.DAT of zero length counts as missing. The directory typed as "none" must be matched
  // to NONE; otherwise the walk would pass through the trap, as it does for a directory that does
  // not exist.
  const Case cases[] = {
      {"no INDIV2.DAT", "NONE"},
      {"empty INDIV2.DAT", "ZERO"},
      {"directory typed in another case", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.session.reset();
    f.console.clear();
    // The console is shared by the cases, so the beep is measured as a difference from the count
    // before this entry.
    int beepsBefore = f.console.beeps();
    f.console.line(c.typed);
    Walk w = enter();
    EXPECT_EQ(w.path, "ReEntry > Entry > DatabaseInput > DatabaseMissing?");
    EXPECT_EQ(f.console.beeps(), beepsBefore + 1);
    std::string dbDir = std::string(c.typed) + "\\";
    ScreenLayout s = entryPrompts();
    s.at(3, 47, dbDir, kBright)
        .at(10, 22, "PAF DATA not found at " + dbDir, kBright)
        .at(12, 26, "<", kGrey)
        .then("R", kBright)
        .then(">e-enter or <", kGrey)
        .then("Q", kBright)
        .then(">uit ?", kGrey);
    expectScreen(s);
  }
  // The presence test leaves the directories as it found them.
  EXPECT_TRUE(fs::is_empty(dir / "NONE"));
  EXPECT_FALSE(fs::exists(dir / "none"));
  // The empty file was there before the test of presence, so it must not be removed as if the test
  // itself had made it.
  EXPECT_TRUE(fs::exists(dir / "ZERO" / "INDIV2.DAT"));
}

TEST_F(EntryTest, ReEnterAfterDatabaseNotFoundBlanksAndAsksAgain) {
  fs::create_directory(dir / "NONE");
  f.console.line("NONE");
  enter();
  // Keys other than R and Q are ignored silently.
  f.console.keys("x").key(console::keys::F1).keys("r");
  Walk w = resume(SessionState::DatabaseMissing);
  EXPECT_EQ(w.path, "DatabaseMissing > DatabaseInput?");
  EXPECT_EQ(f.console.beeps(), 1);
  EXPECT_EQ(f.session.v.DbDir, "");
  // The key is stored as typed. Re-entering at this point empties the directory but keeps LastKey,
  // unlike a restart, after which LastKey is an empty key.
  EXPECT_EQ(f.session.v.LastKey, Key::character('r'));
  expectScreen(entryPrompts());
  EXPECT_EQ(f.console.cursor(), (console::Position{3, 47}));

  f.console.line("PAF");
  w = resume(SessionState::DatabaseInput);
  EXPECT_EQ(w.path, "DatabaseInput > TextInput?");
}

TEST_F(EntryTest, QuitAfterDatabaseNotFoundShowsFinishedThenTerminated) {
  fs::create_directory(dir / "NONE");
  for (const char* quit : {"Q", "q"}) {
    SCOPED_TRACE(quit);
    f.session.reset();
    f.console.clear();
    // With the quit key queued behind the directory, a single walk runs from the entry to the exit
    // without stopping at the question.
    f.console.line("NONE").keys(quit);
    Walk w = enter();
    EXPECT_EQ(w.path,
              "ReEntry > Entry > DatabaseInput > DatabaseMissing > Finished > FinishedDecision > "
              "Terminated > Exit");
    EXPECT_TRUE(f.console.wrote({2, 32}, "** FINISHED **"));
    EXPECT_EQ(f.console.text(2, 34, 14), "* TERMINATED *");
    // The row string counts from 0 and screen columns from 1, so offset 26 is column 27. The 26
    // characters taken are exactly the length of the sentence.
    EXPECT_EQ(f.console.row(6).substr(26, 26), "files into your PAF notes.");
  }
}

// A directory that does not exist fails inside the presence test and arrives through the trap. It
// ends in the same DatabaseMissing question as a missing file, but with a different message in row
// 10.
TEST_F(EntryTest, MissingDatabaseDirectoryReadsAsPathNotFound) {
  f.console.line("NOSUCH");
  Walk w = enter();
  EXPECT_EQ(w.path, "ReEntry > Entry > DatabaseInput > trap > DatabaseMissing?");
  EXPECT_EQ(f.console.beeps(), 1);
  ScreenLayout s = entryPrompts();
  // "Path " takes the colour in force, which the input left bright.
  s.at(3, 47, "NOSUCH\\", kBright)
      .at(10, 25, "Path ", kBright)
      .then("NOSUCH\\", kBright)
      .then(" not found", kGrey)
      .at(12, 26, "<", kGrey)
      .then("R", kBright)
      .then(">e-enter or <", kGrey)
      .then("Q", kBright)
      .then(">uit ?", kGrey);
  expectScreen(s);
  EXPECT_FALSE(fs::exists(dir / "NOSUCH"));

  // R and the new directory are queued together, so the walk passes DatabaseInput and stops at the
  // text file. The layout compared below then shows that both the message and the old entry are
  // gone.
  f.console.keys("R").line("PAF");
  w = resume(SessionState::DatabaseMissing);
  EXPECT_EQ(w.path, "DatabaseMissing > DatabaseInput > TextInput?");
  ScreenLayout after = entryPrompts();
  after.at(3, 47, "PAF\\", kBright);
  expectScreen(after);
}

TEST_F(EntryTest, LongDatabaseMessagesAreErasedWhole) {
  // With 60 characters the message cannot fit in its row. "PAF DATA not found at " takes 22
  // columns from column 22, so the name starts in column 44 and 37 of its 61 characters, backslash
  // included, fit before column 80. The remaining 24 fall in row 11.
  const std::string longName(60, 'D');
  fs::create_directory(dir / longName);
  struct Case {
    const char* name;
    std::string typed;
    const char* path;
  };
  const Case cases[] = {
      {"not found", longName, "ReEntry > Entry > DatabaseInput > DatabaseMissing > DatabaseInput?"},
      {"path not found", "MISSING" + longName,
       "ReEntry > Entry > DatabaseInput > trap > DatabaseMissing > DatabaseInput?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.session.reset();
    f.console.clear();
    f.console.line(c.typed).keys("R");
    Walk w = enter();
    EXPECT_EQ(w.path, c.path);
    // The message ran onto row 11 and the field scrolled to column 79; the
    // re-enter leaves nothing of either.
    expectScreen(entryPrompts());
  }
}

TEST_F(EntryTest, EmptyTextFileNameMustBeEnteredWithoutBeep) {
  f.console.line("PAF").line("TEXT").line("");
  Walk w = enter();
  EXPECT_EQ(w.path, "ReEntry > Entry > DatabaseInput > TextInput > TextNameMissing?");
  EXPECT_EQ(f.console.beeps(), 0);
  ScreenLayout s = entryPrompts();
  // This message has a layout of its own: the choices start in column 24 rather than 26, and the
  // line ends without a question mark.
  s.at(3, 47, "PAF\\", kBright)
      .at(5, 47, "TEXT\\", kBright)
      .at(10, 22, "You MUST enter a filename !", kBright)
      .at(12, 24, "<", kGrey)
      .then("R", kBright)
      .then(">e-enter or <", kGrey)
      .then("Q", kBright)
      .then(">uit ", kGrey);
  expectScreen(s);

  // Re-enter asks for the directory again, then the name.
  f.console.keys("x").keys("R");
  w = resume(SessionState::TextNameMissing);
  // The way back leads to TextInput as a whole, so the text directory is asked for again although
  // just the name was missing. The database entry stays on the screen.
  EXPECT_EQ(w.path, "TextNameMissing > TextInput?");
  ScreenLayout blanked = entryPrompts();
  blanked.at(3, 47, "PAF\\", kBright);
  expectScreen(blanked);
  EXPECT_EQ(f.console.cursor(), (console::Position{5, 47}));
  f.console.line("TEXT").line("notes.txt");
  w = resume(SessionState::TextInput);
  EXPECT_EQ(w.path, "TextInput > Confirm?");
}

// Leaving from the missing name goes through FinishedQuiet, whereas quitting at a database or text
// file that was not found goes through Finished and writes the header first.
TEST_F(EntryTest, QuitAtMustEnterNameTerminatesWithoutFinishedHeader) {
  f.console.line("PAF").line("").line("").keys("q");
  Walk w = enter();
  EXPECT_EQ(w.path,
            "ReEntry > Entry > DatabaseInput > TextInput > TextNameMissing > FinishedQuiet > "
            "FinishedDecision > Terminated > Exit");
  EXPECT_FALSE(f.console.wrote({2, 32}, "** FINISHED **"));
  EXPECT_EQ(f.console.text(2, 34, 14), "* TERMINATED *");
}

TEST_F(EntryTest, TextFileNotFoundBeepsAndReEnterAsksForBoth) {
  // A text file without content is treated like one that does not exist, with the same message and
  // beep.
  testing_support::writeFile(dir / "TEXT" / "empty.txt", std::string());
  struct Case {
    const char* name;
    const char* textDir;
    const char* file;
  };
  const Case cases[] = {
      {"missing file", "TEXT", "missing.txt"},
      {"empty file", "TEXT", "empty.txt"},
      {"missing file, directory typed in another case", "text", "missing.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.session.reset();
    f.console.clear();
    int beepsBefore = f.console.beeps();
    f.console.line("PAF").line(c.textDir).line(c.file);
    Walk w = enter();
    EXPECT_EQ(w.path, "ReEntry > Entry > DatabaseInput > TextInput > TextMissing?");
    EXPECT_EQ(f.console.beeps(), beepsBefore + 1);
    ScreenLayout s = entryPrompts();
    s.at(3, 47, "PAF\\", kBright)
        .at(5, 47, std::string(c.textDir) + "\\", kBright)
        .at(7, 47, c.file, kBright)
        .at(10, 22, std::string(c.textDir) + "\\" + c.file + " not found.", kBright)
        .at(12, 26, "<", kGrey)
        .then("R", kBright)
        .then(">e-enter or <", kGrey)
        .then("Q", kBright)
        .then(">uit ?", kGrey);
    expectScreen(s);

    f.console.keys("r");
    w = resume(SessionState::TextMissing);
    EXPECT_EQ(w.path, "TextMissing > TextInput?");
    // Both parts of the text file are given up, even when the directory was right and just the
    // name was wrong.
    EXPECT_EQ(f.session.v.TextDir, "");
    ScreenLayout blanked = entryPrompts();
    blanked.at(3, 47, "PAF\\", kBright);
    expectScreen(blanked);
  }
  EXPECT_FALSE(fs::exists(dir / "TEXT" / "missing.txt"));
  EXPECT_FALSE(fs::exists(dir / "text"));
  EXPECT_TRUE(fs::exists(dir / "TEXT" / "empty.txt"));

  // The last case has left the session waiting at TextInput. Starting the walk at TextMissing puts
  // it back at that question, so the quit answer can be tried without entering everything again.
  f.console.keys("Q");
  Walk w = resume(SessionState::TextMissing);
  EXPECT_EQ(w.path, "TextMissing > Finished > FinishedDecision > Terminated > Exit");
  EXPECT_TRUE(f.console.wrote({2, 32}, "** FINISHED **"));
}

TEST_F(EntryTest, RejectedTextFileNameAsksForBothAgain) {
  struct Case {
    const char* name;
    const char* textDir;
    const char* file;
  };
  // These entries fail through the trap instead of giving a plain "not found". The missing
  // directory is among them, so its message speaks of a bad filename too.
  const Case cases[] = {
      {"wildcard star", "TEXT", "no*es.txt"},
      {"wildcard question mark", "TEXT", "notes.tx?"},
      {"pipe", "TEXT", "a|b.txt"},
      {"angle bracket", "TEXT", "<notes.txt"},
      {"double quote", "TEXT", "\"notes.txt"},
      {"text directory that does not exist", "NODIR", "notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.session.reset();
    f.console.clear();
    int beepsBefore = f.console.beeps();
    f.console.line("PAF").line(c.textDir).line(c.file);
    Walk w = enter();
    // No question is asked in between: the trap returns straight to TextInput, which blanks the
    // directory and the name and leaves the message standing.
    EXPECT_EQ(w.path, "ReEntry > Entry > DatabaseInput > TextInput > trap > TextInput?");
    EXPECT_EQ(f.console.beeps(), beepsBefore + 1);
    ScreenLayout s = entryPrompts();
    s.at(3, 47, "PAF\\", kBright).at(10, 18, "Bad Text Filename please re-enter", kBright);
    expectScreen(s);
    EXPECT_EQ(f.console.cursor(), (console::Position{5, 47}));
    EXPECT_FALSE(fs::exists(dir / "NODIR"));
  }
  // The message stays until the confirmation question covers it.
  f.console.line("TEXT").line("notes.txt");
  Walk w = resume(SessionState::TextInput);
  EXPECT_EQ(w.path, "TextInput > Confirm?");
  // The message takes 33 characters from column 18 and the question 34 from column 17. Both end in
  // column 50, so the question overwrites the message completely.
  EXPECT_EQ(f.console.text(10, 17, 34), "Is the above data correct ? [Y/N] ");
}

TEST_F(EntryTest, EmptyTextDirectoryShowsDefaultAndMeansCurrentDirectory) {
  // The spelling on disk differs from the name typed below, so the file is found just when the
  // lookup ignores case. TextPath keeps the name as typed.
  testing_support::writeFile(dir / "Notes.TXT", std::string("Here\r\n"));
  f.console.line("PAF").line("").line("notes.txt");
  Walk w = enter();
  EXPECT_EQ(w.path, "ReEntry > Entry > DatabaseInput > TextInput > Confirm?");
  EXPECT_EQ(f.session.v.TextPath, "notes.txt");
  // The word "default" is shown in the field but does not become part of the path, which is the
  // bare file name.
  EXPECT_EQ(f.console.text(5, 47, 8), "default ");
  EXPECT_EQ(f.console.colourAt(5, 47), kBright);
}

TEST_F(EntryTest, TextDirectoryOfOneOrTwoCharactersGetsBackslash) {
  testing_support::writeFile(dir / "notes.txt", std::string("Here\r\n"));
  fs::create_directory(dir / "TX");
  testing_support::writeFile(dir / "TX" / "notes.txt", std::string("Here\r\n"));
  for (const char* typed : {".", "TX"}) {
    SCOPED_TRACE(typed);
    f.session.reset();
    f.console.clear();
    f.console.line("PAF").line(typed).line("notes.txt");
    Walk w = enter();
    EXPECT_EQ(w.path, "ReEntry > Entry > DatabaseInput > TextInput > Confirm?");
    const std::string shown = std::string(typed) + "\\";
    EXPECT_EQ(f.session.v.TextPath, shown + "notes.txt");
    // Four columns are compared so that the blanks after the short entry count as well: ".\" is
    // followed by two and "TX\" by one.
    EXPECT_EQ(f.console.text(5, 47, 4), shown + std::string(4 - shown.size(), ' '));
  }
}

TEST_F(EntryTest, ConfirmationTakesEnterAndYesAndRebuildsAllPromptsOnNo) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    const char* path;
  };
  const Key enterKey = console::keys::Enter;
  const Case cases[] = {
      {"Enter", {enterKey}, "Confirm > Checks"},
      {"Y", {Key::character('Y')}, "Confirm > Checks"},
      {"y", {Key::character('y')}, "Confirm > Checks"},
      {"ignored keys first",
       {Key::character('x'), console::keys::F1, Key::character('Y')},
       "Confirm > Checks"},
      {"N", {Key::character('N')}, "Confirm > ReEntry > Entry > DatabaseInput?"},
      {"n", {Key::character('n')}, "Confirm > ReEntry > Entry > DatabaseInput?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.session.reset();
    f.console.clear();
    f.console.line("PAF").line("TEXT").line("notes.txt");
    // The answers below make sense just at the confirmation question, so the test stops here if
    // the walk ended elsewhere.
    ASSERT_EQ(enter().path, "ReEntry > Entry > DatabaseInput > TextInput > Confirm?");
    ScreenLayout s = entryPrompts();
    s.at(3, 47, "PAF\\", kBright)
        .at(5, 47, "TEXT\\", kBright)
        .at(7, 47, "notes.txt", kBright)
        .at(10, 17, "Is the above data correct ? [", kGrey)
        .then("Y", kBright)
        .then("/N] ", kGrey);
    expectScreen(s);
    EXPECT_EQ(f.session.v.TextPath, "TEXT\\notes.txt");
    EXPECT_EQ(f.session.v.TextName, "notes.txt");

    for (Key k : c.keys) f.console.key(k);
    Walk w = resume(SessionState::Confirm);
    EXPECT_EQ(w.path, c.path);
    // N goes to ReEntry without passing Restart. The paths are emptied, as checked below, yet the
    // answering key stays in LastKey.
    EXPECT_EQ(f.session.v.LastKey, c.keys.back());
    if (w.end == SessionState::Checks) {
      // On yes the confirmed entries remain on the screen, since the walk ends on reaching Checks
      // and Confirm itself erases nothing.
      expectScreen(s);
    } else {
      // All three prompts again, none of the previous entries.
      expectScreen(entryPrompts());
      EXPECT_EQ(f.session.v.IndivPath, "");
      EXPECT_EQ(f.session.v.TextPath, "");
    }
  }
}

}  // namespace
