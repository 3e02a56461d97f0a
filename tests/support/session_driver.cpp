/*
 * Runs the session to its end; exitCode stays -1 if the script runs out.
 */
#include "support/session_driver.h"

namespace testing_support {

void SessionRun::run() {
  try {
    app::run(session);
    exitCode = 0;
  } catch (const console::ScriptExhausted& e) {
    error = e.what();
  }
}

}  // namespace testing_support
