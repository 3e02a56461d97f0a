// The carry-over: the eleven settings written to REPEAT.$$$ as one line, the
// working state reset, the settings read back and the file deleted; and what
// each choice of the repeat menu leads to.

#include "app/carry_over.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "app/carry_over_lock.h"
#include "app/error_trap.h"
#include "paf/undo.h"
#include "support/chosen_files.h"
#include "support/import_fixture.h"
#include "support/paf_builder.h"
#include "support/session_walk.h"
#include "support/temp_dir.h"

using app::ImportSettings;
using app::SessionState;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Sample values picked to strain the line format: TextPath and TextName hold commas, the character
// that parts the values, DbDir ends in a backslash right before its closing quote, and MaxRin is a
// fraction among whole numbers.
ImportSettings fullSettings() {
  ImportSettings s;
  s.IndivPath = "C:\\PAF\\indiv2.dat";
  s.NotesPath = "C:\\PAF\\notes2.dat";
  s.TextPath = "D:\\MY,TEXT\\a,b.txt";
  s.NamePath = "C:\\PAF\\name2.dat";
  s.MarrPath = "C:\\PAF\\marr2.dat";
  s.DbDir = "C:\\PAF\\";
  s.TargetRin = 7;
  s.MaxRin = 5.5;
  s.TargetMode = "A";
  s.LineCount = 12;
  s.TextName = "a,b.txt";
  return s;
}

// Every value of the working state, so that a whole state compares at once.
std::string describe(const app::SessionValues& v) {
  auto pos = [](console::Position p) { return std::to_string(p.row) + ":" + std::to_string(p.column); };
  // std::to_string gives a double six decimals, enough for the 2.25 and 5.5 used below; a
  // difference smaller than that would not show in the text.
  auto num = [](double d) { return std::to_string(d); };
  // A member added to SessionValues has to be added here too, or the comparisons of whole states
  // pass without looking at it.
  return "LastKey=" + v.LastKey.text() + " DbDir=" + v.DbDir + " IndivPath=" + v.IndivPath +
         " NamePath=" + v.NamePath + " MarrPath=" + v.MarrPath + " NotesPath=" + v.NotesPath +
         " TextDir=" + v.TextDir + " TextName=" + v.TextName + " TextPath=" + v.TextPath +
         " TargetMode=" + v.TargetMode + " TargetRin=" + num(v.TargetRin) + " MaxRin=" + num(v.MaxRin) +
         " LineCount=" + num(v.LineCount) + " fields=" + pos(v.dbField) + "," + pos(v.textDirField) + "," +
         pos(v.textNameField) + " message=" + pos(v.message.start) + "-" + pos(v.message.end) +
         " lengths=" + std::to_string(v.dbFieldLength) + "," + std::to_string(v.textDirFieldLength) + "," +
         std::to_string(v.textNameFieldLength) + " noteFileFull=" + std::to_string(v.noteFileFull);
}

