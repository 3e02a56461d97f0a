#include "import/prechecks.h"

#include "import/text_reading.h"
#include "paf/notes.h"

namespace importer {

// Lines are measured without being kept, so a huge line costs no memory; the
// scan stops at the first long line.
bool hasLongLine(paf::LineReader& text) {
  constexpr int kScanDepth = 10;
  for (int n = 0; n < kScanDepth && !text.atEnd(); ++n)
    if (text.skipLine() > paf::kNoteLineWidth) return true;
  return false;
}

TextCheck checkText(paf::LineReader& text) {
  TextCheck check;
  check.notPlainText = notPlainTextKind(text.firstBytes());
  const paf::TextKind kind = text.kind();
  check.notUtf8 = kind.notUtf8;
  check.needsReading = text.chosenReading() == paf::TextReading::AsFound &&
                       text.reading() == paf::TextReading::Remove && kind.notUtf8 > 0;
  check.mostlyUtf8 = mostlyUtf8(kind);
  check.size = text.length();
  check.large = check.size >= kLargeTextFile;
  check.longLine = hasLongLine(text);
  return check;
}

}  // namespace importer
