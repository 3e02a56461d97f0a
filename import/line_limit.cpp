#include "import/line_limit.h"

namespace import {

bool lineLimitReached(long existingLineCount, long lineCount) {
  return existingLineCount + lineCount > paf::kNoteLineLimit;
}

}  // namespace import
