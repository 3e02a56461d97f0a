#pragma once
// The real textloom binary in a real pseudo-terminal, with a terminal
// emulator (libvterm) drawing its output: tests send keys as a terminal sends
// them and read the emulated screen back, cell by cell.
//
// Every wait is on what the screen shows, with a time-out; a wait that times
// out fails with the screen printed, and a program still running when the
// terminal goes away is killed.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using namespace std::chrono_literals;

// Keys that send an escape sequence or a control code. The sequences come
// from the terminfo entry of the terminal type (kbs, kcub1, kf1, ...).
enum class Key { Enter, Escape, Backspace, Left, Right, Up, Down, Home, End, Delete, F1 };

// What the terminal sends for a key under this terminal type; fails the test
// (and returns "") when the terminal type does not define the key.
std::string keySequence(const std::string& term, Key key);

struct TerminalOptions {
  std::string term = "xterm-256color";
  int rows = 25;
  int columns = 80;
  std::string program = {};                   // empty: the textloom binary
  std::vector<std::string> environment = {};  // "NAME=value" added to the clean environment
  // A UTF-8 terminal (LANG=C.UTF-8, the emulator reading UTF-8) instead of
  // an ASCII one (LANG=C).
  bool utf8 = false;
};

inline constexpr auto kWaitLimit = 5s;

class PtyTerminal {
 public:
  // Starts the binary in `workingDir` on a new pty of the given size, with
  // only TERM, PATH, HOME (= workingDir), LANG and the options' environment
  // in its environment.
  explicit PtyTerminal(const std::filesystem::path& workingDir, TerminalOptions options = {});
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  const std::string& term() const { return options_.term; }

  // Sends a signal to the program while it runs.
  void signal(int sig);

  // Sends bytes as typed; several keys in one call arrive together.
  void type(std::string_view bytes);
  void press(Key key) { type(keySequence(options_.term, key)); }

  // Waits until pred() holds for the emulated screen.
  ::testing::AssertionResult waitUntil(const std::string& what, const std::function<bool()>& pred,
                                       std::chrono::milliseconds limit = kWaitLimit);
  // Waits until `text` stands at (row, column), 1-based.
  ::testing::AssertionResult waitForText(int row, int column, std::string_view text,
                                         std::chrono::milliseconds limit = kWaitLimit);
  // Waits until every one of the texts stands at its place and, when given,
  // the cursor stands at its place: a whole screen drawn, the program waiting.
  struct Text {
    int row;
    int column;
    std::string text;
  };
  struct Cursor {
    int row;
    int column;
  };
  ::testing::AssertionResult waitForScreen(const std::vector<Text>& texts,
                                           std::optional<Cursor> cursor = std::nullopt,
                                           std::chrono::milliseconds limit = kWaitLimit);
  // Waits for the program to end; fails (killing it) when it does not.
  ::testing::AssertionResult waitForExit(std::chrono::milliseconds limit = kWaitLimit);

  // The emulated screen; rows and columns are 1-based. at() gives "?" for
  // a character beyond ASCII; character() and characters() give it as it is.
  char at(int row, int column) const;
  char32_t character(int row, int column) const;
  std::string characters(int row, int column, int n) const;  // in UTF-8
  std::string text(int row, int column, int n) const;
  std::string row(int row) const;  // the whole row, blanks included
  // Drawn in bright white: bold, or in foreground colour 15.
  bool bright(int row, int column) const;
  // Drawn in grey on black: not bold, foreground colour 7 (or the default
  // of a terminal without colours), background black or the default.
  bool grey(int row, int column) const;
  Cursor cursor() const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Terminal modes as the emulator holds them.
  bool altScreen() const { return altScreen_; }
  bool cursorVisible() const { return cursorVisible_; }
  // What the Up key sends now: "\e[A" in the normal cursor key mode,
  // "\eOA" while the program has the keypad transmit mode on.
  std::string upKeyReport();
  int bells() const { return bells_; }

