// The command line of the real binary: add writes the bytes the full-screen
// import writes for the same case; a dry run writes nothing and prints the
// lines as they are stored; the warnings stop a run without --yes; undo puts
// both files back byte for byte, refuses after they changed and survives a
// crash; and every exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "paf/database_lock.h"
#include "paf/journal.h"
#include "paf/recovery.h"
#include "pty_terminal.h"
#include "screens.h"
#include "support/expected_files.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

#ifndef TEXTLOOM_BINARY
#error "TEXTLOOM_BINARY must name the built program"
#endif
#ifndef TEXTLOOM_CRASHTEST_BINARY
#error "TEXTLOOM_CRASHTEST_BINARY must name the build that kills itself at a record write"
#endif

namespace {

namespace fs = std::filesystem;
using e2e::PipeRun;
using e2e::PtyTerminal;
using testing_support::Bytes;
using testing_support::filesIn;
using testing_support::PafBuilder;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

using Files = std::map<std::string, Bytes>;

// RIN 1 has notes whose record holds bytes after its end of text (the note
// file check tidies them), RIN 3 has notes, RINs 3 and 4 share a name.
PafBuilder database() {
  PafBuilder b;
  b.person({.surname = "Hargreaves", .given1 = "Thomas", .given2 = "Edward", .sex = 'M'});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "Paul", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "Anne", .given2 = "", .sex = 'F'});
  Bytes untidy = testing_support::bytesOf(std::string("\x01Old note\0\0\0left over", 22));
  b.rawNotes(1, untidy);
  b.notes(3, {"A note of John", "", "and a second line"});
  return b;
}

const std::vector<std::string> kStory = {
    "Notes from the parish register, copied in 1994.",
    "",
    "Baptised\tat St Anne's on the Sunday after his birth.",
    "\x07\x1b",  // nothing storable: an empty line
    "Married at the same church in 1883.",
    "",
    "",
    "Six children, four of whom lived to be grown.",
    "Buried in the churchyard.",
    "A short line.",
    "Another short line.",
    std::string(150, 'w'),  // long, but not among the first ten
    "The end.",
};

std::string storyFile() {
  std::string file;
  for (const std::string& line : kStory) file += line + "\r\n";
  return file;
}

// A working directory with the database in paf/ and the text in story.txt.
struct Case {
  TempDir dir;
  explicit Case(const PafBuilder& db = database(), const std::string& text = storyFile()) {
    fs::create_directory(dir / "paf");
    db.write(dir / "paf");
    writeFile(dir / "story.txt", text);
  }
  fs::path paf() const { return dir / "paf"; }
  Files files() const { return filesIn(paf()); }
  PipeRun run(const std::vector<std::string>& args) const {
    return e2e::runWithoutTerminal(dir.path(), args);
  }
};

PipeRun add(const Case& c, std::vector<std::string> options) {
  options.insert(options.begin(), "add");
  options.push_back("paf");
  options.push_back("story.txt");
  return c.run(options);
}

::testing::AssertionResult finishAndQuit(PtyTerminal& t) {
  if (auto r = t.waitForText(8, 20, "Would you like to add another file [Y/N] ? "); !r) return r;
  t.type("N");
  return t.waitForExit();
}

// The imports of the full-screen program that the cases compare with, from
// the banner to the end.
using ScreenImport = std::function<::testing::AssertionResult(PtyTerminal&)>;

ScreenImport byRin(const std::string& rin) {
  return [rin](PtyTerminal& t) -> ::testing::AssertionResult {
    if (auto r = e2e::reachSelectionScreen(t); !r) return r;
    t.type(rin + "\r");
    if (auto r = t.waitForText(10, 16, "Is this the individual you want [Y/N] ? "); !r) return r;
    t.type("Y");
    return finishAndQuit(t);
  };
}

ScreenImport byName(const std::string& last, const std::string& first) {
  return [=](PtyTerminal& t) -> ::testing::AssertionResult {
    if (auto r = e2e::reachSelectionScreen(t); !r) return r;
    t.type("\r");
    if (auto r = t.waitForScreen({}, {{4, 43}}); !r) return r;
    t.type(last + "\r");
    if (auto r = t.waitForScreen({}, {{5, 43}}); !r) return r;
    t.type(first + "\r");
    if (auto r = t.waitForText(10, 16, "Is this the individual you want [Y/N] ? "); !r) return r;
    t.type("Y");
    return finishAndQuit(t);
  };
}

