/*
 * Decides whether an import to all has a first individual and, after each run, a next one.
 */
#include "import/all_individuals.h"

#include <cmath>

#include "import/notice_screen.h"

namespace import {

double lastWholeRin(double maxRin) { return std::floor(maxRin); }

bool hasNoIndividuals(double maxRin) { return lastWholeRin(maxRin) < 1; }

void showNoIndividuals(app::Session& s) {
  showNotice(s.console, {{{"There are no individuals in "}, {s.v.IndivPath, true}}});
}

app::SessionState afterIndividual(app::Session& s) {
  // With MaxRin 3.5 the last whole RIN is 3: TargetRin 2 advances to 3, and 3 finishes.
  if (s.v.TargetRin < lastWholeRin(s.v.MaxRin)) {
    s.files.close({1, 2, 3});
    s.v.TargetRin += 1;
    return app::SessionState::CarryOver;
  }
  return app::SessionState::Finished;
}

}  // namespace import
