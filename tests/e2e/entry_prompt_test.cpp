// The database prompt of the real program in a terminal: line editing with
// the terminal's own keys, the longest line, a window resized in the middle
// of the input, a directory that does not exist, and a run without terminal.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/temp_dir.h"

namespace {

using e2e::Key;
using e2e::PtyTerminal;
using testing_support::TempDir;

const std::string kDatabasePrompt = "Drive:\\path\\ of PAF Data Files : ";
const std::string kReenterOrQuit = "<R>e-enter or <Q>uit ?";
constexpr int kFieldRow = 3;
constexpr int kFieldColumn = 47;
// The input field runs to column 79; the cursor may stand in column 80.
constexpr int kFieldWidth = 33;

// Starts the program and continues to the entry screen.
::testing::AssertionResult reachEntryScreen(PtyTerminal& t) {
  auto shown = t.waitForText(23, 15, "Press <C>ontinue");
  if (!shown) return shown;
  t.type("c");
  return t.waitForScreen({{kFieldRow, 14, kDatabasePrompt}, {7, 14, "Name.ext of input Text File    : "}},
                         {{kFieldRow, kFieldColumn}});
}

// The field shows `text` (blank after it) and the cursor stands at `column`.
::testing::AssertionResult waitForField(PtyTerminal& t, const std::string& text, int column) {
  std::string shown = text + std::string(static_cast<size_t>(kFieldWidth) - text.size(), ' ');
  return t.waitForScreen({{kFieldRow, kFieldColumn, shown}}, {{kFieldRow, column}});
}

bool allBright(const PtyTerminal& t, int row, int column, int n) {
  for (int c = column; c < column + n; ++c)
    if (!t.bright(row, c)) return false;
  return true;
}

bool noneBright(const PtyTerminal& t, int row, int column, int n) {
  for (int c = column; c < column + n; ++c)
    if (t.bright(row, c)) return false;
  return true;
}

struct EditStep {
  std::string name;
  std::vector<Key> keys;  // pressed first
  std::string letters;    // then typed
  std::string field;      // what the field shows afterwards
  int cursorColumn;
};

class LineEditing : public ::testing::TestWithParam<std::string> {};

// Each key is sent as the terminfo entry of the terminal type says: the
// cursor keys in application mode under xterm, as console codes under linux.
TEST_P(LineEditing, EditingKeysChangeTheLineThatIsUsed) {
  TempDir dir;
  PtyTerminal t(dir.path(), {.term = GetParam()});
  ASSERT_TRUE(reachEntryScreen(t));
  const std::vector<EditStep> steps = {
      {"typing", {}, "helo", "helo", 51},
      {"left", {Key::Left}, "", "helo", 50},
      {"insert before the cursor", {}, "l", "hello", 51},
      {"end", {Key::End}, "", "hello", 52},
      {"backspace at the end", {Key::Backspace}, "", "hell", 51},
      {"home", {Key::Home}, "", "hell", 47},
      {"delete at the start", {Key::Delete}, "", "ell", 47},
      {"insert at the start", {}, "H", "Hell", 48},
      {"backspace at the start does nothing", {Key::Home, Key::Backspace}, "", "Hell", 47},
      {"right", {Key::Right, Key::Right}, "", "Hell", 49},
      {"backspace in the middle", {Key::Backspace}, "", "Hll", 48},
      {"end and type", {Key::End}, "o", "Hllo", 51},
      {"delete at the end does nothing", {Key::Delete}, "", "Hllo", 51},
  };
  for (const EditStep& step : steps) {
    for (Key key : step.keys) t.press(key);
    t.type(step.letters);
    ASSERT_TRUE(waitForField(t, step.field, step.cursorColumn)) << step.name;
    EXPECT_TRUE(allBright(t, kFieldRow, kFieldColumn, static_cast<int>(step.field.size()))) << step.name;
  }
  // The edited line is the directory the program looks in.
  t.press(Key::Enter);
  ASSERT_TRUE(t.waitForScreen(
      {{kFieldRow, kFieldColumn, "Hllo\\"}, {10, 25, "Path Hllo\\ not found"}, {12, 26, kReenterOrQuit}}));
}

INSTANTIATE_TEST_SUITE_P(Terms, LineEditing, ::testing::Values("xterm-256color", "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A line whose every window of the field width is different: the block of
// ten it lies in (a letter) and its place in the block (a digit).
std::string distinctLine(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += (i % 2 == 0) ? static_cast<char>('a' + (i / 10) % 26) : static_cast<char>('0' + i % 10);
  return out;
}

TEST(LongestLine, TakesTheFirst255CharactersAndStaysInItsRow) {
  TempDir dir;
  PtyTerminal t(dir.path());
  ASSERT_TRUE(reachEntryScreen(t));
  const std::string typed = distinctLine(300);
  t.type(typed);  // all at once, as a paste would
  // The end of what was taken shows, the cursor in the last column.
  const std::string kept = typed.substr(0, 255);
  ASSERT_TRUE(waitForField(t, kept.substr(kept.size() - kFieldWidth), 80));
  EXPECT_EQ(t.row(kFieldRow),
            std::string(13, ' ') + kDatabasePrompt + kept.substr(kept.size() - kFieldWidth) + " ");
  EXPECT_EQ(t.row(4), std::string(80, ' ')) << t.dump();

  t.press(Key::Home);
  ASSERT_TRUE(waitForField(t, kept.substr(0, kFieldWidth), kFieldColumn));
  t.press(Key::End);
  ASSERT_TRUE(waitForField(t, kept.substr(kept.size() - kFieldWidth), 80));
  // A further character is refused at the limit, wherever the cursor is.
  t.press(Key::Home);
  t.type("#");
  t.press(Key::End);
  ASSERT_TRUE(waitForField(t, kept.substr(kept.size() - kFieldWidth), 80));
  t.press(Key::Home);
  ASSERT_TRUE(waitForField(t, kept.substr(0, kFieldWidth), kFieldColumn));
  EXPECT_EQ(t.row(4), std::string(80, ' ')) << t.dump();
}

TEST(WindowResize, TooSmallWindowShowsANoticeAndTheScreenComesBackWithTheTypedText) {
  TempDir dir;
  PtyTerminal t(dir.path());
  ASSERT_TRUE(reachEntryScreen(t));
  t.type("abc");
  ASSERT_TRUE(waitForField(t, "abc", 50));

  t.resize(20, 60);
  ASSERT_TRUE(t.waitUntil("a notice in place of the entry screen", [&] {
    bool anyText = false;
    for (int r = 1; r <= t.rows(); ++r) {
      if (t.row(r).find("Drive:") != std::string::npos) return false;
      anyText = anyText || t.row(r).find_first_not_of(' ') != std::string::npos;
    }
    return anyText;
  }));

  t.resize(25, 80);
  ASSERT_TRUE(t.waitForScreen({{kFieldRow, 14, kDatabasePrompt},
                               {5, 14, "Drive\\Path\\ of input Text File : "},
                               {7, 14, "Name.ext of input Text File    : "},
                               {kFieldRow, kFieldColumn, "abc "}},
                              {{kFieldRow, 50}}));
  EXPECT_TRUE(noneBright(t, kFieldRow, 14, 33));
  EXPECT_TRUE(allBright(t, kFieldRow, kFieldColumn, 3));
  for (int r : {1, 2, 4, 6, 8, 9, 10, 25}) EXPECT_EQ(t.row(r), std::string(80, ' ')) << "row " << r;

  // The line goes on where it was.
  t.type("d");
  t.press(Key::Enter);
  ASSERT_TRUE(t.waitForScreen({{10, 25, "Path abcd\\ not found"}, {12, 26, kReenterOrQuit}}));
}

TEST(MissingDatabase, PathNotFoundThenReenterAndQuit) {
  TempDir dir;
  PtyTerminal t(dir.path());
  ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
  // Typed ahead: the start key and the whole directory line at once.
  t.type("cnope\r");
  ASSERT_TRUE(t.waitForScreen(
      {{kFieldRow, kFieldColumn, "nope\\"}, {10, 25, "Path nope\\ not found"}, {12, 26, kReenterOrQuit}},
      {{12, 48}}));
  EXPECT_EQ(t.bells(), 1);
  EXPECT_TRUE(allBright(t, 10, 25, 4)) << "\"Path\" in the bright white of the input\n" << t.dump();
  EXPECT_TRUE(allBright(t, 10, 30, 5)) << "the directory";
  EXPECT_TRUE(noneBright(t, 10, 35, 10)) << "\" not found\"";
  EXPECT_TRUE(t.bright(12, 27) && t.bright(12, 41)) << "R and Q";
  EXPECT_TRUE(noneBright(t, 12, 28, 13) && noneBright(t, 12, 42, 6));

  // R: the message, the prompt and the field are blanked for a new line.
  t.type("r");
  ASSERT_TRUE(t.waitForScreen({{10, 20, std::string(40, ' ')},
                               {12, 26, std::string(30, ' ')},
                               {kFieldRow, kFieldColumn, std::string(20, ' ')}},
                              {{kFieldRow, kFieldColumn}}));
  // Enter alone: the current directory, which holds no database.
  t.press(Key::Enter);
  ASSERT_TRUE(t.waitForScreen({{kFieldRow, kFieldColumn, "default"},
                               {10, 22, "PAF DATA not found at " + std::string(20, ' ')},
                               {12, 26, kReenterOrQuit}},
                              {{12, 48}}));
  EXPECT_EQ(t.bells(), 2);

  t.type("Q");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  EXPECT_EQ(t.row(2).substr(33, 14), "* TERMINATED *") << t.dump();
  EXPECT_EQ(t.row(6).substr(26, 26), "files into your PAF notes.");
}

TEST(NoTerminal, OneLineOnStandardErrorAndAFailingExit) {
  TempDir dir;
  e2e::PipeRun run = e2e::runWithoutTerminal(dir.path());
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: \"" << run.err << "\"";
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing is created";
}

}  // namespace
