#pragma once
// The note file check: tidies every note record of NOTES2.DAT from note
// record 2 on under the end-of-text rule.

#include <cstddef>

#include "app/session.h"

namespace import {

// File records moved per transfer: 256 KiB of 128-byte records.
inline constexpr size_t kNoteCheckChunkRecords = 2048;

// Shows the standby line at (10, 14), opens DbDir + "NOTES2.DAT" as file 1
// (a missing file is created empty), tidies every whole 128-byte file record
// from 5 on and writes each back, whether or not it changed, then closes the
// file and blanks the line. A first half holding an end-of-text run clears
// the second half of its note record whole. File records 1 to 4 and a
// trailing partial record are neither read nor written. The file is moved in
// transfers of `chunkRecords` records (at least 1); the result is the same
// for every size. Failures propagate to the error trap.
void checkNoteFile(app::Session& session, size_t chunkRecords = kNoteCheckChunkRecords);

}  // namespace import
