/*
 * Keeps the latest standby rows and RIN as held values and draws them together when kInterval has
 * passed since the last timed draw; a later call replaces what was not drawn yet.
 */
#include "app/progress_rows.h"

namespace app {

using console::Colour;
using console::printAt;

void drawStandbyLine(console::Console& c) {
  c.setColour(Colour::Grey);
  console::blankArea(c, {10, 15}, 64);
  printAt(c, {10, 30}, "** STANDBY **");
}

void ProgressRows::standby(console::Console& c, const std::string& textName) {
  c.setColour(Colour::Grey);
  textName_ = textName;
  standbyHeld_ = true;
  rinLast_ = false;
  due(c);
}

void ProgressRows::rin(console::Console& c, double rin) {
  rin_ = rin;
  rinHeld_ = true;
  rinLast_ = true;
  due(c);
}

void ProgressRows::due(console::Console& c) {
  auto now = std::chrono::steady_clock::now();
  // Nothing is lost here: the held flags stay set for a later draw.
  if (now - lastDrawn_ < kInterval) return;
  lastDrawn_ = now;
  flush(c);
}

void ProgressRows::flush(console::Console& c) {
  // The part asked for last is drawn last, and clearing both flags makes a second flush draw
  // nothing.
  if (rinLast_ && standbyHeld_) drawStandby(c);
  if (rinHeld_) drawRin(c);
  if (!rinLast_ && standbyHeld_) drawStandby(c);
  standbyHeld_ = false;
  rinHeld_ = false;
}

void ProgressRows::drawStandby(console::Console& c) const {
  drawStandbyLine(c);
  printAt(c, {12, 26}, "Adding file: " + textName_);
  printAt(c, {13, 26}, "To notes in Rin # ");
}

void ProgressRows::drawRin(console::Console& c) const {
  c.moveTo({13, 44});
  console::printNumber(c, rin_);
}

}  // namespace app
