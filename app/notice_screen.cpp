/*
 * Writes each notice line piece by piece on every second row from row 2, so two lines put the key
 * prompt on row 6, then waits.
 */
#include "app/notice_screen.h"

namespace app {

using console::Colour;

void showNotice(console::Console& c, const std::vector<NoticeLine>& lines) {
  c.clear();
  c.setColour(Colour::Grey);
  int row = 2;
  for (const NoticeLine& line : lines) {
    c.moveTo({row, 1});
    for (const NoticePiece& piece : line)
      console::print(c, piece.text, piece.bright ? Colour::Bright : Colour::Grey);
    c.setColour(Colour::Grey);
    row += 2;
  }
  console::printAt(c, {row, 1}, "Press any key to continue ");
  console::waitForKey(c);
}

}  // namespace app