ScreenImport toAll() {
  return [](PtyTerminal& t) -> ::testing::AssertionResult {
    if (auto r = e2e::reachTargetChoice(t); !r) return r;
    t.type("A");
    if (auto r = t.waitForText(5, 18, "to ALL INDIVIDUALS in your data base."); !r) return r;
    t.type("Y");
    return finishAndQuit(t);
  };
}

Files screenImport(const ScreenImport& import, const Case& c = Case()) {
  PtyTerminal t(c.dir.path());
  EXPECT_TRUE(import(t)) << t.dump();
  EXPECT_EQ(t.exitCode(), 0);
  return c.files();
}

struct SameBytesCase {
  const char* name;
  std::vector<std::string> options;
  ScreenImport screen;
  std::string out;
};

TEST(CommandLineAdd, WritesTheBytesOfTheFullScreenImportOfTheSameCase) {
  const SameBytesCase cases[] = {
      {"by RIN, an individual without notes",
       {"--rin", "2"},
       byRin("2"),
       "RIN 2 JONES, Mary: 13 lines added\n"},
      {"by RIN, untidy notes", {"--rin=1"}, byRin("1"), "RIN 1 HARGREAVES, Thomas Edward: 13 lines added\n"},
      {"by the one name found",
       {"--name", "jones, Mary"},
       byName("jones", "Mary"),
       "RIN 2 JONES, Mary: 13 lines added\n"},
      {"to all",
       {"--all"},
       toAll(),
       "RIN 1 HARGREAVES, Thomas Edward: 13 lines added\nRIN 2 JONES, Mary: 13 lines added\n"
       "RIN 3 SMITH, John: 13 lines added\nRIN 4 SMITH, John Paul: 13 lines added\n"
       "RIN 5 SMITH, Anne: 13 lines added\n"},
  };
  for (const SameBytesCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    Files screen = screenImport(sc.screen);
    Case c;
    PipeRun r = add(c, sc.options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, sc.out);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(testing_support::undoRecordOf(c.paf(), 1))) << "the import can be undone";
    EXPECT_TRUE(testing_support::sameFiles(c.files(), screen));
    EXPECT_FALSE(fs::exists(c.dir / "REPEAT.$$$"));
  }
}

// --name as add and the candidate screen print a name: a second given name
// keeps only those whose second given name is that one; blanks around and
// between the parts do not matter.
TEST(CommandLineAdd, ANameAsPrintedFindsTheOneIndividual) {
  for (const char* given : {"SMITH, John Paul", "  smith ,  john   paul ", "SMITH, John Paul "}) {
    SCOPED_TRACE(given);
    Case c;
    PipeRun r = add(c, {"--name", given});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "RIN 4 SMITH, John Paul: 13 lines added\n");
  }
}

TEST(CommandLineAdd, ANameFoundMoreThanOnceOrNotAtAllWritesNothing) {
  struct NameCase {
    const char* name;
    std::string given;
    std::string out;
    std::string err;
  };
  const NameCase cases[] = {
      {"several", "SMITH, John",
       "RIN  3         SMITH, John\n               Born :\n"
       "RIN  4         SMITH, John Paul\n               Born :\n",
       "textloom: 2 individuals are named SMITH, John; nothing was written. Give one of them with --rin:\n"},
      {"a surname not in the tree", "Nobody, Alice", "", "textloom: NOBODY, Alice not found.\n"},
      {"a given name not in the tree", "smith, zoe", "", "textloom: SMITH, zoe not found.\n"},
      {"a surname alone, on no one", "MARY", "", "textloom: MARY not found.\n"},
      {"a second given name no one has", "Smith, John Peter", "", "textloom: SMITH, John Peter not found.\n"},
      {"control characters echoed visibly", "Smith\x1b[2J, J\nohn", "",
       "textloom: SMITH^[[2J, J^John not found.\n"},
  };
  for (const NameCase& nc : cases) {
    SCOPED_TRACE(nc.name);
    Case c;
    Files before = c.files();
    PipeRun r = add(c, {"--name", nc.given});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, nc.out);
    EXPECT_EQ(r.err, nc.err);
    EXPECT_TRUE(testing_support::sameFiles(c.files(), before));
  }
}

