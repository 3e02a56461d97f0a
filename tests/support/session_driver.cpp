#include "support/session_driver.h"

#include "app/error_trap.h"

namespace testing_support {

void SessionRun::run() {
  try {
    exitCode = app::runSession(session);
  } catch (const console::ScriptExhausted& e) {
    error = e.what();
  }
}

void SessionRun::runFrom(app::SessionState state) {
  try {
    while (state != app::SessionState::Exit) {
      try {
        state = app::step(session, state);
      } catch (const paf::Failure& f) {
        state = app::trapFailure(session, f);
      }
    }
    exitCode = 0;
  } catch (const console::ScriptExhausted& e) {
    error = e.what();
  }
}

}  // namespace testing_support
