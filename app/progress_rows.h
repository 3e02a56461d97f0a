#pragma once
// The standby and progress rows of an import to all individuals. Nobody can
// read thousands of RINs a second, so they are drawn at most every 20 ms;
// what was held back is drawn by flush(), which runs before any other screen
// is drawn, so that the last RIN is always seen.

#include <chrono>
#include <string>

#include "console/console.h"

namespace app {

// Row 10 of every import's standby screen: 64 blanks from column 15, then
// "** STANDBY **" at column 30, in grey.
void drawStandbyLine(console::Console& c);

class ProgressRows {
 public:
  static constexpr std::chrono::milliseconds kInterval{20};

  // The standby rows of the individual whose run begins: "** STANDBY **" on
  // a blanked row 10, "Adding file: " and the text file's name on row 12 and
  // "To notes in Rin # " on row 13. The colour becomes grey at once.
  void standby(console::Console& c, const std::string& textName);
  // The RIN of the run at (13, 44).
  void rin(console::Console& c, double rin);
  // Draws what was held back, in the order it was asked for.
  void flush(console::Console& c);

 private:
  void due(console::Console& c);
  void drawStandby(console::Console& c) const;
  void drawRin(console::Console& c) const;

  std::chrono::steady_clock::time_point lastDrawn_{};
  // What is held back: the standby rows and the RIN each draw cells of their
  // own, so only the one asked for last decides where the cursor ends.
  bool standbyHeld_ = false;
  bool rinHeld_ = false;
  bool rinLast_ = false;
  std::string textName_;
  double rin_ = 0;
};

}  // namespace app
