#pragma once
// The in-memory console for tests: an 80 x 25 screen buffer, a script of keys
// to be read, and a count of beeps. Reading past the end of the script throws
// ScriptExhausted at once, so a test never hangs.

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen_buffer.h"

namespace console {

class ScriptExhausted : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class MemoryConsole : public Console {
 public:
  void clear() override;
  void moveTo(Position pos) override { screen_.moveTo(pos); }
  Position cursor() const override { return screen_.cursor(); }
  void setColour(Colour colour) override { screen_.setColour(colour); }
  Colour colour() const override { return screen_.colour(); }
  void write(std::string_view text) override { screen_.write(text); }
  void newLine() override { screen_.newLine(); }
  Key nextKey() override;
  void beep() override;

  // Script: keys and whole lines (a line is its characters and Enter). A
  // character above U+007F written in UTF-8 is one key, as the terminal
  // gives it; any other byte is a key of its own.
  MemoryConsole& key(Key k);
  MemoryConsole& keys(std::string_view chars);
  MemoryConsole& line(std::string_view text);
  size_t keysLeft() const { return script_.size(); }

  const ScreenBuffer& screen() const { return screen_; }
  std::string row(int r) const { return screen_.rowText(r); }
  // The n characters at (row, column); n defaults to the rest of the row.
  std::string text(int r, int column, int n = kColumns) const { return screen_.text(r, column, n); }
  Colour colourAt(int r, int column) const { return screen_.at({r, column}).colour; }
  // The whole screen as 25 rows, trailing blanks removed, for failure output.
  std::string dump() const;
  int beeps() const { return beeps_; }
  // How many times the screen was cleared.
  int clears() const { return clears_; }
  // The beep count at each clear, to tell which screen a beep came with.
  const std::vector<std::string>& events() const { return events_; }

 private:
  ScreenBuffer screen_;
  std::deque<Key> script_;
  int beeps_ = 0;
  int clears_ = 0;
  std::vector<std::string> events_;
};

}  // namespace console
