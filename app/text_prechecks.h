#pragma once
// The session's side of the text file pre-checks: the warning and notices
// that put what importer::checkText found before the user, each answered with
// P (proceed) or another key (quit).

#include "app/session.h"

namespace app {

// The answer to the pre-checks.
enum class PrecheckOutcome {
  Proceed,
  QuitQuiet,       // the size warning refused
  QuitTerminated,  // a notice refused; files 1 to 3 are closed
};
const char* outcomeName(PrecheckOutcome outcome);

// The text file pre-checks on TextPath, held as file 1 while they run and
// closed afterwards; a quit at a notice closes files 1 to 3. The key that
// answers a warning or notice is kept in LastKey.
PrecheckOutcome runTextPrechecks(Session& session);

}  // namespace app
