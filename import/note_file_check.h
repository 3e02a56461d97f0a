#pragma once
// The note file check: tidies every note record of NOTES2.DAT from note
// record 2 on under the end-of-text rule. It draws nothing; its progress is
// reported through CheckEvents.

#include <cstddef>
#include <cstdint>

#include "paf/database.h"

namespace importer {

// File records moved per transfer: 256 KiB of 128-byte records.
inline constexpr size_t kNoteCheckChunkRecords = 2048;

class CheckEvents {
 public:
  virtual ~CheckEvents() = default;
  // `done` of the `total` file records to visit have been read and tidied.
  virtual void progress(int64_t done, int64_t total) {
    (void)done;
    (void)total;
  }
};

// Note records 0 and 1 (file records 1 to 4) are left alone.
inline constexpr int64_t kFirstCheckedRecord = 5;

// The check's rule on the file records of NOTES2.DAT, given one after the
// other from kFirstCheckedRecord on: a half is tidied under the end-of-text
// rule, and a first half that holds an end-of-text run clears the second
// half that follows it whole.
class HalfTidier {
 public:
  // Tidies the 128 bytes of file record `record` in place; returns whether
  // a byte changed.
  bool tidy(int64_t record, uint8_t* bytes);

 private:
  bool pendingClear_ = false;
};

struct CheckResult {
  int64_t visited = 0;  // file records read
  int64_t tidied = 0;   // of them, the ones whose bytes changed: the only ones written
};

// Tidies every whole 128-byte file record of the database's NOTES2.DAT from
// 5 on. A first half holding an end-of-text run clears the second half of its
// note record whole. Only the records whose bytes change are written back; a
// tidy file is not written at all. File records 1 to 4 and a trailing
// partial record are neither read nor written. The file is read in transfers
// of `chunkRecords` records (at least 1); the result is the same for every
// size. REQUIRES: NOTES2.DAT open for writing, the database locked alone.
// Failures propagate as the file layer raises them.
CheckResult checkNoteFile(paf::Database& db, CheckEvents& events,
                          size_t chunkRecords = kNoteCheckChunkRecords);

}  // namespace importer
