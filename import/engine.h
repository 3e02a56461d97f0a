#pragma once
// The note append engine: appends the lines of the text file to the end of
// the notes of one individual, TargetRin.

#include "app/session.h"

namespace import {

// One run of the engine for TargetRin; names the state that follows: the
// finished screen, or, in an import to all individuals, the next individual
// through the carry-over.
app::SessionState appendTextToNotes(app::Session& session);

}  // namespace import
