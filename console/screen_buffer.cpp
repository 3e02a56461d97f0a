/*
 * Resets the grid, places the cursor and reads text back; each cursor move here stays within the
 * grid, as index() checks no bounds.
 */
#include "console/screen_buffer.h"

#include <algorithm>

namespace console {

void ScreenBuffer::clear() {
  cells_.fill(Cell{});
  cursor_ = {1, 1};
  full_ = false;
}

void ScreenBuffer::moveTo(Position pos) {
  cursor_ = {std::clamp(pos.row, 1, kRows), std::clamp(pos.column, 1, kColumns)};
  full_ = false;
}

void ScreenBuffer::newLine() {
  // On row 25 the cursor goes back to column 1 of that row; nothing scrolls.
  cursor_ = {std::min(cursor_.row + 1, kRows), 1};
  full_ = false;
}

std::string ScreenBuffer::rowText(int row) const { return text(row, 1, kColumns); }

std::string ScreenBuffer::text(int row, int column, int n) const {
  std::string out;
  for (int c = column; c < column + n && c <= kColumns; ++c) out += at({row, c}).ch;
  return out;
}

}  // namespace console
