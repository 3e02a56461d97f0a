#pragma once
// The console: an 80 x 25 text screen in two colours, a keyboard and a
// speaker. Screens are drawn only through this interface; the terminal
// (ncurses) and the in-memory test screen are its two implementations.

#include <initializer_list>
#include <string>
#include <string_view>

#include "console/key.h"

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
// The fewest rows a terminal needs: every screen is drawn on rows 1 to 24;
// row 25 is shown where there is room for it.
inline constexpr int kMinimumRows = 24;
static_assert(kMinimumRows <= kRows);
// The longest line readLineAt accepts.
inline constexpr int kMaxInputLength = 255;

// Only these two foreground colours are used, always on black.
enum class Colour { Grey = 7, Bright = 15 };

struct Position {
  int row = 1;     // 1 to 25
  int column = 1;  // 1 to 80
  friend bool operator==(const Position&, const Position&) = default;
};

class Console {
 public:
  virtual ~Console() = default;

  // The whole screen becomes blank and the cursor goes to (1, 1).
  virtual void clear() = 0;
  virtual void moveTo(Position pos) = 0;
  virtual Position cursor() const = 0;
  virtual void setColour(Colour colour) = 0;
  virtual Colour colour() const = 0;
  // Prints at the cursor in the colour in force; the cursor ends right after
  // the text. Text that runs past column 80 continues on the next row; at the
  // end of row 25 the rest is dropped.
  virtual void write(std::string_view text) = 0;
  // Moves the cursor to column 1 of the next row.
  virtual void newLine() = 0;
  // Waits, without a time-out, for the next key; keys typed ahead come first.
  virtual Key nextKey() = 0;
  // Rings the speaker: 900 Hz for about 0.22 s.
  virtual void beep() = 0;
};

// A piece of a hot-key prompt: plain text in grey, hot keys in bright white.
struct PromptPiece {
  std::string_view text;
  bool hot = false;
};
inline PromptPiece hot(std::string_view text) { return {text, true}; }

// Drawing helpers on top of the interface, the operations every screen uses.
void printAt(Console& c, Position pos, std::string_view text);
void printAt(Console& c, Position pos, std::string_view text, Colour colour);
void print(Console& c, std::string_view text, Colour colour);
// Prints spaces up to `column`; from beyond it, continues at `column` of the
// next row.
void tabTo(Console& c, int column);
// Prints n spaces at pos, erasing what stood in those n columns.
void blankArea(Console& c, Position pos, int n);
// Prints the pieces from the cursor; the colour is grey afterwards.
void printHotKeyPrompt(Console& c, std::initializer_list<PromptPiece> pieces);
// The console number form: a blank or a minus sign, the digits (a fraction
// only when the number has one), and one trailing blank.
std::string numberText(double value);
void printNumber(Console& c, double value);
Key waitForKey(Console& c);
// Waits until the key read is one of the characters in `set` and returns it;
// the keys before it are ignored.
Key waitForKeyIn(Console& c, std::string_view set);
void errorBeep(Console& c);
// The bytes a line keeps for a character typed above U+007F, given its
// UTF-8: none, one or several.
using TypedCharacterBytes = std::string (*)(std::string_view utf8);

// Sets bright white, reads one edited line at pos and returns it without the
// Enter; the colour stays bright white. Accepts up to kMaxInputLength bytes
// and scrolls within its row rather than writing past column 80. A typed
// character above U+007F enters the line as `bytesOf` gives it; without
// `bytesOf`, as its UTF-8.
std::string readLineAt(Console& c, Position pos, TypedCharacterBytes bytesOf = nullptr);

}  // namespace console
