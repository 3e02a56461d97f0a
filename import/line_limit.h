#pragma once
// The line limit: the notes of one individual hold at most kNoteLineLimit
// lines, the lines already there (a line flagged 0x01 counts 2) and the lines
// read from the text file in this run, empty ones included.

#include "paf/notes.h"

namespace importer {

// True when existingLineCount + lineCount is above the limit.
bool lineLimitReached(long existingLineCount, long lineCount);

}  // namespace importer
