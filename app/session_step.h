#pragma once
// The steps of the session that the error trap answers in their own way,
// each with a message and a next state of its own. A failure raised inside
// one of them is tagged with it on its way out (during).

#include "paf/failure.h"

namespace app {

enum class SessionStep {
  None,
  DatabasePresenceTest,  // closing all files and testing INDIV2.DAT
  TextPresenceTest,      // opening the text file for its presence test
  JunctionClose,         // closing files 1 to 3 at the finished junction
  LineFilter,            // turning a text line into note characters
  CarryOverLock,         // locking the current directory for an import to all
};

// The step that a failure broke off: the one it was tagged with, or the
// line filter for a line of the text file too long to be read as a line.
inline SessionStep stepOf(const paf::Failure& failure) {
  if (failure.step() != 0) return static_cast<SessionStep>(failure.step());
  if (failure.operation() == paf::Operation::ReadLine && failure.category() == paf::Category::TooLarge)
    return SessionStep::LineFilter;
  return SessionStep::None;
}

// Runs fn; a failure it raises leaves tagged with `step`.
template <typename Fn>
auto during(SessionStep step, Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const paf::Failure& f) {
    throw f.atStep(static_cast<int>(step));
  }
}

}  // namespace app
