#pragma once
// The text file pre-checks: a warning for a large file and a notice for long
// lines among the first ten.

#include "app/session.h"

namespace import {

enum class PrecheckOutcome {
  Proceed,
  QuitQuiet,       // "Q" in LastKey; the run goes on at FinishedQuiet
  QuitTerminated,  // files 1 to 3 closed; the run goes on at Terminated
};

PrecheckOutcome runTextPrechecks(app::Session& session);

}  // namespace import
