// Failures in a run of the real program in a terminal, and where the run
// goes on: a text file name that cannot be opened, a text file with a line
// too long to be text, a note chain that names a record twice, and a write
// beyond the limit of the size of a file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/expected_files.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using e2e::Screen;
using testing_support::Bytes;
using testing_support::PafBuilder;
using testing_support::TempDir;

const std::string kDatabasePrompt = "Drive:\\path\\ of PAF Data Files : ";
const std::string kTextDirPrompt = "Drive\\Path\\ of input Text File : ";
const std::string kTextNamePrompt = "Name.ext of input Text File    : ";

PafBuilder database() {
  PafBuilder b;
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.notes(1, {"John Smith, miller, 1820-1887.", "", "Buried at St Anne's."});
  b.highestNoteRecord(2);
  return b;
}

void writeTextFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  testing_support::writeFile(file, text);
}

::testing::AssertionResult reachTextPrompt(PtyTerminal& t) {
  if (auto r = t.waitForText(23, 15, "Press <C>ontinue"); !r) return r;
  t.type("c");
  if (auto r = t.waitForScreen({{3, 14, kDatabasePrompt}}, {{3, 47}}); !r) return r;
  t.type("paf\r");
  return t.waitForScreen({{3, 47, "paf\\"}}, {{5, 47}});
}

