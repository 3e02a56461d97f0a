#pragma once
// Choosing one individual: the selection screen with RIN entry, the name
// search, and the candidate confirmation.

#include "app/session.h"

namespace selection {

// Builds the selection screen and runs it, the search and the candidate
// display to the state that follows: Import (TargetRin confirmed), Finished or
// FinishedQuiet (with the quit key in LastKey).
app::SessionState showSelectionScreen(app::Session& session);

}  // namespace selection
