#pragma once
// The line limit: the notes of one individual hold at most 704 lines, the
// lines already there (a line flagged 0x01 counts 2) and the lines read from
// the text file in this run, empty ones included.

#include "app/session.h"

namespace import {

inline constexpr long kNoteLineLimit = 704;

// True when existingLineCount + lineCount is above the limit.
bool lineLimitReached(long existingLineCount, double lineCount);

// Called right after a line has been read and LineCount raised, before the
// line is shown or stored. Returns false while the total is within the limit.
// Otherwise shows the limit screen (naming TargetRin and TextPath), waits for
// a key that is not kept in LastKey, and returns true: the line just read is
// dropped and the run goes on with its last block.
bool applyLineLimit(app::Session& session, long existingLineCount);

}  // namespace import
