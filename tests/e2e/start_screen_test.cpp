// The banner of the real program in a terminal, the key that leaves it, the
// terminated screen, and the terminal as the program leaves it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/temp_dir.h"

namespace {

using e2e::Key;
using e2e::PtyTerminal;
using testing_support::TempDir;

// Checks the banner, the way each key leaves it and the state in which the terminal is handed
// back. Expected screens are tables of this type, with rows and columns counted from 1. Each table
// is used in several ways: textsOf() gives the texts to wait for, screenRows() the full rows that
// showsExactly() compares, and brightCells() the cells that must be bright. The tests first wait
// until the texts have arrived and only then compare exactly, since a comparison made while the
// program is still drawing would fail at random.
struct Line {
  int row;
  int column;
  std::string text;
  bool bright = false;
};

// Row 23 is split in three because brightness belongs to a whole entry: "Press <" fills columns 15
// to 21, the bright "C" stands at 22 and the rest starts at 23.
const std::vector<Line> kStartScreen = {
    {1, 29, "TEXTLOOM.EXE"},
    {2, 21, "Version 2.8a, 18 May 1994"},
    {3, 20, "A QUILLKIT Importing Utility"},
    {8, 10, "This program will add data from any ASCII Text file to"},
    {9, 10, "your internal PAF notes.  It will not edit but can only"},
    {10, 10, "extend or add to your existing notes."},
    {12, 10, "NOTE that you _ARE WRITING_ to your PAF data with this"},
    {13, 10, "program so be sure to HAVE A GOOD CURRENT BACKUP before"},
    {14, 10, "proceeding."},
    {16, 10, "Do not use this program to enter notes if NOTESCAN.EXE "},
    {17, 10, "indicates an existing problem with your notes."},
    {19, 10, "The author assumes no liability for files damaged by the"},
    {20, 10, "use of this program."},
    {23, 15, "Press <"},
    {23, 22, "C", true},
    {23, 23, ">ontinue, any other key aborts."},
};

const std::vector<Line> kTerminatedScreen = {
    {2, 34, "* TERMINATED *", true},
    {5, 11, "You have just used TEXTLOOM.EXE but have not entered any text"},
    {6, 27, "files into your PAF notes."},
};

// The 80 columns of every screen row, blank where `lines` has nothing.
std::vector<std::string> screenRows(const std::vector<Line>& lines) {
  // Positions are shifted by one for the strings, so the "C" at (23,22) goes to rows[22], index
  // 21. Replacing as many characters as the text has keeps a row at 80, provided the text ends by
  // column 80; a longer one would stretch the row and it could never match.
  std::vector<std::string> rows(25, std::string(80, ' '));
  for (const Line& l : lines)
    rows[static_cast<size_t>(l.row - 1)].replace(static_cast<size_t>(l.column - 1), l.text.size(), l.text);
  return rows;
}

// Every row exactly as expected.
::testing::AssertionResult showsExactly(const PtyTerminal& t, const std::vector<Line>& lines) {
  std::vector<std::string> rows = screenRows(lines);
  // Going through all 25 rows also catches text that should not be there, which waiting for the
  // expected texts cannot do.
  for (int r = 1; r <= 25; ++r)
    if (t.row(r) != rows[static_cast<size_t>(r - 1)])
      return ::testing::AssertionFailure() << "row " << r << " is \"" << t.row(r) << "\"\n" << t.dump();
  return ::testing::AssertionSuccess();
}

std::string cellName(int row, int column) {
  return "(" + std::to_string(row) + "," + std::to_string(column) + ")";
}

// The printed cells that are bright, as "(row,col)" pairs.
std::string brightCells(const PtyTerminal& t) {
  // Blank cells are skipped because their brightness cannot be seen. Cells are listed row by row,
  // the same order as in the overload for expected lines, so the two strings can be compared
  // directly.
  std::string out;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (t.at(r, c) != ' ' && t.bright(r, c)) out += cellName(r, c);
  return out;
}

// The printed cells that are neither grey on black nor bright white.
std::string otherColourCells(const PtyTerminal& t) {
  std::string out;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (t.at(r, c) != ' ' && !t.bright(r, c) && !t.grey(r, c)) out += cellName(r, c);
  return out;
}

// The printed cells of `lines` that should be bright.
std::string brightCells(const std::vector<Line>& lines) {
  // Marking a grid first makes the result independent of the order of the table. For the start
  // screen it gives "(23,22)".
  std::vector<std::string> marks(25, std::string(80, ' '));
  for (const Line& l : lines)
    for (size_t i = 0; i < l.text.size(); ++i)
      if (l.bright && l.text[i] != ' ')
        marks[static_cast<size_t>(l.row - 1)][static_cast<size_t>(l.column - 1) + i] = '^';
  std::string out;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (marks[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] == '^') out += cellName(r, c);
  return out;
}

std::vector<PtyTerminal::Text> textsOf(const std::vector<Line>& lines) {
  std::vector<PtyTerminal::Text> out;
  for (const Line& l : lines) out.push_back({l.row, l.column, l.text});
  return out;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct StartCase {
  std::string name;
  std::string term;
  std::string letters;  // typed at the start screen; when empty, `key` is pressed
  Key key = Key::Enter;
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages instead
// of raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartScreen : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartScreen, ShowsTheBannerAndAnyKeyButCEndsOnTheTerminatedScreen) {
  const StartCase& c = GetParam();
  TempDir dir;
  PtyTerminal t(dir.path(), {.term = c.term});
  ASSERT_TRUE(t.waitForScreen(textsOf(kStartScreen)));
  EXPECT_TRUE(showsExactly(t, kStartScreen));
  EXPECT_EQ(brightCells(t), brightCells(kStartScreen)) << t.dump();
  EXPECT_EQ(otherColourCells(t), "") << "the rest is grey on black";
  EXPECT_TRUE(t.altScreen());
  EXPECT_EQ(t.upKeyReport(), "\x1bOA") << "the keypad transmit mode is on while the program runs";

  if (c.letters.empty()) {
    t.press(c.key);
  } else {
    t.type(c.letters);
  }
  // The exit code and the screen handed back are final only after the program has ended.
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  // The terminal is handed back in its normal modes, and the terminated
  // screen's text stays readable on its main screen.
  EXPECT_TRUE(showsExactly(t, kTerminatedScreen));
  EXPECT_FALSE(t.altScreen());
  EXPECT_TRUE(t.cursorVisible());
  EXPECT_EQ(t.upKeyReport(), "\x1b[A") << "the keypad transmit mode is off again";
}

// The cases cover terminals with 256 and with 8 colours. F1 and the arrows arrive as several bytes
// beginning with Escape, so they are tried alongside the single-byte keys.
INSTANTIATE_TEST_SUITE_P(Keys, StartScreen,
                         ::testing::Values(StartCase{"x_xterm256", "xterm-256color", "x"},
                                           StartCase{"x_xterm8colours", "xterm", "x"},
                                           StartCase{"F1_xterm256", "xterm-256color", "", Key::F1},
                                           StartCase{"F1_xterm8colours", "xterm", "", Key::F1},
                                           StartCase{"Left_xterm256", "xterm-256color", "", Key::Left},
                                           StartCase{"Up_xterm8colours", "xterm", "", Key::Up},
                                           StartCase{"Escape_xterm256", "xterm-256color", "", Key::Escape},
                                           StartCase{"Enter_xterm256", "xterm-256color", "", Key::Enter}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

const std::vector<Line> kEntryScreen = {
    {3, 14, "Drive:\\path\\ of PAF Data Files : "},
    {5, 14, "Drive\\Path\\ of input Text File : "},
    {7, 14, "Name.ext of input Text File    : "},
};

TEST(StartScreenContinue, CAndSmallCLeadToTheEntryScreen) {
  // Each key gets a new directory and a new program, because the first one has already left the
  // banner.
  for (std::string key : {"C", "c"}) {
    SCOPED_TRACE("key " + key);
    TempDir dir;
    PtyTerminal t(dir.path());
    ASSERT_TRUE(t.waitForScreen(textsOf(kStartScreen)));
    t.type(key);
    // The cursor is part of the wait: the first prompt starts at column 14 and is 33 characters
    // long, so input begins at 47.
    ASSERT_TRUE(t.waitForScreen(textsOf(kEntryScreen), {{3, 47}}));
    EXPECT_TRUE(showsExactly(t, kEntryScreen));
    EXPECT_EQ(brightCells(t), "");
    EXPECT_EQ(otherColourCells(t), "");
  }
}

}  // namespace
