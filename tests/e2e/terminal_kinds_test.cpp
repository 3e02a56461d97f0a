// The terminals the real program accepts and refuses: a window of 80 x 24 is
// enough, and a terminal that cannot place the cursor or clear the screen is
// refused with one line on standard error and exit code 2.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using e2e::Screen;
using testing_support::TempDir;

// Runs the program in windows at and just below the smallest size, and on terminals that lack
// something it needs. The window tests check that 24 rows hold the whole banner, and that a notice
// stands in for it at 23 rows until the window grows. The refusal test starts the program under a
// chosen TERM, if need be with a terminfo entry that compileEntry() builds in the test's own
// directory, and expects it to end by itself with one line of text.
TEST(SmallestWindow, StartAndEntryScreensWorkIn80x24) {
  TempDir dir;
  PtyTerminal t(dir.path(), {.rows = 24});
  Screen start = Screen()
                     .text(1, 29, "TEXTLOOM.EXE")
                     .text(2, 21, "Version 2.8a, 18 May 1994")
                     .text(3, 20, "A QUILLKIT Importing Utility")
                     .text(8, 10, "This program will add data from any ASCII Text file to")
                     .text(9, 10, "your internal PAF notes.  It will not edit but can only")
                     .text(10, 10, "extend or add to your existing notes.")
                     .text(12, 10, "NOTE that you _ARE WRITING_ to your PAF data with this")
                     .text(13, 10, "program so be sure to HAVE A GOOD CURRENT BACKUP before")
                     .text(14, 10, "proceeding.")
                     .text(16, 10, "Do not use this program to enter notes if NOTESCAN.EXE ")
                     .text(17, 10, "indicates an existing problem with your notes.")
                     .text(19, 10, "The author assumes no liability for files damaged by the")
                     .text(20, 10, "use of this program.")
                     .text(23, 15, "Press <")
                     .then("C", true)
                     .then(">ontinue, any other key aborts.");
  // The cursor stands right after the prompt in row 23: 15 + 7 for "Press <", 1 for "C" and 31 for
  // the rest make 54.
  ASSERT_TRUE(e2e::waitForExactScreen(t, start, {{23, 54}}));
  t.type("c");
  Screen entry = Screen()
                     .text(3, 14, "Drive:\\path\\ of PAF Data Files : ")
                     .text(5, 14, "Drive\\Path\\ of input Text File : ")
                     .text(7, 14, "Name.ext of input Text File    : ");
  ASSERT_TRUE(e2e::waitForExactScreen(t, entry, {{3, 47}}));
}

TEST(SmallestWindow, OneRowFewerShowsTheNoticeInstead) {
  TempDir dir;
  PtyTerminal t(dir.path(), {.rows = 23});
  ASSERT_TRUE(t.waitForText(1, 1, "textloom needs a terminal of at least 80 x 24;"));
  // No key is sent after the resize, so the banner must come from the program noticing the new
  // size.
  t.resize(24, 80);
  ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue, any other key aborts."));
}

// A terminfo entry of its own, compiled into the test's directory.
std::string compileEntry(const TempDir& dir, const std::string& source) {
  std::string file = (dir / "entry.src").string();
  testing_support::writeFile(file, source);
  std::string command = "tic -x -o '" + (dir / "terminfo").string() + "' '" + file + "' 2>&1";
  // A failure of tic is recorded but does not stop the test, so a refusal reported after it may
  // only mean that the entry is missing.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return (dir / "terminfo").string();
}

// The last field completes the program's message after "cannot", so it must match its wording
// exactly.
struct RefusedCase {
  std::string name;
  std::string term;
  std::string entry;  // terminfo source; empty: the system's entry of `term`
  std::string lacking;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedTerminal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTerminal, OneLineOnStandardErrorAndExitCode2) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  e2e::TerminalOptions options{.term = c.term};
  // TERMINFO points the program at the compiled entry. The first name in the source must equal the
  // case's term, as the entry is looked up by it.
  if (!c.entry.empty()) options.environment.push_back("TERMINFO=" + compileEntry(dir, c.entry));
  PtyTerminal t(dir.path(), options);
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 2);
  // Nothing but the line was sent: no screen was cleared or drawn.
  std::string line = "textloom: no terminal to draw on: TERM=" + c.term + " cannot " + c.lacking;
  // The padding works only while the message fits in 80 columns; the longest here has 70. Beyond
  // 80 the unsigned subtraction would wrap round and building the string would throw.
  EXPECT_EQ(t.row(1), line + std::string(80 - line.size(), ' ')) << t.dump();
  for (int r = 2; r <= t.rows(); ++r) EXPECT_EQ(t.row(r), std::string(80, ' ')) << "row " << r;
  // The cursor at the start of row 2 shows that the message ended with a line break.
  EXPECT_EQ(t.cursor().row, 2);
  EXPECT_EQ(t.cursor().column, 1);
  EXPECT_FALSE(t.altScreen());
}

// Each compiled entry lacks just one capability: the first has clear but no cup, the second cup
// but no clear. That ties each message to its own cause.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedTerminal,
    ::testing::Values(RefusedCase{"dumb", "dumb", "", "place the cursor"},
                      RefusedCase{
                          "no_cursor_addressing", "nocup",
                          "nocup|clears but cannot place the cursor,\n"
                          "\tam, cols#80, lines#25, bel=^G, clear=\\E[H\\E[2J, cr=\\r, cud1=\\n, ind=\\n,\n",
                          "place the cursor"},
                      RefusedCase{"no_clear", "noclear",
                                  "noclear|places the cursor but cannot clear,\n"
                                  "\tam, cols#80, lines#25, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
                                  "\tcup=\\E[%i%p1%d;%p2%dH,\n",
                                  "clear the screen"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
