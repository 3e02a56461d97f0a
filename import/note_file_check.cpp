#include "import/note_file_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "paf/notes.h"

namespace import {

namespace {

// Note records 0 and 1 (file records 1 to 4) are left alone.
constexpr int64_t kFirstCheckedRecord = 5;

// Carries the pending clear from a first half to the second half that
// follows it, also when the two lie in different transfers.
class HalfTidier {
 public:
  // Returns whether a byte changed.
  bool tidy(int64_t record, uint8_t* bytes) {
    const paf::Half h = record % 2 == 1 ? paf::Half::First : paf::Half::Second;
    paf::NoteHalf half;
    std::copy(bytes, bytes + paf::kNoteHalfSize, half.begin());
    if (h == paf::Half::Second && pendingClear_) {
      half.fill(0);
      pendingClear_ = false;
    } else if (paf::tidyHalf(half, h) && h == paf::Half::First) {
      // The text of the note record ends in its first half.
      pendingClear_ = true;
    }
    if (std::equal(half.begin(), half.end(), bytes)) return false;
    std::copy(half.begin(), half.end(), bytes);
    return true;
  }

 private:
  bool pendingClear_ = false;
};

}  // namespace

CheckResult checkNoteFile(paf::Database& db, CheckEvents& events, size_t chunkRecords) {
  paf::RecordFile& notes = db.notes();
  // Whole records only: a trailing partial record is neither read nor written.
  const int64_t count = static_cast<int64_t>(notes.length() / paf::kNoteHalfSize);
  const int64_t total = std::max<int64_t>(0, count - kFirstCheckedRecord + 1);

  chunkRecords = std::max<size_t>(chunkRecords, 1);
  std::vector<uint8_t> buffer;
  HalfTidier tidier;
  CheckResult result;
  for (int64_t first = kFirstCheckedRecord; first <= count;) {
    const size_t n =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunkRecords), count - first + 1));
    buffer.resize(n * paf::kNoteHalfSize);
    notes.readRecords(first, n, buffer);
    for (size_t i = 0; i < n; ++i)
      result.tidied += tidier.tidy(first + static_cast<int64_t>(i), buffer.data() + i * paf::kNoteHalfSize);
    notes.writeRecords(first, buffer);
    first += static_cast<int64_t>(n);
    result.visited += static_cast<int64_t>(n);
    events.progress(result.visited, total);
  }
  return result;
}

}  // namespace import
