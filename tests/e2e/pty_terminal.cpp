/*
 * Runs a program under test, on a pseudo-terminal drawn by a libvterm emulator or on plain pipes,
 * and compares what it shows with what a test expects. Typed bytes go to the pty's master side;
 * output comes back through pump() or waitUntilShown() into feed(), which updates the emulated
 * screen. No thread reads in the background, so the screen moves on only while a wait is running.
 * The waits share eof_, set once the pty is closed, and exitCode_, set once the process is reaped.
 * Screen and its helpers build on this by comparing whole 25 by 80 screens, text first and colours
 * after.
 */
#include "pty_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "console/key.h"

#ifndef TEXTLOOM_BINARY
#error "TEXTLOOM_BINARY must name the built program"
#endif

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll() takes a negative time-out as "wait for ever". A deadline 30 ms in
// the past thus gives 0, and poll() returns at once.
std::chrono::milliseconds remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// The clean environment the program runs in.
std::vector<std::string> environmentFor(const std::string& term, const std::filesystem::path& home,
                                        bool utf8 = false) {
  return {"TERM=" + term, "PATH=/usr/bin:/bin", "HOME=" + home.string(), utf8 ? "LANG=C.UTF-8" : "LANG=C"};
}

// In the child: replace the process by the program. Only async-signal-safe
// calls from here on.
// `argv` holds the program's arguments and ends with nullptr; its first
// entry is set to the program.
[[noreturn]] void execProgram(const std::filesystem::path& dir, char* const* env,
                              const char* program = TEXTLOOM_BINARY, char** argv = nullptr) {
  // _exit() rather than exit(): the child is a copy of the test process and must not run its exit
  // handlers or flush its copied buffers. Code 126 tells a failed chdir from 127, a failed exec.
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  // Without arguments the program gets an argv of its own name only; the second nullptr ends the
  // list as execve() requires.
  char* alone[] = {nullptr, nullptr};
  if (!argv) argv = alone;
  argv[0] = const_cast<char*>(program);
  ::execve(program, argv, env);
  ::_exit(127);
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and must
// not be changed or grown while it is in use. The closing nullptr is the end mark that execve()
// looks for in both argv and the environment.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// write() may take only part of the bytes, so the rest is offered again until none is left. An
// interrupted call is repeated; any other error drops the remainder silently, and a test then
// notices through its next wait.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

// The emulator's callbacks, with access to the terminal's mode flags.
struct EmulatorCallbacks {
  // libvterm calls this while feed() hands it output, so both flags are as current as the screen.
  // Returning 1 reports the property as handled.
  static int termProp(VTermProp prop, VTermValue* value, void* user) {
    auto* t = static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) t->altScreen_ = value->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = value->boolean;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
  }
  // Replies of the terminal (to status queries) go back to the program, as a
  // real terminal's do; while a key report is probed they are kept instead.
  static void output(const char* s, size_t len, void* user) {
    // `user` is the PtyTerminal given when the callback was set. After end of output nothing is
    // sent back, since no program is left on the other side to read it.
    auto* t = static_cast<PtyTerminal*>(user);
    if (t->capturing_) {
      t->captured_.append(s, len);
    } else if (t->master_ >= 0 && !t->eof_) {
      writeAll(t->master_, std::string_view(s, len));
    }
  }
};

namespace {
// The entries are matched by position, so their order must follow libvterm's struct. The emulator
// keeps the pointer to this table, which is why it has static storage.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                      // damage
    nullptr,                      // moverect
    nullptr,                      // movecursor
    EmulatorCallbacks::termProp,  // settermprop
    EmulatorCallbacks::bell,      // bell
    nullptr,                      // resize
    nullptr,                      // sb_pushline
    nullptr,                      // sb_popline
};
}  // namespace