// From the text prompts to the candidate for RIN 1, through the size
// warning when `sizeWarning`.
::testing::AssertionResult reachCandidate(PtyTerminal& t, const std::string& textName, bool sizeWarning) {
  t.type("\r" + textName + "\r");
  if (auto r = t.waitForText(10, 17, "Is the above data correct ? [Y/N] "); !r) return r;
  t.type("Y");
  if (sizeWarning) {
    if (auto r = t.waitForText(18, 20, "Do you want to <P>roceed or <Q>uit ?"); !r) return r;
    t.type("P");
  }
  if (auto r = t.waitForText(10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?"); !r) return r;
  t.type("S");
  if (auto r = t.waitForScreen({{1, 20, "NOTES TO PRINT or TRANFER"}}, {{3, 43}}); !r) return r;
  t.type("1\r");
  return t.waitForScreen({{4, 10, "RIN  1 "}, {10, 16, "Is this the individual you want [Y/N] ? "}},
                         {{10, 56}});
}

Screen terminatedScreen() {
  return Screen()
      .text(2, 34, "* TERMINATED *", true)
      .text(5, 11, "You have just used TEXTLOOM.EXE but have not entered any text")
      .text(6, 27, "files into your PAF notes.");
}

struct BadNameCase {
  std::string name;
  std::string textDir;   // as typed
  std::string textName;  // as typed
  std::string dirShown;  // in the directory field before it is blanked
};

void PrintTo(const BadNameCase& c, std::ostream* os) { *os << c.name; }

class BadTextFilename : public ::testing::TestWithParam<BadNameCase> {};

// The open of the text file fails: the message, both text fields blanked,
// and both asked again; a good name then leads on.
TEST_P(BadTextFilename, BothTextFieldsAreBlankedAndAskedAgain) {
  const BadNameCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir / "paf");
  database().write(dir / "paf");
  writeTextFile(dir / "story.txt", {"A line of text."});

  PtyTerminal t(dir.path());
  ASSERT_TRUE(reachTextPrompt(t));
  t.type(c.textDir + "\r");
  ASSERT_TRUE(t.waitForScreen({{5, 47, c.dirShown}}, {{7, 47}}));
  t.type(c.textName + "\r");
  Screen blanked = Screen()
                       .text(3, 14, kDatabasePrompt)
                       .text(3, 47, "paf\\", true)
                       .text(5, 14, kTextDirPrompt)
                       .text(7, 14, kTextNamePrompt)
                       .text(10, 18, "Bad Text Filename please re-enter", true);
  ASSERT_TRUE(e2e::waitForExactScreen(t, blanked, {{5, 47}}));
  ASSERT_TRUE(t.waitUntil("one beep", [&] { return t.bells() == 1; }));

  // The confirmation question covers the message.
  t.type("\rstory.txt\r");
  Screen confirm = Screen()
                       .text(3, 14, kDatabasePrompt)
                       .text(3, 47, "paf\\", true)
                       .text(5, 14, kTextDirPrompt)
                       .text(5, 47, "default", true)
                       .text(7, 14, kTextNamePrompt)
                       .text(7, 47, "story.txt", true)
                       .text(10, 17, "Is the above data correct ? [")
                       .then("Y", true)
                       .then("/N] ");
  ASSERT_TRUE(e2e::waitForExactScreen(t, confirm, {{10, 51}}));
  EXPECT_EQ(t.bells(), 1);
  EXPECT_EQ(testing_support::namesOf(testing_support::filesIn(dir.path())), "paf/, story.txt")
      << "nothing is created for the rejected name";
}

INSTANTIATE_TEST_SUITE_P(Names, BadTextFilename,
                         ::testing::Values(BadNameCase{"wildcard_star", "", "a*b.txt", "default"},
                                           BadNameCase{"wildcard_question_mark", "", "what?.txt", "default"},
                                           BadNameCase{"directory_that_does_not_exist", "nodir", "story.txt",
                                                       "nodir\\"}),
                         [](const ::testing::TestParamInfo<BadNameCase>& info) { return info.param.name; });

// A line longer than 32 KiB is no text: the import stops with its message,
// the notes are as before, and R starts afresh without the banner.
TEST(OverlongTextLine, ReportedAsNoAsciiTextFileAndTheNotesAreUnchanged) {
  TempDir dir;
  std::filesystem::create_directory(dir / "paf");
  database().write(dir / "paf");
  // Ten lines that the import stores (several note records' worth) before
  // it reads the long one.
  std::vector<std::string> lines;
  for (int i = 1; i <= 10; ++i)
    lines.push_back("Line " + std::to_string(i) + " of the copied register, with the names and the dates.");
  lines.push_back(std::string(32 * 1024 + 1, 'x'));
  lines.push_back("A line after the long one.");
  writeTextFile(dir / "long.txt", lines);
  const auto filesBefore = testing_support::filesIn(dir / "paf");

  PtyTerminal t(dir.path());
  ASSERT_TRUE(reachTextPrompt(t));
  ASSERT_TRUE(reachCandidate(t, "long.txt", true));
  ASSERT_TRUE(t.waitUntil("the candidate's beep", [&] { return t.bells() == 1; }));

  t.type("Y");
  ASSERT_TRUE(t.waitForScreen(
      {{10, 15, "Your file seems to not be an ASCII text file."}, {12, 25, "<R>estart or <Q>uit ?"}},
      {{12, 46}}));
  for (int column = 15; column < 15 + 45; ++column)
    EXPECT_TRUE(t.grey(10, column)) << "the message in the grey of the import, column " << column;
  EXPECT_TRUE(t.grey(12, 25) && t.bright(12, 26) && t.grey(12, 27) && t.bright(12, 39) && t.grey(12, 40))
      << t.dump();
  EXPECT_EQ(t.bells(), 2) << "the error beep";
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), filesBefore))
      << "while the choice is shown";

  t.type("R");
  Screen entry =
      Screen().text(3, 14, kDatabasePrompt).text(5, 14, kTextDirPrompt).text(7, 14, kTextNamePrompt);
  ASSERT_TRUE(e2e::waitForExactScreen(t, entry, {{3, 47}}));

  // The fresh run ends through a database that is not there.
  t.type("nope\r");
  ASSERT_TRUE(t.waitForScreen({{10, 25, "Path nope\\ not found"}, {12, 26, "<R>e-enter or <Q>uit ?"}}));
  t.type("Q");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  EXPECT_TRUE(e2e::showsScreen(t, terminatedScreen()));
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), filesBefore));
  EXPECT_EQ(testing_support::namesOf(testing_support::filesIn(dir.path())), "long.txt, paf/");
}

// John's chain runs from note record 2 to 3 and back to 2.
PafBuilder databaseWithALoopingChain() {
  PafBuilder b;
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  auto record = [](int next, const std::string& line) {
    Bytes r(256, 0);
    r[0] = static_cast<uint8_t>(next);
    r[2] = 0x00;
    std::copy(line.begin(), line.end(), r.begin() + 3);
    return r;
  };
  b.noteRecord(2, record(3, "The first part of the note."));
  b.noteRecord(3, record(2, "The second part of the note."));
  b.noteLink(1, 2);
  b.highestNoteRecord(3);
  return b;
}