  // Changes the window size of the pty (the kernel signals SIGWINCH to the
  // program) and of the emulated screen.
  void resize(int rows, int columns);

  // The exit status once the program has ended (waitForExit).
  std::optional<int> exitCode() const { return exitCode_; }

  // The screen as text, with the cursor and the bright cells marked, for
  // failure messages.
  std::string dump() const;

 private:
  // Reads what the program wrote, for up to `limit`; false on time-out.
  void pump(std::chrono::milliseconds limit);
  void feed(const char* bytes, size_t n);
  bool reap(bool block);
  void kill();

  friend struct EmulatorCallbacks;

  TerminalOptions options_;
  pid_t pid_ = -1;
  int master_ = -1;
  int pidfd_ = -1;
  bool eof_ = false;
  std::optional<int> exitCode_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  bool altScreen_ = false;
  bool cursorVisible_ = true;
  int bells_ = 0;
  bool capturing_ = false;
  std::string captured_;

 public:
  // Waits until pred() holds at some moment of the drawing: what the
  // program writes is drawn byte by byte and pred() is asked after each
  // byte, so that a screen shown only for an instant, between two others,
  // is seen too. Once it held, the rest of what was read is drawn as well,
  // so the screen afterwards may already be a later one. Keep pred() cheap.
  ::testing::AssertionResult waitUntilShown(const std::string& what, const std::function<bool()>& pred,
                                            std::chrono::milliseconds limit = kWaitLimit);

  // Waits until the program waits for a key with nothing typed left for it:
  // it is blocked reading its terminal, and the terminal holds no input.
  // Then draws all it wrote before, so that the screen is the one its key
  // wait shows, also when nothing on it changes. (Read from /proc: Linux.)
  ::testing::AssertionResult waitUntilWaitingForKey(std::chrono::milliseconds limit = kWaitLimit);

 private:
  bool blockedReadingTerminal() const;
  bool inputPending() const;
};

// Runs the binary with standard input, output and error on pipes and no
// controlling terminal; returns what it wrote and its exit code.
struct PipeRun {
  std::string out;
  std::string err;
  int exitCode = -1;      // 128 + the signal, for a program that a signal ended
  int endedBySignal = 0;  // the signal that ended the program, or 0
};
// `args` follow the program's name; `program` empty is the textloom binary;
// `environment` ("NAME=value") is added to the clean environment.
PipeRun runWithoutTerminal(const std::filesystem::path& workingDir, const std::vector<std::string>& args = {},
                           const std::string& program = {}, const std::vector<std::string>& environment = {},
                           std::chrono::milliseconds limit = kWaitLimit);

// An expected screen: pieces of text at their places, each bright white or
// grey, and blank everywhere else.
class Screen {
 public:
  struct Piece {
    int row;
    int column;
    std::string text;
    bool bright;
  };
  // A piece at (row, column).
  Screen& text(int row, int column, std::string text, bool bright = false);
  // A piece right after the previous one on its row, as a prompt of
  // several pieces prints them.
  Screen& then(std::string text, bool bright = false);

  const std::vector<Piece>& pieces() const { return pieces_; }
  // The 80 columns of each of the 25 rows.
  std::vector<std::string> rows() const;

 private:
  std::vector<Piece> pieces_;
};

// Waits until every row reads as `expected` (and the cursor stands at
// `cursor`, when given), then checks that every printed cell of each piece
// is bright white or grey on black as the piece says.
::testing::AssertionResult waitForExactScreen(PtyTerminal& t, const Screen& expected,
                                              std::optional<PtyTerminal::Cursor> cursor = std::nullopt,
                                              std::chrono::milliseconds limit = kWaitLimit);
// The same check without waiting.
::testing::AssertionResult showsScreen(const PtyTerminal& t, const Screen& expected);

// Every row blank.
bool screenBlank(const PtyTerminal& t);

}  // namespace e2e