// rows_ and columns_ are read from options_, not from the parameter, which has been moved from by
// then; this relies on options_ being declared before them in the class.
PtyTerminal::PtyTerminal(const std::filesystem::path& workingDir, TerminalOptions options)
    : options_(std::move(options)), rows_(options_.rows), columns_(options_.columns) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, options_.utf8 ? 1 : 0);
  vterm_output_set_callback(vt_, EmulatorCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm does not act on a program's switch to the alternate screen, and
  // altScreen() and the saved main screen would not follow it.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is built before the fork, because allocating memory between fork
  // and exec is not async-signal-safe. `env` must stay alive beside `envp`, which points into it.
  std::vector<std::string> env = environmentFor(options_.term, workingDir, options_.utf8);
  env.insert(env.end(), options_.environment.begin(), options_.environment.end());
  std::vector<char*> envp = pointersTo(env);
  const char* program = options_.program.empty() ? TEXTLOOM_BINARY : options_.program.c_str();
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(columns_);
  // forkpty() gives the child the pty as its standard input, output and error and as its
  // controlling terminal, already at the wanted size, so the program's first size query gets the
  // right answer.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return;
  }
  if (pid_ == 0) execProgram(workingDir, envp.data(), program);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  // A pidfd becomes readable when the process ends, which lets waitForExit() sleep in poll() with
  // a time limit; waitpid() has none.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

PtyTerminal::~PtyTerminal() {
  kill();
  if (pidfd_ >= 0) ::close(pidfd_);
  if (master_ >= 0) ::close(master_);
  if (vt_) vterm_free(vt_);
}

void PtyTerminal::kill() {
  // Once exitCode_ is set the process has been reaped and its number may belong to another
  // process, so no signal may be sent to it any more.
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    // Blocking is acceptable here because SIGKILL cannot be caught or ignored.
    reap(true);
  }
}

// Returns whether the exit code is known, and can be called again after it is: the stored code
// then answers without a second waitpid(), which would fail. With `block` false it only looks and
// returns at once.
bool PtyTerminal::reap(bool block) {
  if (pid_ <= 0 || exitCode_) return exitCode_.has_value();
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return false;
  // A signal is folded into the code as shells do it: an exit with 3 gives 3, an end by SIGKILL
  // (9) gives 128 + 9 = 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

void PtyTerminal::signal(int sig) {
  if (pid_ > 0 && !exitCode_) ::kill(pid_, sig);
}

void PtyTerminal::type(std::string_view bytes) {
  if (master_ >= 0) writeAll(master_, bytes);
}

// The flush makes libvterm deliver changes it may still hold back, so that the screen is up to
// date when a predicate reads it.
void PtyTerminal::feed(const char* bytes, size_t n) {
  vterm_input_write(vt_, bytes, n);
  vterm_screen_flush_damage(screen_);
}

// Waits up to `limit` for the first output only and then takes what is already there. It can
// return early, with or without new output, so callers loop against their own deadline.
void PtyTerminal::pump(std::chrono::milliseconds limit) {
  if (eof_ || master_ < 0) return;
  struct pollfd fds {
    master_, POLLIN, 0
  };
  int ready = ::poll(&fds, 1, static_cast<int>(limit.count()));
  if (ready <= 0) return;
  char buf[4096];
  // Take everything that is there now, then let the caller look.
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<size_t>(n));
      struct pollfd more {
        master_, POLLIN, 0
      };
      // The master side is read in blocking mode, so another read is made only when a poll without
      // waiting reports data; otherwise the loop would hang on a program that has gone quiet.
      if (::poll(&more, 1, 0) > 0 && (more.revents & POLLIN)) continue;
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    // EIO: every holder of the pty's other side has closed it.
    eof_ = true;
    return;
  }
}

::testing::AssertionResult PtyTerminal::waitUntil(const std::string& what, const std::function<bool()>& pred,
                                                  std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    // Asked before the time and end checks, so that text drawn by the last pump() still counts,
    // even if the program ended or the deadline passed with it. It is asked once per batch of
    // output; a state overwritten within a batch is missed, which is what waitUntilShown() is for.
    if (pred()) return ::testing::AssertionSuccess();
    if (eof_ || Clock::now() >= deadline) break;
    pump(remaining(deadline));
  }
  bool ended = eof_;
  auto failure = ::testing::AssertionFailure();
  // The dump is taken before kill(), so it shows the program as the wait left it, without the exit
  // code 137 that the kill would add.
  failure << "waited in vain for " << what << (ended ? " (the program has ended)" : "") << "\n" << dump();
  if (!ended) kill();
  return failure;
}

