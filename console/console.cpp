#include "console/console.h"

#include <charconv>
#include <cmath>
#include <string>

namespace console {

void printAt(Console& c, Position pos, std::string_view text) {
  c.moveTo(pos);
  c.write(text);
}

void printAt(Console& c, Position pos, std::string_view text, Colour colour) {
  c.setColour(colour);
  printAt(c, pos, text);
}

void print(Console& c, std::string_view text, Colour colour) {
  c.setColour(colour);
  c.write(text);
}

void tabTo(Console& c, int column) {
  Position at = c.cursor();
  if (at.column > column) {
    c.moveTo({at.row + 1 <= kRows ? at.row + 1 : kRows, column});
    return;
  }
  c.write(std::string(static_cast<size_t>(column - at.column), ' '));
}

void blankArea(Console& c, Position pos, int n) { printAt(c, pos, std::string(static_cast<size_t>(n), ' ')); }

void printHotKeyPrompt(Console& c, std::initializer_list<PromptPiece> pieces) {
  for (const auto& piece : pieces) print(c, piece.text, piece.hot ? Colour::Bright : Colour::Grey);
  c.setColour(Colour::Grey);
}

std::string numberText(double value) {
  std::string out = value < 0 ? "-" : " ";
  double magnitude = std::fabs(value);
  char buf[400];  // the fixed form of the largest double has 309 digits
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
  std::string digits(buf, res.ptr);
  // Shortest fixed form that reads back as the same value.
  if (magnitude != std::floor(magnitude)) {
    res = std::to_chars(buf, buf + sizeof buf, magnitude);
    digits.assign(buf, res.ptr);
  }
  return out + digits + " ";
}

void printNumber(Console& c, double value) { c.write(numberText(value)); }

Key waitForKey(Console& c) { return c.nextKey(); }

Key waitForKeyIn(Console& c, std::string_view set) {
  for (;;) {
    const Key key = c.nextKey();
    if (key.in(set)) return key;
  }
}

void errorBeep(Console& c) { c.beep(); }

std::string readLineAt(Console& c, Position pos, TypedCharacterBytes bytesOf) {
  c.setColour(Colour::Bright);
  // Keep the last column free so the cursor always has a cell to stand on.
  const int width = kColumns - pos.column;
  std::string text;
  size_t caret = 0;
  size_t offset = 0;  // index of the first visible character
  int drawn = 0;      // cells occupied by the last drawing
  auto redraw = [&] {
    if (width <= 0) return;
    if (caret < offset) offset = caret;
    if (caret > offset + static_cast<size_t>(width)) offset = caret - static_cast<size_t>(width);
    std::string visible = text.substr(offset, static_cast<size_t>(width));
    int cells = static_cast<int>(visible.size());
    if (cells < drawn) visible.append(static_cast<size_t>(drawn - cells), ' ');
    drawn = cells;
    printAt(c, pos, visible);
    c.moveTo({pos.row, pos.column + static_cast<int>(caret - offset)});
  };
  c.moveTo(pos);
  for (;;) {
    Key key = c.nextKey();
    if (key == keys::Enter) break;
    if (key == keys::Backspace) {
      if (caret > 0) text.erase(--caret, 1);
    } else if (key == keys::Del) {
      if (caret < text.size()) text.erase(caret, 1);
    } else if (key == keys::Left) {
      if (caret > 0) --caret;
    } else if (key == keys::Right) {
      if (caret < text.size()) ++caret;
    } else if (key == keys::Home) {
      caret = 0;
    } else if (key == keys::End) {
      caret = text.size();
    } else if (key.isWide()) {
      std::string bytes = bytesOf ? bytesOf(key.text()) : key.text();
      if (bytes.empty() || text.size() + bytes.size() > kMaxInputLength) continue;
      text.insert(caret, bytes);
      caret += bytes.size();
    } else if (!key.isExtended() && static_cast<unsigned char>(key.ch) >= 32 && key.ch != 127) {
      if (text.size() >= kMaxInputLength) continue;
      text.insert(caret++, 1, key.ch);
    } else {
      continue;  // other control and extended keys do nothing in a line
    }
    redraw();
  }
  // Leave the end of the text in view, the cursor right after it.
  caret = text.size();
  redraw();
  return text;
}

}  // namespace console