// The screen stays as the import left it until R or Q. No beep and no message of the import's own: the
// restart-or-quit wait, with the one grey line on row 24 that says where the chain breaks.
TEST(DamagedNoteChain, RestartOrQuitWaitNamesTheDamageAndQuitEndsOnTheTerminatedScreen) {
  TempDir dir;
  std::filesystem::create_directory(dir / "paf");
  databaseWithALoopingChain().write(dir / "paf");
  writeTextFile(dir / "story.txt", {"A line that never arrives."});
  const auto filesBefore = testing_support::filesIn(dir / "paf");

  PtyTerminal t(dir.path());
  ASSERT_TRUE(reachTextPrompt(t));
  ASSERT_TRUE(reachCandidate(t, "story.txt", false));
  ASSERT_TRUE(t.waitUntil("the candidate's beep", [&] { return t.bells() == 1; }));

  t.type("Y");
  Screen waiting = Screen()
                       .text(4, 10, "RIN  1 ", true)
                       .text(4, 25, "SMITH, John ", true)
                       .text(5, 25, "Born : ")
                       .text(10, 30, "** STANDBY **")
                       .text(12, 26, "Processing line # ")
                       .text(24, 1, "NOTES2.DAT: RIN 1: the notes loop: note record 3 links...  <")
                       .then("R", true)
                       .then(">estart or <")
                       .then("Q", true)
                       .then(">uit");
  ASSERT_TRUE(t.waitUntilWaitingForKey());
  ASSERT_TRUE(e2e::showsScreen(t, waiting));
  ASSERT_EQ(t.cursor().row, 12);
  ASSERT_EQ(t.cursor().column, 44);
  // Other keys are ignored and change nothing.
  for (std::string key : {"x", "\r", " ", "y", "n"}) {
    t.type(key);
    ASSERT_TRUE(t.waitUntilWaitingForKey());
    ASSERT_TRUE(e2e::showsScreen(t, waiting)) << "after the key " << static_cast<int>(key[0]);
  }
  EXPECT_EQ(t.bells(), 1) << "no beep";

  t.type("Q");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  EXPECT_TRUE(e2e::showsScreen(t, terminatedScreen()));
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), filesBefore));
  EXPECT_EQ(testing_support::namesOf(testing_support::filesIn(dir.path())), "paf/, story.txt");
}

// With a limit on the size of the files it writes (ulimit -f), the program
// is not ended by the write that would pass it: the write fails as on a full
// disk, the import is undone, and the wait says on row 24 what failed.
TEST(FileSizeLimit, AWriteBeyondItIsUndoneAndTheWaitSaysWhy) {
  TempDir dir;
  std::filesystem::create_directory(dir / "paf");
  database().write(dir / "paf");
  std::vector<std::string> lines;
  for (int i = 1; i <= 10; ++i)
    lines.push_back("Line " + std::to_string(i) + " of the register, copied out.");
  writeTextFile(dir / "story.txt", lines);
  const auto filesBefore = testing_support::filesIn(dir / "paf");

  // The program inherits the limit: room for the note file as it is, not for
  // new records. The test process has its own limit back at once.
  std::optional<PtyTerminal> terminal;
  {
    struct rlimit was;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit small = was;
    small.rlim_cur = std::filesystem::file_size(dir / "paf" / "NOTES2.DAT");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto previous = ::signal(SIGXFSZ, SIG_DFL);
    terminal.emplace(dir.path());
    ::signal(SIGXFSZ, previous);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &was), 0);
  }
  PtyTerminal& t = *terminal;
  ASSERT_TRUE(reachTextPrompt(t));
  ASSERT_TRUE(reachCandidate(t, "story.txt", false));
  t.type("Y");
  ASSERT_TRUE(t.waitForText(24, 1, "NOTES2.DAT could not be written: file too large"));
  ASSERT_TRUE(t.waitUntilWaitingForKey());
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), filesBefore))
      << "while the choice waits";
  t.type("Q");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  EXPECT_TRUE(e2e::showsScreen(t, terminatedScreen()));
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), filesBefore));
}

}  // namespace
