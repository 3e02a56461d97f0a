#pragma once
// The error trap: every run-time failure of the session ends here. What the
// user sees, and where the session goes on, depends only on the step of the
// session that failed (session_step.h) and on the file operation.

#include <string>

#include "app/session.h"
#include "paf/failure.h"

namespace app {

// Shows what the operation calls for and names the state where the session
// goes on.
SessionState trapFailure(Session& session, const paf::Failure& failure);

// The row where the general path names what failed; no screen uses it.
inline constexpr int kFailureRow = 24;
// The one line shown there: the file (its name without the directory, in
// capitals) and what could not be done with it, then why, for instance
// "NOTES2.DAT could not be written: no space left on device", then what the
// keys do, "  <R>estart or <Q>uit". At most 79 characters in all, so that it
// never touches the last column: a longer line is cut after a word and ends
// in "...". This returns the line without the keys (at most 58 characters).
std::string failureLine(const paf::Failure& failure);

}  // namespace app
