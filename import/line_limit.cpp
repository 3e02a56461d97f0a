/*
 * Tests a summed line count against the notes' limit.
 */
#include "import/line_limit.h"

namespace importer {

bool lineLimitReached(long existingLineCount, long lineCount) {
  // Strictly above: a total equal to the limit gives false.
  return existingLineCount + lineCount > paf::kNoteLineLimit;
}

}  // namespace importer
