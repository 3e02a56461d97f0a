#pragma once
// The text file pre-checks: a warning for a large file and a notice for long
// lines among the first ten, each answered with P (proceed) or another key.

#include <cstdint>
#include <optional>

#include "console/console.h"
#include "paf/file_access.h"

namespace import {

enum class PrecheckOutcome {
  Proceed,
  QuitQuiet,       // the size warning refused
  QuitTerminated,  // the long-line notice refused
};

// How the checks ended, and the key that answered the last warning (none
// when no warning was shown).
struct PrecheckVerdict {
  PrecheckOutcome outcome = PrecheckOutcome::Proceed;
  std::optional<console::Key> answer;
};

// A text file of this many bytes or more gets the size warning.
inline constexpr uint64_t kLargeTextFile = 20000;

// True when one of the first ten lines of the text file, opened and not yet
// read, is longer than paf::kNoteLineWidth characters: the long-line notice.
bool hasLongLine(paf::LineReader& text);

// Runs the checks on the text file, opened and not yet read, drawing on `c`.
// The caller closes the file afterwards.
PrecheckVerdict runTextPrechecks(console::Console& c, paf::LineReader& text);

}  // namespace import
