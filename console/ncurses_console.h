#pragma once
// The terminal console, on ncurses: the 80 x 25 screen is drawn at the top
// left of the terminal. The only file of the system that knows curses.
//
// The screen's text is bytes. Bytes 0 to 127 are ASCII; the characters that
// bytes 128 to 255 stand for are given to the console, which shows each in
// its cell where the terminal's locale can show it, and a "?" where it
// cannot. A character above U+007F typed on the terminal arrives as a key of
// its own (Key::typed).

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/screen_buffer.h"

namespace console {

// There is no terminal to draw on.
class TerminalUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The character that a byte of the screen's text stands for.
using ScreenCharacters = char32_t (*)(uint8_t byte);

class NcursesConsole : public Console {
 public:
  // Takes over the terminal on standard input and output; throws
  // TerminalUnavailable when either is not a terminal, when TERM is unknown,
  // or when its type cannot place the cursor or clear the screen.
  explicit NcursesConsole(ScreenCharacters characterOf);
  ~NcursesConsole() override;
  NcursesConsole(const NcursesConsole&) = delete;
  NcursesConsole& operator=(const NcursesConsole&) = delete;

  void clear() override;
  void moveTo(Position pos) override { screen_.moveTo(pos); }
  Position cursor() const override { return screen_.cursor(); }
  void setColour(Colour colour) override { screen_.setColour(colour); }
  Colour colour() const override { return screen_.colour(); }
  void write(std::string_view text) override;
  void newLine() override { screen_.newLine(); }
  Key nextKey() override;
  void beep() override;

  // Gives the terminal back, leaving the last screen's text visible in it.
  // Safe to call more than once.
  void finish();

 private:
  bool fits() const;
  void redraw();
  void drawCell(Position pos, const Cell& cell);
  void showCursor();

  // What bytes 128 to 255 show: the character, or "?", and the same in the
  // locale's own bytes, for the screen left behind on leaving.
  std::array<wchar_t, 128> shown_{};
  std::array<std::string, 128> shownBytes_;
  ScreenBuffer screen_;
  std::deque<Key> typedAhead_;  // keys read while the terminal was too small
  std::chrono::steady_clock::time_point lastRefresh_{};
  bool active_ = false;
};

// Restores the terminal from a signal handler or a fatal error path: the
// terminal is given back to the shell in its normal modes.
void restoreTerminalNow() noexcept;

}  // namespace console
