#include "import/prechecks.h"

namespace import {

PrecheckOutcome runTextPrechecks(app::Session&) { return PrecheckOutcome::Proceed; }

}  // namespace import