::testing::AssertionResult PtyTerminal::waitForText(int row, int column, std::string_view text,
                                                    std::chrono::milliseconds limit) {
  std::string wanted(text);
  std::ostringstream what;
  what << "\"" << wanted << "\" at (" << row << ", " << column << ")";
  return waitUntil(
      what.str(), [&] { return this->text(row, column, static_cast<int>(wanted.size())) == wanted; }, limit);
}

::testing::AssertionResult PtyTerminal::waitForScreen(const std::vector<Text>& texts,
                                                      std::optional<Cursor> cursor,
                                                      std::chrono::milliseconds limit) {
  std::ostringstream what;
  for (const Text& t : texts) what << "\"" << t.text << "\" at (" << t.row << ", " << t.column << "), ";
  if (cursor) what << "the cursor at (" << cursor->row << ", " << cursor->column << ")";
  // The texts and the cursor are checked together against one state of the screen; texts that
  // appeared one after the other but never together do not pass.
  return waitUntil(
      what.str(),
      [&] {
        for (const Text& t : texts)
          if (text(t.row, t.column, static_cast<int>(t.text.size())) != t.text) return false;
        if (!cursor) return true;
        Cursor at = this->cursor();
        return at.row == cursor->row && at.column == cursor->column;
      },
      limit);
}

::testing::AssertionResult PtyTerminal::waitForExit(std::chrono::milliseconds limit) {
  // Output is drained to its end before the process is waited for. A program whose pty buffer is
  // full blocks in its write and could not end otherwise.
  auto deadline = Clock::now() + limit;
  // Draw everything the program wrote before it ended.
  while (!eof_ && Clock::now() < deadline) pump(remaining(deadline));
  // If another process still holds the pty open, the loop above uses up the whole time, yet reap()
  // is still asked once here, so a program that has ended counts as ended.
  while (!reap(false) && Clock::now() < deadline) {
    struct pollfd fds {
      pidfd_, POLLIN, 0
    };
    ::poll(&fds, 1, static_cast<int>(remaining(deadline).count()));
  }
  if (exitCode_) return ::testing::AssertionSuccess();
  kill();
  return ::testing::AssertionFailure() << "the program did not end\n" << dump();
}

char32_t PtyTerminal::character(int row, int column) const {
  VTermScreenCell cell;
  // Positions off the screen read as blanks, so text() and characters() may run past the right
  // edge and still return n cells.
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return U' ';
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // A cell never written to holds 0 and counts as a space. Only the first code point is taken, so
  // combining marks in the cell are left out.
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

char PtyTerminal::at(int row, int column) const {
  char32_t ch = character(row, column);
  // One byte per cell keeps columns and string offsets in step. A result of '?' can therefore also
  // be a real question mark; character() tells them apart.
  return ch < 128 ? static_cast<char>(ch) : '?';
}

std::string PtyTerminal::characters(int row, int column, int n) const {
  std::string out;
  for (int c = column; c < column + n; ++c) out += console::utf8Of(character(row, c));
  return out;
}

std::string PtyTerminal::text(int row, int column, int n) const {
  std::string out;
  for (int c = column; c < column + n; ++c) out += at(row, c);
  return out;
}

std::string PtyTerminal::row(int r) const { return text(r, 1, columns_); }

// The position must lie on the screen, as there is no range check here. Bold is enough by itself;
// otherwise the foreground has to be palette entry 15, given as an index or as the same RGB value.
bool PtyTerminal::bright(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  if (cell.attrs.bold) return true;
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return false;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx == 15;
  VTermColor white;
  // For a colour given as RGB, entry 15 of the emulator's palette is converted to RGB as well, so
  // that like is compared with like.
  vterm_state_get_palette_color(vterm_obtain_state(vt_), 15, &white);
  vterm_state_convert_color_to_rgb(vterm_obtain_state(vt_), &white);
  return cell.fg.rgb.red == white.rgb.red && cell.fg.rgb.green == white.rgb.green &&
         cell.fg.rgb.blue == white.rgb.blue;
}

bool PtyTerminal::grey(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // Reverse video swaps the two colours on display, so such a cell is not grey on black whatever
  // its stored colours say. A colour set as RGB is not taken as grey either.
  if (cell.attrs.bold || cell.attrs.reverse) return false;
  bool fg =
      VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || (VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == 7);
  bool bg =
      VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0);
  return fg && bg;
}

