#pragma once
// The candidate screen: one individual with RIN, names, date and family,
// and the question whether it is the one wanted.

#include "app/session.h"
#include "paf/individual.h"
#include "selection/selection_screen.h"

namespace selection {

// Shows the individual of session.v.TargetRin and takes the answer. For a
// typed RIN (`scanned` null) the record is read from file 1; the name scan
// passes the record it has just read. Needs files 1 and 2 open.
// Y or y: Import. N or n for a typed RIN: all files closed and the
// search-again prompt (NewSelection or FinishedQuiet). N or n during a name
// search: the continue-or-quit prompt, C or c giving ScanOn, Q or q
// FinishedQuiet. Every key read is kept in LastKey; other keys are ignored.
Next confirmCandidate(app::Session& session, const SelectionValues& values,
                      const paf::IndividualRecord* scanned = nullptr);

}  // namespace selection
