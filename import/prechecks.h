#pragma once
// The text file pre-checks: what a text file holds that the user is warned
// of before an import. They read the file and report; the front ends word
// the warnings and ask whether to go on.

#include <cstdint>
#include <string_view>

#include "paf/file_access.h"

namespace importer {

// A text file of this many bytes or more gets the size warning.
inline constexpr uint64_t kLargeTextFile = 20000;

// What the checks found in a text file.
struct TextCheck {
  // The kind of document the file begins as when it is no plain text
  // (notPlainTextKind): the not-a-text notice. Empty for a text.
  std::string_view notPlainText;
  uint64_t size = 0;      // the file's length in bytes
  bool large = false;     // size >= kLargeTextFile: the size warning
  bool longLine = false;  // a line of the first ten is longer than paf::kNoteLineWidth
  // Bytes above 127 that are not UTF-8 in a text for which no reading was
  // chosen: the reading notice. Not for a UTF-16 text.
  bool needsReading = false;
  uint64_t notUtf8 = 0;     // how many
  bool mostlyUtf8 = false;  // at most 1 in 20 of its bytes above 127 (text_reading.h)
};

// True when one of the first ten lines of the text file, opened and not yet
// read, is longer than paf::kNoteLineWidth characters: the long-line notice.
bool hasLongLine(paf::LineReader& text);

// Checks the text file, opened (with the reading chosen, if any) and not yet
// read. Reads lines only up to the first long line of the first ten: the
// file stands right after it. The caller closes the file afterwards.
TextCheck checkText(paf::LineReader& text);

}  // namespace importer
