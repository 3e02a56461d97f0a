#pragma once
// The 80 x 25 cells of the text screen: a character and a colour per cell,
// the cursor and the colour in force. The in-memory console is one of these;
// the terminal console keeps one to redraw the screen after a resize.

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

struct Cell {
  char ch = ' ';
  Colour colour = Colour::Grey;
};

class ScreenBuffer {
 public:
  void clear();
  void moveTo(Position pos);
  Position cursor() const { return cursor_; }
  void setColour(Colour colour) { colour_ = colour; }
  Colour colour() const { return colour_; }
  // Writes at the cursor as Console::write describes; calls `onCell` for
  // each cell whose character or colour changed, so a terminal can mirror it.
  template <typename OnCell>
  void write(std::string_view text, OnCell onCell);
  void write(std::string_view text) {
    write(text, [](Position, const Cell&) {});
  }
  void newLine();
  const Cell& at(Position pos) const { return cells_[index(pos)]; }

  // Row `row` as 80 characters.
  std::string rowText(int row) const;
  // `n` characters of row `row` from `column`.
  std::string text(int row, int column, int n) const;

 private:
  static size_t index(Position pos) {
    return static_cast<size_t>((pos.row - 1) * kColumns + (pos.column - 1));
  }
  std::array<Cell, kRows * kColumns> cells_{};
  Position cursor_{};
  Colour colour_ = Colour::Grey;
  bool full_ = false;  // the cursor has run past the last cell
};

template <typename OnCell>
void ScreenBuffer::write(std::string_view text, OnCell onCell) {
  for (char ch : text) {
    if (full_) return;
    Cell& cell = cells_[index(cursor_)];
    if (cell.ch != ch || cell.colour != colour_) {
      cell.ch = ch;
      cell.colour = colour_;
      onCell(cursor_, cell);
    }
    if (cursor_.column < kColumns) {
      ++cursor_.column;
    } else if (cursor_.row < kRows) {
      cursor_ = {cursor_.row + 1, 1};
    } else {
      full_ = true;
    }
  }
}

}  // namespace console