PtyTerminal::Cursor PtyTerminal::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm counts from 0, this class from 1: the top left corner is (1, 1).
  return {pos.row + 1, pos.col + 1};
}

std::string PtyTerminal::upKeyReport() {
  // While capturing_ is on, the output callback stores the emulator's key report instead of
  // writing it to the pty, so the program never receives this key press.
  captured_.clear();
  capturing_ = true;
  vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
  capturing_ = false;
  return captured_;
}

void PtyTerminal::resize(int rows, int columns) {
  // character() and dump() use these as their bounds, so they have to change together with the
  // emulator's size.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

std::string PtyTerminal::dump() const {
  std::ostringstream out;
  Cursor at = cursor();
  out << "TERM=" << options_.term << ", " << rows_ << " x " << columns_ << ", cursor at (" << at.row << ", "
      << at.column << ")" << (altScreen_ ? ", alternate screen" : "")
      << (exitCode_ ? ", exit code " + std::to_string(*exitCode_) : std::string()) << "\n";
  out << "    +" << std::string(static_cast<size_t>(columns_), '-') << "+  (^ = bright)\n";
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "%3d |", r);
    out << label << row(r) << "|\n";
    std::string marks;
    // Bright blanks are left unmarked, as nothing would show there. The marks are indented by five
    // characters, the width of the "%3d |" label, so that each stands under its cell.
    for (int c = 1; c <= columns_; ++c) marks += bright(r, c) && this->at(r, c) != ' ' ? '^' : ' ';
    if (marks.find('^') != std::string::npos) {
      marks.erase(marks.find_last_not_of(' ') + 1);
      out << "     " << marks << "\n";
    }
  }
  return out.str();
}

