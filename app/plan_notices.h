#pragma once
// The session's side of the import's plan: before the first write of an
// import, the plan is made (import/import_plan.h); damage in a chain the
// import would write is a failure, and the repeat notice and the fit notice
// put what the plan found before the user, in the style of the pre-checks.

#include <optional>

#include "app/session.h"
#include "paf/individual.h"

namespace app {

// Makes the plan of importing TextPath into RINs first to last and asks what
// it must ask. Sets session.passOver to the RINs to pass over (those whose
// notes already end with the text, when the user chose to skip them).
// Returns the state that follows a quit at a notice (where the long-line
// notice's quit leads), or nothing to go on with the import. The screen is
// cleared after a notice. REQUIRES: the database locked by session.job.
std::optional<SessionState> planImportScreens(Session& session, paf::Rin first, paf::Rin last);

}  // namespace app
