#pragma once
// The error trap: every run-time failure of the session ends here. What the
// user sees, and where the session goes on, depends only on the operation
// that failed.

#include "app/session.h"
#include "paf/failure.h"

namespace app {

// Shows what the operation calls for and names the state where the session
// goes on.
SessionState trapFailure(Session& session, const paf::Failure& failure);

}  // namespace app