TEST(CarryOverFormat, WritesOneLineOfQuotedTextsAndNumbers) {
  ImportSettings negative;
  negative.TargetRin = -3;
  negative.LineCount = 704;
  struct Case {
    const char* name;
    ImportSettings settings;
    const char* line;
  };
  const Case cases[] = {
      {"all empty", ImportSettings{}, "\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\",0,\"\"\r\n"},
      {"full", fullSettings(),
       "\"C:\\PAF\\indiv2.dat\",\"C:\\PAF\\notes2.dat\",\"D:\\MY,TEXT\\a,b.txt\",\"C:\\PAF\\name2.dat\","
       "\"C:\\PAF\\marr2.dat\",\"C:\\PAF\\\",7,5.5,\"A\",12,\"a,b.txt\"\r\n"},
      {"negative and large whole numbers", negative, "\"\",\"\",\"\",\"\",\"\",\"\",-3,0,\"\",704,\"\"\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::formatSettings(c.settings), c.line) << c.name;
}

TEST(CarryOverFormat, EveryValueReadsBackAsWritten) {
  struct Case {
    const char* name;
    ImportSettings settings;
  };
  // Starts from the full settings and changes a copy, so each case varies a value or two while the
  // others still have to survive the round trip.
  auto with = [](auto change) {
    ImportSettings s = fullSettings();
    change(s);
    return s;
  };
  // The check after the loop takes cases[4], the fractions, by its index; a case inserted before
  // it moves that index.
  const Case cases[] = {
      {"all empty", ImportSettings{}},
      {"commas inside paths", fullSettings()},
      {"texts that are only commas", with([](ImportSettings& s) {
         // Written out, these are "," and ",,", so a reader that cut the line at each comma would
         // find too many values. The quotes have to decide where a text ends.
         s.DbDir = ",";
         s.TextName = ",,";
       })},
      {"text ending in a comma", with([](ImportSettings& s) { s.TextPath = "dir,"; })},
      {"fractions", with([](ImportSettings& s) {
         s.MaxRin = 5.5;
         s.TargetRin = 2.25;
       })},
      {"fraction with no short form", with([](ImportSettings& s) {
         // One third and the root of two have no finite decimal form, so enough digits must be
         // written for the reader to arrive at exactly the same double.
         s.MaxRin = 1.0 / 3;
         s.TargetRin = std::sqrt(2.0);
       })},
      {"negative fraction", with([](ImportSettings& s) { s.TargetRin = -0.5; })},
      {"huge whole number", with([](ImportSettings& s) {
         // 1e20 is beyond a 64-bit integer and 123456789012 beyond a 32-bit one, so neither value
         // may pass through a narrower type on its way.
         s.MaxRin = 1e20;
         s.LineCount = 123456789012;
       })},
      {"blanks kept", with([](ImportSettings& s) {
         s.TextName = " a b ";
         s.DbDir = "  ";
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = app::formatSettings(c.settings);
    EXPECT_TRUE(app::parseSettings(line) == c.settings) << line;
  }
  // The fractions take their shortest form.
  EXPECT_NE(app::formatSettings(cases[4].settings).find(",2.25,5.5,\"A\",12,"), std::string::npos);
}

TEST(CarryOverFormat, LineWithoutElevenValuesIsAFailure) {
  // Each line differs from the valid all-empty line in one respect, apart from the empty string,
  // which has no values at all. The reader has to check the count, the kind of each value and that
  // nothing follows the last.
  const char* refused[] = {
      "",
      "\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\",0",         // ten values
      "\"\",\"\",\"\",\"\",\"\",\"\",,0,\"\",0,\"\"",     // a number without digits
      "\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\",0,\"\" x",  // something after the last
      "\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\",0,\"",      // unclosed text
      "\"\",\"\",\"\",\"\",\"\",0,0,0,\"\",0,\"\"",       // a number where a text belongs
      "\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\",0.5,\"\"",  // a line count that is no whole number
  };
  for (const char* line : refused) EXPECT_THROW(app::parseSettings(line), paf::Failure) << line;
}

// A session in a temporary current directory with a database in PAF\ and a
// text file TEXT\notes.txt.
class CarryOverTest : public ::testing::Test {
 protected:
  // Builds a database of one person and a text file of one line. The text directory has a comma in
  // its name, so the paths carried over in these tests contain the separator of the settings line.
  CarryOverTest() {
    testing_support::PafBuilder db;
    testing_support::Person p;
    p.surname = "SMITH";
    db.person(p);
    fs::create_directory(dir / "PAF");
    db.write(dir / "PAF");
    fs::create_directory(dir / "TEXT,DIR");
    testing_support::writeFile(dir / "TEXT,DIR" / "notes.txt", std::string("A line\r\n"));
  }
  // The state an import leaves: every kind of value set, files open.
  void midImport(const std::string& targetMode) {
    // Nearly every value gets something other than its default, so that one which wrongly survives
    // the reset shows up when the state is compared with a fresh one.
    auto& v = f.session.v;
    v.LastKey = console::Key::character('Y');
    testing_support::chooseFiles(v, "PAF\\", "TEXT,DIR\\", "notes.txt");
    v.NotesPath = "PAF\\notes2.dat";
    v.TargetMode = targetMode;
    v.TargetRin = 2.25;
    v.MaxRin = 5.5;
    v.LineCount = 17;
    v.dbField = {3, 47};
    v.textDirField = {5, 47};
    v.textNameField = {7, 47};
    v.message = {{10, 22}, {10, 50}};
    v.dbFieldLength = 4;
    v.textDirFieldLength = 9;
    v.textNameFieldLength = 9;
    v.noteFileFull = true;
    f.session.trapArmed = true;
    // Numbers 1 to 3 are left open on purpose: the carry-over has to close them, which
    // anyFileOpen() checks afterwards.
    f.session.files.openRecords(1, v.IndivPath, 92);
    f.session.files.openRecords(2, v.NotesPath, 128);
    f.session.files.openLineInput(3, v.TextPath);
    // A known text at a known place tells later whether the carry-over cleared the screen or left
    // it alone.
    f.console.moveTo({12, 20});
    f.console.write("the import's screen");
  }
  // Covers number 4 as well, which midImport() does not open: it is the one REPEAT.$$$ must not be
  // left open on.
  bool anyFileOpen() const {
    for (int n = 1; n <= 4; ++n)
      if (f.session.files.isOpen(n)) return true;
    return false;
  }

  // Members are built in this order and destroyed in reverse. The directory must exist before it
  // becomes the current one, and it must outlive whatever still uses it.
  testing_support::TempDir dir;
  testing_support::ScopedCwd cwd{dir.path()};
  Flow f;
};

TEST_F(CarryOverTest, BetweenIndividualsKeepsTheElevenSettingsAndNothingElse) {
  midImport("A");
  // Taken before the call, because carryOver() resets the values it is compared with.
  ImportSettings kept = app::settingsOf(f.session.v);
  int clears = f.console.clears();
  // A colour other than the usual one, so that a reset of the console would be noticed along with
  // a clear.
  f.console.setColour(console::Colour::Bright);
  // TargetMode "A" is what leads back to Import; with an empty mode the same call leads to Entry,
  // as the next test shows.
  EXPECT_EQ(app::carryOver(f.session), SessionState::Import);
  EXPECT_EQ(f.console.colour(), console::Colour::Bright);

  // The expected state is built from nothing: a default SessionValues with the eleven settings put
  // in. Whatever else midImport() set, such as LastKey, the field positions or noteFileFull, must
  // have gone back to its default.
  app::SessionValues fresh;
  app::restoreSettings(fresh, kept);
  EXPECT_EQ(describe(f.session.v), describe(fresh));
  EXPECT_EQ(f.session.v.MaxRin, 5.5);
  EXPECT_EQ(f.session.v.TargetRin, 2.25);
  EXPECT_FALSE(anyFileOpen());
  // The armed trap belongs to the session and not to its values, so the reset must leave it armed
  // for the next individual.
  EXPECT_TRUE(f.session.trapArmed);
  EXPECT_EQ(f.console.clears(), clears);  // the screen is not touched
  EXPECT_EQ(f.console.text(12, 20, 19), "the import's screen");
  EXPECT_FALSE(fs::exists(dir / "REPEAT.$$$"));
}

TEST_F(CarryOverTest, FurtherRunStartsAtEntryWithOnlyThePathsKept) {
  midImport("");
  ImportSettings kept = app::settingsOf(f.session.v);
  EXPECT_EQ(app::carryOver(f.session), SessionState::Entry);

  app::SessionValues fresh;
  app::restoreSettings(fresh, kept);
  // With no target mode the two record numbers, the line count and TextName are cleared after the
  // settings are read back. TextPath stays, which is what lets a further run use the same text
  // again.
  fresh.TargetRin = 0;
  fresh.MaxRin = 0;
  fresh.LineCount = 0;
  fresh.TextName.clear();
  EXPECT_EQ(describe(f.session.v), describe(fresh));
  EXPECT_EQ(f.session.v.TextPath, "TEXT,DIR\\notes.txt");
  EXPECT_FALSE(anyFileOpen());
  // An empty layout stands for a blank screen: unlike the step between individuals, a further run
  // clears what the import had shown.
  EXPECT_EQ(f.console.dump(), ScreenLayout().text());
  EXPECT_FALSE(fs::exists(dir / "REPEAT.$$$"));
}

TEST_F(CarryOverTest, LeftOverRepeatFileIsEmptiedAndRewritten) {
  // The old line is well formed at its start and much longer than the new one. Written over
  // without being emptied first, the file would keep a tail of x characters after the new line.
  testing_support::writeFile(
      dir / "REPEAT.$$$", std::string("\"OLD\",\"OLD\",\"OLD\",\"OLD\",\"OLD\",\"OLD\",9,9,\"A\",9,\"OLD\"") +
                              std::string(300, 'x') + "\r\n");
  midImport("A");
  ImportSettings kept = app::settingsOf(f.session.v);
  EXPECT_EQ(app::carryOver(f.session), SessionState::Import);
  EXPECT_TRUE(app::settingsOf(f.session.v) == kept);
  EXPECT_FALSE(fs::exists(dir / "REPEAT.$$$"));
}

TEST_F(CarryOverTest, RepeatFileThatIsNotARegularFileIsRefusedUntouched) {
  testing_support::writeFile(dir / "victim.txt", std::string("keep me"));
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. ASSERT_EQ inside one
    // of them needs the void return and leaves only that lambda, not the test.
    void (*make)(const fs::path& dir);
  };
  // Each entry makes a REPEAT.$$$ that a plain open would mishandle: a link leads the write to
  // another file, a dangling link creates its target, and opening a FIFO for writing can wait for
  // ever for a reader.
  const Case cases[] = {
      {"symbolic link to a file",
       [](const fs::path& d) { fs::create_symlink(d / "victim.txt", d / "REPEAT.$$$"); }},
      {"dangling symbolic link",
       [](const fs::path& d) { fs::create_symlink(d / "created.txt", d / "REPEAT.$$$"); }},
      {"FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "REPEAT.$$$").c_str(), 0600), 0); }},
      {"directory", [](const fs::path& d) { fs::create_directory(d / "REPEAT.$$$"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(dir.path());
    midImport("A");
    // Taken before the call: the refusal has to come before the reset, or the settings would be
    // lost with nothing saved to read them back from.
    std::string before = describe(f.session.v);
    EXPECT_THROW(app::carryOver(f.session), paf::Failure);
    // Refused at the open: nothing reset, nothing written through the link.
    EXPECT_EQ(describe(f.session.v), before);
    EXPECT_EQ(testing_support::readFile(dir / "victim.txt"), testing_support::bytesOf("keep me"));
    // This name is the target of the dangling link, so it would exist if the open had followed the
    // link.
    EXPECT_FALSE(fs::exists(dir / "created.txt"));
    // Removes the link itself and not its target, and clears the name for the next case.
    fs::remove(dir / "REPEAT.$$$");
  }
}

// A REPEAT.$$$ that is a second name of another file: the cycle replaces the
// name and never writes through it, so the other file keeps its bytes.
TEST_F(CarryOverTest, HardLinkedRepeatFileLeavesItsOtherNameAlone) {
  testing_support::writeFile(dir / "victim.txt", std::string("keep me\r\n"));
  // Counts the directory afresh at each call, so the two results can be compared.
  auto entries = [&] { return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()); };
  // Counted before the hard link is made. Afterwards the number must be the same again, which
  // shows that REPEAT.$$$ is gone and that no helper file stayed behind.
  const auto entriesBefore = entries();
  fs::create_hard_link(dir / "victim.txt", dir / "REPEAT.$$$");
  midImport("A");
  ImportSettings kept = app::settingsOf(f.session.v);
  EXPECT_EQ(app::carryOver(f.session), SessionState::Import);
  EXPECT_TRUE(app::settingsOf(f.session.v) == kept);
  EXPECT_EQ(testing_support::readFile(dir / "victim.txt"), testing_support::bytesOf("keep me\r\n"));
  EXPECT_FALSE(fs::exists(dir / "REPEAT.$$$"));
  EXPECT_EQ(entries(), entriesBefore) << "only the other name is left";
}

// Another program that writes REPEAT.$$$ between this one's writing and its
// reading: the line read back is refused, and the other's file stays.
TEST_F(CarryOverTest, ALineThatThisProgramDidNotWriteIsRefusedAndLeftToItsWriter) {
  midImport("A");
  const std::string mine = app::formatSettings(app::settingsOf(f.session.v));
  // This line is well formed and would parse without complaint. What gives it away is that it
  // differs from the line that was saved.
  ImportSettings other = fullSettings();
  other.TargetRin = 8;
  struct Case {
    const char* name;
    std::string found;
  };
  // The second case loses five characters: CR, LF, the closing quote and the two characters before
  // it. In the third the first line matches exactly, so the reader also has to notice that the
  // file goes on after it.
  const Case cases[] = {
      {"another program's settings", app::formatSettings(other)},
      {"this program's line cut short", mine.substr(0, mine.size() - 5) + "\r\n"},
      {"this program's line and more", mine + mine},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // saveSettings() returns the line it wrote. The caller keeps it and hands it to
    // readSavedSettings(), which compares it with what the file holds by then.
    const std::string written = app::saveSettings(f.session.files, app::settingsOf(f.session.v));
    EXPECT_EQ(written, mine);
    // Plays the part of the other program, between the writing and the reading.
    testing_support::writeFile(dir / "REPEAT.$$$", c.found);
    try {
      app::readSavedSettings(f.session.files, written);
      // Reached only if no exception was thrown, in which case the foreign line was accepted.
      ADD_FAILURE() << "read back";
    } catch (const paf::Failure& failure) {
      EXPECT_EQ(app::failureLine(failure), "REPEAT.$$$: it holds settings this program did not write");
    }
    // The refused file is not deleted as a file of this program's own would be, and number 4 is
    // closed all the same.
    EXPECT_EQ(testing_support::readFile(dir / "REPEAT.$$$"), testing_support::bytesOf(c.found));
    EXPECT_FALSE(f.session.files.isOpen(4));
  }
}

TEST(CarryOverLock, OneImportToAllPerCurrentDirectory) {
  TempDir here, elsewhere;
  // A second path to the first directory, used below to show that the lock goes by the directory
  // and not by the text of its path.
  fs::create_directory_symlink(here.path(), elsewhere / "link");
  // Held in an optional so that it can be taken inside a block, outlive that block's current
  // directory and be released by reset() at a chosen point.
  std::optional<app::CarryOverLock> first;
  {
    ScopedCwd cwd(here.path());
    first.emplace();
    // The inner catch checks which failure it is and throws it on, since EXPECT_THROW sees no more
    // than the type.
    EXPECT_THROW(
        {
          try {
            app::CarryOverLock second;
          } catch (const paf::Failure& f) {
            EXPECT_EQ(f.operation(), paf::Operation::Lock);
            EXPECT_EQ(f.category(), paf::Category::InUse);
            throw;
          }
        },
        paf::Failure);
  }
  {
    // The same directory under another name is the same lock.
    ScopedCwd cwd(elsewhere / "link");
    EXPECT_THROW(app::CarryOverLock(), paf::Failure);
  }
  {
    ScopedCwd cwd(elsewhere.path());
    app::CarryOverLock another;  // another directory is free
  }
  first.reset();
  ScopedCwd cwd(here.path());
  app::CarryOverLock again;  // the lock goes with its holder
  // Checked while the lock is held, so it also shows that holding it puts nothing in the
  // directory.
  EXPECT_TRUE(fs::is_empty(here.path())) << "no file is made";
}

// An import to all from a current directory whose carry-over is another
// import's: refused before anything is read, in the style of a database in
// use.
TEST(CarryOverLock, AnImportToAllFromADirectoryInUseIsRefused) {
  ImportFixture f;
  for (int i = 0; i < 3; ++i) f.db.person(Person{});
  f.textLines({"Hello"});
  f.writeDatabase();
  std::optional<app::CarryOverLock> other;
  {
    // Takes the lock from within the fixture's directory, then returns to the previous one; the
    // lock stays held until the test ends.
    ScopedCwd cwd(f.dir.path());
    other.emplace();
  }
  // Queued before the import starts, to answer the restart or quit question that follows the
  // refusal.
  f.console.keys("q");
  f.importToAll();
  EXPECT_EQ(f.trail,
            "AllConfirm > Import > trap > RestartOrQuit > FinishedQuiet > FinishedDecision > "
            "Terminated > Exit");
  // ASSERT_FALSE ends the test on an empty list, because back() on an empty vector is undefined.
  const std::vector<std::string> screens = f.console.cleared();
  ASSERT_FALSE(screens.empty());
  const std::string refused = screens.back();
  EXPECT_NE(refused.find("10|              The current directory is in use by another import.\n"),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find("12|                        <R>estart or <Q>uit ?\n"), std::string::npos) << refused;
  EXPECT_EQ(f.after().indiv, f.before.indiv);
  EXPECT_EQ(f.after().notes, f.before.notes);
  // No journal file either: the import was turned away before it began to change the database.
  EXPECT_FALSE(fs::exists(f.dir / "textloom.jnl"));
  EXPECT_FALSE(f.session.carryOverLock.has_value());
}

// A carry-over that fails between two individuals ends the import there: the
// individuals before it keep their text, and the import can be undone.
TEST(CarryOverLock, AFailedCarryOverLeavesTheIndividualsBeforeItUndoable) {
  ImportFixture f;
  for (int i = 0; i < 3; ++i) f.db.person(Person{});
  f.textLines({"Hello"});
  // A directory of that name makes the open fail, so the first individual is written and the
  // import then stops at its first carry-over.
  fs::create_directory(f.dir / "REPEAT.$$$");  // cannot be written
  f.importToAll();
  // No key is queued here, so the walk halts at the question, marked by the question mark, where
  // the test before this one went on with q.
  EXPECT_EQ(f.trail, "AllConfirm > Import > CarryOver > trap > RestartOrQuit?");
  EXPECT_EQ(f.console.row(24).substr(0, 30), "REPEAT.$$$ could not be opened");
  EXPECT_EQ(f.faults({1}), "");
  // The notes differ from the start, so the first individual's text did arrive; the undo below
  // therefore has something to take back.
  EXPECT_NE(f.after().notes, f.before.notes);
  EXPECT_FALSE(fs::exists(f.dir / "textloom.jnl"));
  EXPECT_FALSE(f.session.carryOverLock.has_value());
  // The undo is given the database directory and works on it apart from the session, so the
  // session lets go of its files first.
  f.session.files.dropAll();
  EXPECT_EQ(paf::undoLastImport(f.dir.typed()).kind, paf::UndoOutcome::Kind::Undone);
  EXPECT_EQ(f.after().indiv, f.before.indiv);
  EXPECT_EQ(f.after().notes, f.before.notes);
}

// What a further run shows after each choice of the repeat menu.
class FurtherRunTest : public CarryOverTest {
 protected:
  // Sets the state of a finished import to one individual, queues the menu choice as a key and
  // walks on from the menu. TargetMode stays empty, which sends the carry-over to Entry. A
  // question mark at the end of the returned path marks a state that waits for input.
  Walk choose(char choice) {
    auto& v = f.session.v;
    f.session.trapArmed = true;
    v.LastKey = console::Key::character('y');
    testing_support::chooseFiles(v, "PAF\\", "TEXT,DIR\\", "notes.txt");
    v.NotesPath = "PAF\\notes2.dat";
    v.TargetRin = 1;
    v.MaxRin = 1;
    f.console.keys(std::string(1, choice));
    return walk(f.session, SessionState::RepeatMenu);
  }
  ScreenLayout databasePrompt() {
    ScreenLayout s;
    s.at(3, 14, "Drive:\\path\\ of PAF Data Files : ");
    return s;
  }
  ScreenLayout textPrompts() {
    ScreenLayout s;
    s.at(5, 14, "Drive\\Path\\ of input Text File : ").at(7, 14, "Name.ext of input Text File    : ");
    return s;
  }
};

TEST_F(FurtherRunTest, SameDatabaseSameTextGoesStraightToTheSelection) {
  // Choice 1 keeps both paths, so Entry has nothing to ask and passes on to the selection. Choice
  // 2 drops the text, 3 the database and 4 both.
  Walk w = choose('1');
  EXPECT_EQ(w.path, "RepeatMenu > CarryOver > Entry > Selection");
  EXPECT_EQ(f.console.dump(), ScreenLayout().text());
  EXPECT_EQ(f.session.v.TargetMode, "");
  EXPECT_EQ(f.session.v.TextPath, "TEXT,DIR\\notes.txt");
  EXPECT_FALSE(fs::exists(dir / "REPEAT.$$$"));
}

TEST_F(FurtherRunTest, SameDatabaseNewTextAsksOnlyForTheTextFile) {
  Walk w = choose('2');
  EXPECT_EQ(w.path, "RepeatMenu > CarryOver > Entry > TextInput?");
  EXPECT_EQ(f.console.dump(), textPrompts().text());
  // The database is kept untested: the text input leads on to the confirmation.
  fs::remove(dir / "PAF" / "INDIV2.DAT");
  // Two lines answer the two text prompts and Y the confirmation. With INDIV2.DAT removed, a fresh
  // test of the database would have led to DatabaseMissing instead.
  f.console.line("TEXT,DIR").line("notes.txt").keys("Y");
  w = walk(f.session, SessionState::TextInput);
  EXPECT_EQ(w.path, "TextInput > Confirm > Checks");
  EXPECT_EQ(f.session.v.IndivPath, "PAF\\indiv2.dat");
  EXPECT_EQ(f.session.v.TextPath, "TEXT,DIR\\notes.txt");
}

TEST_F(FurtherRunTest, NewDatabaseSameTextAsksOnlyForTheDatabaseThenSelects) {
  Walk w = choose('3');
  EXPECT_EQ(w.path, "RepeatMenu > CarryOver > Entry > DatabaseInput?");
  EXPECT_EQ(f.console.dump(), databasePrompt().text());
  f.console.line("PAF");
  // Once the database is named the path jumps over TextInput, because the text kept from the last
  // run is still set.
  w = walk(f.session, SessionState::DatabaseInput);
  EXPECT_EQ(w.path, "DatabaseInput > Selection");
  EXPECT_EQ(f.session.v.TargetMode, "");
}

TEST_F(FurtherRunTest, NewDatabaseNotFoundCanStillQuit) {
  // The directory exists but holds no PAF files, so it is the missing database that is reported.
  fs::create_directory(dir / "NONE");
  choose('3');
  f.console.line("NONE").keys("Q");
  Walk w = walk(f.session, SessionState::DatabaseInput);
  EXPECT_EQ(w.path, "DatabaseInput > DatabaseMissing > Finished > FinishedDecision > Terminated > Exit");
  EXPECT_EQ(f.console.text(2, 34, 14), "* TERMINATED *");
}

TEST_F(FurtherRunTest, NewDatabaseNewTextAsksForAllThreeWithoutBanner) {
  Walk w = choose('4');
  EXPECT_EQ(w.path, "RepeatMenu > CarryOver > Entry > DatabaseInput?");
  ScreenLayout all = databasePrompt();
  // Extends the layout of the database prompt with the two text prompts; the comparison of the
  // whole dump then also shows that no banner is drawn.
  all.at(5, 14, "Drive\\Path\\ of input Text File : ").at(7, 14, "Name.ext of input Text File    : ");
  EXPECT_EQ(f.console.dump(), all.text());
  // Three lines and no key, so the walk passes both input states and stops at the confirmation.
  f.console.line("PAF").line("TEXT,DIR").line("notes.txt");
  w = walk(f.session, SessionState::DatabaseInput);
  EXPECT_EQ(w.path, "DatabaseInput > TextInput > Confirm?");
}

}  // namespace