// The lines of the individual's notes after the `old` ones it held, as the
// dry run prints them.
std::string linesAfter(const Bytes& notes, const Bytes& indiv, int rin, size_t old) {
  std::vector<std::string> lines =
      testing_support::noteLinesOf(notes, testing_support::noteLinkOf(indiv, rin));
  std::string out;
  for (size_t i = old; i < lines.size(); ++i) out += lines[i].empty() ? "+\n" : "+ " + lines[i] + "\n";
  return out;
}

TEST(CommandLineAdd, ADryRunWritesNothingAndPrintsTheLinesAsTheyAreStored) {
  for (const char* target : {"--rin=1", "--rin=3", "--all"}) {
    SCOPED_TRACE(target);
    Case dry;
    Files before = dry.files();
    auto modified = fs::last_write_time(dry.paf() / "NOTES2.DAT");
    PipeRun shown = add(dry, {"--dry-run", target});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(testing_support::sameFiles(dry.files(), before));
    EXPECT_EQ(fs::last_write_time(dry.paf() / "NOTES2.DAT"), modified);
    EXPECT_EQ(testing_support::namesOf(filesIn(dry.dir.path())), "paf/, story.txt");

    Case real;
    PipeRun done = add(real, {target});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    Bytes notes = readFile(real.paf() / "NOTES2.DAT");
    Bytes indiv = readFile(real.paf() / "INDIV2.DAT");
    // The lines RINs 1 and 3 held before.
    const std::map<int, size_t> oldLines = {{1, 2}, {3, 3}};
    std::string expected;
    std::istringstream told(done.out);
    for (std::string line; std::getline(told, line);) {
      int rin = std::stoi(line.substr(4));
      expected += line + "\n" + linesAfter(notes, indiv, rin, oldLines.count(rin) ? oldLines.at(rin) : 0);
    }
    EXPECT_EQ(shown.out, expected);
    EXPECT_NE(shown.out.find("+\n+ Notes from the parish register, copied in 1994.\n+\n+ Baptised        "
                             "at St Anne's on the Sunday after his birth.\n"),
              std::string::npos)
        << shown.out;
  }
}

