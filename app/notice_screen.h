#pragma once
// A full-screen notice that stops an import for a moment: the screen is
// cleared, the lines stand on rows 2, 4, 6, ... from column 1, in grey with
// the named items in bright white, and "Press any key to continue " follows
// as the last line. Any key acknowledges it; the key is not kept in LastKey,
// so it cannot steer where the run goes next.

#include <string>
#include <vector>

#include "console/console.h"

namespace app {

struct NoticePiece {
  std::string text;
  bool bright = false;
};
using NoticeLine = std::vector<NoticePiece>;

// Shows the notice and waits for a key; the colour is grey afterwards.
void showNotice(console::Console& c, const std::vector<NoticeLine>& lines);

}  // namespace app
