#pragma once
// The import to all individuals: the engine runs once for every whole
// individual record of INDIV2.DAT, RIN 1 upward, and the carry-over takes the
// session from one individual to the next.

#include "app/session.h"

namespace import {

// The last RIN whose record INDIV2.DAT holds whole: the whole part of MaxRin
// (file length / 92 - 1). A trailing part of a record is no individual.
double lastWholeRin(double maxRin);

// True when INDIV2.DAT holds no whole individual record.
bool hasNoIndividuals(double maxRin);

// The notice for an import to all into a database without individuals,
// naming IndivPath; waits for a key that is not kept in LastKey.
void showNoIndividuals(app::Session& session);

// At the end of a run for TargetRin: while a whole record follows, closes
// files 1 to 3, advances TargetRin and names the carry-over; otherwise names
// the finished screen.
app::SessionState afterIndividual(app::Session& session);

}  // namespace import