// Names and notes are held in code page 437; a name is given and the lines
// are printed in UTF-8, and the stored bytes are the code page's.
TEST(CommandLineAdd, NamesAndLinesAboveAsciiAreGivenAndPrintedInUtf8) {
  PafBuilder b;
  b.person({.surname = "M\x81ller", .given1 = "J\x81rgen", .given2 = "", .sex = 'M'});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  Case c(b, "Grüße aus Łódź\n");
  Files before = c.files();
  PipeRun dry = add(c, {"--dry-run", "--name", "müller, jürgen"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.out, "RIN 1 MÜLLER, Jürgen: 1 line added\n+\n+ Grüße aus Lódz\n");
  EXPECT_TRUE(testing_support::sameFiles(c.files(), before));

  PipeRun done = add(c, {"--name", "müller, jürgen"});
  ASSERT_EQ(done.exitCode, 0) << done.err;
  EXPECT_EQ(done.out, "RIN 1 MÜLLER, Jürgen: 1 line added\n");
  std::vector<std::string> lines = testing_support::noteLinesOf(
      readFile(c.paf() / "NOTES2.DAT"), testing_support::noteLinkOf(readFile(c.paf() / "INDIV2.DAT"), 1));
  EXPECT_EQ(lines, (std::vector<std::string>{"",
                                             "Gr\x81\xE1"
                                             "e aus L\xA2"
                                             "dz"}));
}

TEST(CommandLineAdd, TheWarningsStopTheRunBeforeAnyWriteUnlessYesIsGiven) {
  std::string longFirst = std::string(81, 'x') + "\r\nshort\r\n";
  std::string large;
  while (large.size() < 20000) large += "A line of a long file.\r\n";
  struct WarningCase {
    const char* name;
    std::string text;
    std::string err;
    int doneStatus = 0;  // with --yes
  };
  const WarningCase cases[] = {
      {"a line of 81 characters", longFirst,
       "textloom: warning: story.txt has 1 line longer than 80 characters; PAF may not show them "
       "properly.\n"},
      {"long lines among the first ten and after them", longFirst + longFirst + storyFile(),
       "textloom: warning: story.txt has 3 lines longer than 80 characters; PAF may not show them "
       "properly.\n"},
      {"20000 bytes", large,
       "textloom: warning: story.txt is " + std::to_string(large.size()) +
           " bytes long; with the lines already in an individual's notes, the input may stop at the limit of "
           "704 note lines.\n",
       3},  // and it does: done in part
  };
  for (const WarningCase& wc : cases) {
    SCOPED_TRACE(wc.name);
    Case c(database(), wc.text);
    Files before = c.files();
    PipeRun refused = add(c, {"--rin", "2"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              wc.err + "textloom: nothing was written; give --yes to add the file all the same.\n");
    EXPECT_TRUE(testing_support::sameFiles(c.files(), before));

    PipeRun done = add(c, {"--yes", "--rin", "2"});
    EXPECT_EQ(done.exitCode, wc.doneStatus) << done.err;
    EXPECT_TRUE(done.out.starts_with("RIN 2 JONES, Mary: ")) << done.out;
    EXPECT_NE(testing_support::noteLinkOf(readFile(c.paf() / "INDIV2.DAT"), 2), 0);
  }
}

TEST(CommandLineUndo, RestoresBothFilesByteForByteOnceAndRefusesAfterAChange) {
  const std::vector<std::string> targets[] = {{"--rin", "1"}, {"--name", "Jones, Mary"}, {"--all"}};
  for (const auto& target : targets) {
    SCOPED_TRACE(testing::PrintToString(target));
    Case c;
    Files before = c.files();
    ASSERT_EQ(add(c, target).exitCode, 0);
    ASSERT_FALSE(testing_support::sameFiles(c.files(), before));
    PipeRun undone = c.run({"undo", "paf"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(undone.out, "The last import into paf was undone.\n");
    EXPECT_TRUE(testing_support::sameFiles(c.files(), before));
    PipeRun again = c.run({"undo", "paf"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "textloom: there is no import into paf to undo.\n");
  }

  Case c;
  ASSERT_EQ(add(c, {"--rin", "2"}).exitCode, 0);
  ASSERT_EQ(add(c, {"--rin", "5"}).exitCode, 0);
  Bytes notes = readFile(c.paf() / "NOTES2.DAT");
  notes[600] ^= 1;  // PAF changed a note since
  writeFile(c.paf() / "NOTES2.DAT", notes);
  Files changed = c.files();
  PipeRun refused = c.run({"undo", "paf"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "textloom: NOTES2.DAT has changed since the last import into paf; nothing was undone.\n");
  EXPECT_TRUE(testing_support::sameFiles(c.files(), changed));
}

TEST(CommandLineUndo, TakesBackAnImportMadeOnTheScreenWithTheNoteFileChecksTidying) {
  for (const ScreenImport& import : {byRin("1"), byName("Smith", "Anne"), toAll()}) {
    Case c;
    Files before = c.files();
    Files imported = screenImport(import, c);
    ASSERT_NE(imported.at("NOTES2.DAT"), before.at("NOTES2.DAT"));
    PipeRun undone = c.run({"undo", "paf"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_TRUE(testing_support::sameFiles(c.files(), before));
  }
}

// The undo killed at each of its writes: the next run rolls the undo back
// from the journal, and an undo then restores the files as before the import.
TEST(CommandLineUndo, ACrashDuringAnUndoIsRolledBackAndTheUndoCanBeMadeAgain) {
  int crashPoints = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    Case c;
    Files before = c.files();
    ASSERT_EQ(add(c, {"--all"}).exitCode, 0);
    Files imported = c.files();
    PipeRun killed = e2e::runWithoutTerminal(c.dir.path(), {"undo", "paf"}, TEXTLOOM_CRASHTEST_BINARY,
                                             {"TEXTLOOM_CRASH_AT_WRITE=" + std::to_string(n)});
    if (killed.exitCode == 0) break;
    ++crashPoints;
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
    ASSERT_TRUE(fs::exists(c.paf() / std::string(paf::kJournalName)));

    // Recovered as after a crash during an import: as the import left them.
    TempDir copy;
    fs::copy(c.paf(), copy.path(), fs::copy_options::recursive);
    Files left = filesIn(copy.path());
    left.erase(std::string(paf::kJournalName));
    const bool changed = !testing_support::sameFiles(left, imported);
    paf::recoverJournal(copy.typed());
    EXPECT_TRUE(testing_support::sameFiles(filesIn(copy.path()), imported));

    PipeRun undone = c.run({"undo", "paf"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    // The notice comes exactly when the killed undo had changed the files.
    EXPECT_EQ(undone.err,
              changed ? "textloom: an unfinished undo was rolled back; the import stays as it was.\n" : "");
    EXPECT_TRUE(testing_support::sameFiles(c.files(), before));
  }
  std::printf("crash points of an undo: %d\n", crashPoints);
  EXPECT_GT(crashPoints, 2);
}

// A run of `add` whose standard output is a pipe that nobody reads any
// more (its reader has ended, as head does), or with a limit on the size of
// the files it writes (ulimit -f): how it ended and what it wrote to stderr.
struct Ended {
  bool signalled = false;
  int status = -1;  // the exit status, or the signal
  std::string err;
};
Ended addUnder(const Case& c, const std::vector<std::string>& options, bool readerGone,
               rlim_t fileSizeLimit) {
  std::vector<std::string> words = {TEXTLOOM_BINARY, "add"};
  words.insert(words.end(), options.begin(), options.end());
  words.insert(words.end(), {"paf", "story.txt"});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string errFile = (c.dir / "stderr.txt").string();
  int out[2];
  if (::pipe(out) != 0) return {};
  if (readerGone) ::close(out[0]);
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls in the child.
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::chdir(c.dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(out[1], 1);
    ::dup2(err, 2);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit = {fileSizeLimit, fileSizeLimit};
    if (fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (!readerGone) ::close(out[0]);
  Ended ended;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + e2e::kWaitLimit;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "add did not end";
    }
    ::usleep(10 * 1000);
  }
  ended.signalled = WIFSIGNALED(status);
  ended.status = ended.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
  const Bytes err = readFile(c.dir / "stderr.txt");
  ended.err.assign(err.begin(), err.end());
  fs::remove(c.dir / "stderr.txt");
  return ended;
}

// Enough individuals that the lines of an import to all fill the output's
// buffer long before the last individual.
PafBuilder manyIndividuals() {
  PafBuilder b;
  for (int i = 0; i < 400; ++i) b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  return b;
}

TEST(CommandLine, AReaderOfTheOutputThatHasGoneEndsNoImport) {
  Case gone(manyIndividuals());
  Ended ended = addUnder(gone, {"--all"}, true, RLIM_INFINITY);
  EXPECT_FALSE(ended.signalled) << "ended by signal " << ended.status;
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.err, "textloom: could not write the output\n");
  // Every individual received the text, and the import can be undone.
  Case read(manyIndividuals());
  ASSERT_EQ(add(read, {"--all"}).exitCode, 0);
  EXPECT_TRUE(testing_support::sameFiles(gone.files(), read.files()));
  EXPECT_TRUE(fs::exists(testing_support::undoRecordOf(gone.paf(), 1)));
  EXPECT_FALSE(fs::exists(gone.paf() / std::string(paf::kJournalName)));
}

TEST(CommandLine, AWriteBeyondTheFileSizeLimitIsReportedAndUndone) {
  Case c;
  const Files before = c.files();
  // Room for the note file as it is, not for its new records.
  Ended ended = addUnder(c, {"--rin", "2"}, false, fs::file_size(c.paf() / "NOTES2.DAT"));
  EXPECT_FALSE(ended.signalled) << "ended by signal " << ended.status;
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err,
            "textloom: paf/NOTES2.DAT could not be written: it would grow past the size limit for files\n");
  EXPECT_TRUE(testing_support::sameFiles(c.files(), before));
}

TEST(CommandLine, ExitStatuses) {
  PafBuilder damagedDb = database();
  damagedDb.noteLink(2, -5);  // a note link that names no note record
  // RIN 3 has 700 lines of notes: 3 more fit.
  PafBuilder nearTheLimit = database();
  nearTheLimit.notes(3, std::vector<std::string>(700, "A line of the notes of John"));
  const std::vector<std::string> fillRin3 = {"add", "--rin", "3", "paf", "three.txt"};
  struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errStart;
    const PafBuilder* db = nullptr;       // the database; database() when none
    std::vector<std::string> first = {};  // a run before
  };
  const StatusCase cases[] = {
      {"done", {"add", "--rin", "2", "paf", "story.txt"}, 0, ""},
      {"done in part: the notes reach the line limit",
       {"add", "--yes", "--rin", "3", "paf", "story.txt"},
       3,
       "textloom: RIN 3 SMITH, John: the notes reached the limit of 704 lines; the rest of story.txt was not "
       "added\n",
       &nearTheLimit},
      {"nothing done: an import that would reach the line limit, without --yes",
       {"add", "--rin", "3", "paf", "story.txt"},
       1,
       "textloom: RIN 3 would reach the limit of 704 lines\n"
       "textloom: nothing was written; give --yes to add the file all the same.\n",
       &nearTheLimit},
      {"done in part: to all, one of them cut",
       {"add", "--yes", "--all", "paf", "story.txt"},
       3,
       "textloom: RIN 3 SMITH, John: the notes reached the limit",
       &nearTheLimit},
      {"nothing done: the notes at the line limit already",
       {"add", "--yes", "--rin", "3", "paf", "story.txt"},
       1,
       "textloom: RIN 3 SMITH, John: the notes reached the limit",
       &nearTheLimit,
       fillRin3},
      {"RIN out of range",
       {"add", "--rin", "6", "paf", "story.txt"},
       1,
       "textloom: RIN 6 is not in paf: its RINs are 1 to 5\n"},
      {"nothing to undo", {"undo", "paf"}, 1, "textloom: there is no import into paf to undo.\n"},
      {"usage",
       {"add", "paf", "story.txt"},
       2,
       "textloom: add needs one of --rin, --name, --all and --batch\n"},
      {"no database", {"add", "--all", "nowhere", "story.txt"}, 2, "textloom: no PAF database in nowhere"},
      {"no text file",
       {"add", "--all", "paf", "missing.txt"},
       2,
       "textloom: missing.txt is missing or empty\n"},
      {"a path the file layer cannot name",
       {"add", "--all", "paf", "a\\b.txt"},
       2,
       "textloom: a path holding a backslash"},
  };
  for (const StatusCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    Case c(sc.db ? *sc.db : database());
    writeFile(c.dir / "three.txt", "one\r\ntwo\r\nthree\r\n");
    if (!sc.first.empty()) ASSERT_EQ(c.run(sc.first).exitCode, 0);
    PipeRun r = c.run(sc.args);
    EXPECT_EQ(r.exitCode, sc.status) << r.err;
    EXPECT_TRUE(r.err.starts_with(sc.errStart)) << r.err;
  }

  {
    // A header that gives no individuals, said in words, with INDIV2.DAT
    // named as it is spelled on disk.
    Case noOne;
    Bytes indiv = readFile(noOne.paf() / "INDIV2.DAT");
    std::fill(indiv.begin(), indiv.begin() + 92, 0);
    fs::remove(noOne.paf() / "INDIV2.DAT");
    testing_support::writeFile(noOne.paf() / "Indiv2.Dat", indiv);
    PipeRun r = add(noOne, {"--rin", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "textloom: RIN 1 is not in paf: the header of paf/Indiv2.Dat gives no individuals\n");
  }

  {
    // Another program writes the database: nothing is done, nothing written.
    Case locked;
    Files before = locked.files();
    paf::DatabaseLock other(locked.dir.typed() + "paf/", paf::DatabaseLock::Mode::Exclusive);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", "--rin", "2", "paf", "story.txt"}, {"undo", "paf"}}) {
      PipeRun r = locked.run(args);
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(testing_support::sameFiles(locked.files(), before));
  }

  Case damaged(damagedDb);
  Files before = damaged.files();
  PipeRun r = add(damaged, {"--rin", "2"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // One line that says where the chain breaks, and nothing after it.
  EXPECT_EQ(r.err,
            "textloom: paf/NOTES2.DAT is damaged: RIN 2: the note link holds -5, not a note record number (1 "
            "to 32767); notescan check shows the problems of its notes\n");
  Files after = damaged.files();
  EXPECT_EQ(after.at("INDIV2.DAT"), before.at("INDIV2.DAT"));
}

}  // namespace

namespace {

// Damage in a chain that an import to all would write, at a later RIN: the
// import stops before its first write, --yes or not, naming the RIN.
TEST(CommandLineAdd, DamageAtALaterRinStopsTheImportBeforeItsFirstWrite) {
  struct DamageCase {
    const char* name;
    std::function<void(PafBuilder&)> damage;
    std::string err;
  };
  const DamageCase cases[] = {
      {"a record in two chains", [](PafBuilder& b) { b.noteLink(4, 2); },
       "RIN 4: note record 2 is also in the notes of RIN 3"},
      {"a loop",
       [](PafBuilder& b) {
         Bytes rec(256, 0);
         rec[0] = 9;  // record 9 links to itself
         b.noteRecord(9, rec);
         b.highestNoteRecord(9);
         b.noteLink(4, 9);
       },
       "RIN 4: the notes loop: note record 9 links back to note record 9"},
      {"a link past the end", [](PafBuilder& b) { b.noteLink(5, 300); },
       "RIN 5: note record 300 lies above the highest note record, 2, that the NOTES2.DAT header names"},
  };
  for (const DamageCase& dc : cases) {
    SCOPED_TRACE(dc.name);
    PafBuilder db = database();
    dc.damage(db);
    Case c(db);
    const Files before = c.files();
    for (const auto& options : {std::vector<std::string>{"--all"}, {"--yes", "--all"}}) {
      PipeRun r = add(c, options);
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "textloom: paf/NOTES2.DAT is damaged: " + dc.err +
                           (dc.err.find("lies above") != std::string::npos ? " (and 1 more problem)" : "") +
                           "; notescan check shows the problems of its notes\n");
      EXPECT_TRUE(testing_support::sameFiles(c.files(), before));
    }
  }
}

// An import to all that would fill the note file: refused without --yes,
// with the counts; with it, done in part. RINs 1 and 3 have room in their
// last note records, RIN 2 takes 32767, and RIN 4 would need 32768.
TEST(CommandLineAdd, AnImportThatWouldFillTheNoteFileStopsUnlessYes) {
  PafBuilder db = database();
  db.highestNoteRecord(32766);
  Case c(db, "Hello\r\nWorld\r\n");
  const Files before = c.files();
  PipeRun r = add(c, {"--all"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err,
            "textloom: 2 of 5 individuals would receive nothing: the note file would be full after RIN 3\n"
            "textloom: nothing was written; give --yes to add the file all the same.\n");
  EXPECT_TRUE(testing_support::sameFiles(c.files(), before));
  r = add(c, {"--yes", "--all"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.out.find("RIN 3 SMITH, John: 2 lines added\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("RIN 4"), std::string::npos) << r.out;
}

// The same text twice: the second time each individual is passed over with
// a line, counts as done, and nothing is written; --again adds it anyway.
TEST(CommandLineAdd, TheSameTextTwiceIsNotAddedAgainUnlessAgain) {
  Case c(database(), "Line one\r\n\r\nLine three\r\n");
  ASSERT_EQ(add(c, {"--rin", "2"}).exitCode, 0);
  const Files once = c.files();
  PipeRun r = add(c, {"--rin", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "RIN 2 JONES, Mary: already ends with these 3 lines; not added again\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(testing_support::sameFiles(c.files(), once));
  r = add(c, {"--again", "--rin", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "RIN 2 JONES, Mary: 3 lines added\n");
  EXPECT_NE(c.files().at("NOTES2.DAT"), once.at("NOTES2.DAT"));

  // To all: only the individual that has the text already is passed over.
  r = add(c, {"--all"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("RIN 1 HARGREAVES, Thomas Edward: 3 lines added\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("RIN 2 JONES, Mary: already ends with these 3 lines; not added again\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
