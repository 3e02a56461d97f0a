#include "app/failure_message.h"

#include <cstring>

#include "app/session_step.h"

namespace app {

namespace {

using paf::Category;
using paf::Operation;

// What was being done, as the line begins.
std::string doingOf(const paf::Failure& f) {
  if (stepOf(f) == SessionStep::LineFilter) return "filtering a text line";
  if (f.category() == Category::Damaged && f.operation() == Operation::ReadRecord)
    return "following a note chain";
  if (f.operation() == Operation::Lock)
    return f.category() == Category::InUse ? "database lock" : "operation";
  return paf::operationName(f.operation());
}

}  // namespace

std::string failureMessage(const paf::Failure& f) {
  std::string line = doingOf(f);
  if (!f.path().empty()) line += " " + f.path();
  if (!f.detail().empty()) line += ": " + f.detail();
  if (f.error() != 0) line += std::string(": ") + std::strerror(f.error());
  return line;
}

}  // namespace app