PipeRun runWithoutTerminal(const std::filesystem::path& workingDir, const std::vector<std::string>& args,
                           const std::string& program, const std::vector<std::string>& environment,
                           std::chrono::milliseconds limit) {
  PipeRun run;
  // The empty first word keeps a place in argv for the program's name, which execProgram() fills
  // in.
  std::vector<std::string> words = {""};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = pointersTo(words);
  const char* binary = program.empty() ? TEXTLOOM_BINARY : program.c_str();
  int in[2], out[2], err[2];
  // With O_CLOEXEC the child's extra pipe ends vanish at exec, while the copies made by dup2()
  // stay open. If the program kept the write end of its own standard input, it would never see the
  // end of that input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  std::vector<std::string> env = environmentFor("xterm-256color", workingDir);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp = pointersTo(env);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal to fall back on
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    execProgram(workingDir, envp.data(), binary, argv.data());
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::close(in[1]);  // standard input is at its end at once
  // Collect both outputs until the program closes them.
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  auto deadline = Clock::now() + limit;
  while (open > 0 && Clock::now() < deadline) {
    // Both pipes are watched together: reading one to its end first could deadlock with a program
    // that blocks on the other one when it is full.
    if (::poll(fds, 2, static_cast<int>(remaining(deadline).count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A finished pipe has fd -1, which poll() ignores. POLLHUP without POLLIN is let through so
      // that the read returns 0 and the pipe is counted as closed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[1024];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (open > 0) {
    ADD_FAILURE() << "the program did not end without a terminal";
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The same folding as in reap(), with the signal also kept by itself, so that a test can tell an
  // exit code of 137 from an end by signal 9.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.endedBySignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  return run;
}

}  // namespace e2e

namespace e2e {

::testing::AssertionResult PtyTerminal::waitUntilShown(const std::string& what,
                                                       const std::function<bool()>& pred,
                                                       std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  if (pred()) return ::testing::AssertionSuccess();
  char buf[4096];
  while (!eof_ && master_ >= 0 && Clock::now() < deadline) {
    struct pollfd fds {
      master_, POLLIN, 0
    };
    if (::poll(&fds, 1, static_cast<int>(remaining(deadline).count())) <= 0) continue;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;  // as in pump(): the program's side is closed
      break;
    }
    auto got = static_cast<size_t>(n);
    // After a match the rest of the batch is drawn in one go, because these bytes are already out
    // of the pty and would be lost. With 10 bytes read and a match after the fourth (i = 3), the
    // remaining 6 are fed at once.
    for (size_t i = 0; i < got; ++i) {
      feed(buf + i, 1);
      if (pred()) {
        feed(buf + i + 1, got - i - 1);
        return ::testing::AssertionSuccess();
      }
    }
  }
  bool ended = eof_;
  auto failure = ::testing::AssertionFailure();
  failure << "waited in vain to be shown " << what << (ended ? " (the program has ended)" : "") << "\n"
          << dump();
  if (!ended) kill();
  return failure;
}

Screen& Screen::text(int row, int column, std::string text, bool bright) {
  pieces_.push_back({row, column, std::move(text), bright});
  return *this;
}

Screen& Screen::then(std::string text, bool bright) {
  // There must already be a piece, since back() on an empty list is undefined. After a piece of 10
  // characters at column 15 the next one starts at column 25.
  const Piece& last = pieces_.back();
  return this->text(last.row, last.column + static_cast<int>(last.text.size()), std::move(text), bright);
}

std::vector<std::string> Screen::rows() const {
  // Where pieces overlap, the later one wins. A piece running past column 80 makes its row longer
  // than 80, and that row can then not match an 80-column terminal.
  std::vector<std::string> out(25, std::string(80, ' '));
  for (const Piece& p : pieces_)
    out[static_cast<size_t>(p.row - 1)].replace(static_cast<size_t>(p.column - 1), p.text.size(), p.text);
  return out;
}

namespace {

bool rowsAre(const PtyTerminal& t, const std::vector<std::string>& rows) {
  for (int r = 1; r <= 25; ++r)
    if (t.row(r) != rows[static_cast<size_t>(r - 1)]) return false;
  return true;
}

}  // namespace

::testing::AssertionResult showsScreen(const PtyTerminal& t, const Screen& expected) {
  std::vector<std::string> rows = expected.rows();
  for (int r = 1; r <= 25; ++r)
    if (t.row(r) != rows[static_cast<size_t>(r - 1)])
      return ::testing::AssertionFailure() << "row " << r << " reads \"" << t.row(r) << "\"\n"
                                           << "expected \"" << rows[static_cast<size_t>(r - 1)] << "\"\n"
                                           << t.dump();
  // Colours are looked at only when all the text is right, and the wrong cells are collected so
  // that one failure lists them together. Blanks are skipped, having no visible foreground.
  std::ostringstream wrong;
  for (const Screen::Piece& p : expected.pieces())
    for (size_t i = 0; i < p.text.size(); ++i) {
      int column = p.column + static_cast<int>(i);
      if (p.text[i] == ' ') continue;
      if (p.bright ? !t.bright(p.row, column) : !t.grey(p.row, column))
        wrong << " (" << p.row << "," << column << ")";
    }
  if (!wrong.str().empty())
    return ::testing::AssertionFailure()
           << "cells not in their colour (bright or grey as expected):" << wrong.str() << "\n"
           << t.dump();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult waitForExactScreen(PtyTerminal& t, const Screen& expected,
                                              std::optional<PtyTerminal::Cursor> cursor,
                                              std::chrono::milliseconds limit) {
  std::vector<std::string> rows = expected.rows();
  std::ostringstream what;
  what << "the screen";
  for (const Screen::Piece& p : expected.pieces())
    what << " \"" << p.text << "\" at (" << p.row << ", " << p.column << "),";
  what << " blank elsewhere";
  if (cursor) what << ", the cursor at (" << cursor->row << ", " << cursor->column << ")";
  // Only text and cursor are waited for. The colours are checked once afterwards, so a wrong
  // colour fails at once with its cells listed instead of running into the time-out.
  auto shown = t.waitUntil(
      what.str(),
      [&] {
        if (!rowsAre(t, rows)) return false;
        if (!cursor) return true;
        PtyTerminal::Cursor at = t.cursor();
        return at.row == cursor->row && at.column == cursor->column;
      },
      limit);
  if (!shown) return shown;
  return showsScreen(t, expected);
}

// Judged by characters alone, on the terminal's current size; a character beyond ASCII reads as
// '?' and so makes its row count as not blank.
bool screenBlank(const PtyTerminal& t) {
  for (int r = 1; r <= t.rows(); ++r)
    if (t.row(r).find_first_not_of(' ') != std::string::npos) return false;
  return true;
}

// The program is in a read of its standard input (file descriptor 0), as
// /proc/<pid>/syscall shows a blocked system call: its number, then its
// arguments.
bool PtyTerminal::blockedReadingTerminal() const {
  // For a process that is not blocked the file says "running", and if it cannot be read the
  // strings stay empty; neither matches, so the answer is false in both cases. The number is
  // decimal and the arguments hexadecimal, hence the comparison with "0x0" and "0x1".
  std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
  std::string number, first, second;
  in >> number >> first >> second;
  // Either a read of the terminal, or the timed wait for it to become
  // readable (a poll of one descriptor) between which the key wait wakes.
  return (number == std::to_string(SYS_read) && first == "0x0") ||
         (number == std::to_string(SYS_poll) && second == "0x1");
}

// Typed bytes that the program has not read yet, asked on the terminal's
// own side, whose poll also takes in bytes still on their way from the
// writing side. The side is opened only for the question, so that it never
// holds the terminal open.
bool PtyTerminal::inputPending() const {
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) return false;
  // O_NOCTTY keeps the test process from taking this pty as its own controlling terminal.
  // O_CLOEXEC keeps the descriptor out of programs started later.
  int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct pollfd in {
    fd, POLLIN, 0
  };
  bool pending = ::poll(&in, 1, 0) > 0 && (in.revents & POLLIN);
  ::close(fd);
  return pending;
}

::testing::AssertionResult PtyTerminal::waitUntilWaitingForKey(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    // Pending input first: a key typed last is either still there or being
    // handled, and the program is then not blocked in the read that waits
    // for the next one.
    if (!inputPending() && blockedReadingTerminal()) {
      // Nothing more comes until a key is typed: draw what is there.
      struct pollfd more {
        master_, POLLIN, 0
      };
      while (!eof_ && ::poll(&more, 1, 0) > 0) pump(std::chrono::milliseconds(0));
      return ::testing::AssertionSuccess();
    }
    // reap() is asked as well as eof_, because the program may have ended while another process
    // keeps the pty open.
    if (eof_ || reap(false) || Clock::now() >= deadline) break;
    // Going to sleep in a read produces no output that could wake pump(), so it waits 1 ms at most
    // before the state is asked again.
    pump(std::min(remaining(deadline), std::chrono::milliseconds(1)));
  }
  // Settled before kill(), which sets exitCode_ and would make a program that is still running
  // look as if it had ended by itself.
  bool ended = eof_ || exitCode_.has_value();
  auto failure = ::testing::AssertionFailure();
  failure << "waited in vain for the program to wait for a key" << (ended ? " (the program has ended)" : "")
          << "\n"
          << dump();
  if (!ended) kill();
  return failure;
}

}  // namespace e2e
