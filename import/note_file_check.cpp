#include "import/note_file_check.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "paf/notes.h"

namespace importer {

bool HalfTidier::tidy(int64_t record, uint8_t* bytes) {
  const paf::Half h = record % 2 == 1 ? paf::Half::First : paf::Half::Second;
  size_t from = 0;  // everything from here on becomes NUL
  if (h == paf::Half::Second && pendingClear_) {
    pendingClear_ = false;
  } else {
    auto run =
        paf::findEndOfTextRun(std::span<const uint8_t, paf::kNoteHalfSize>(bytes, paf::kNoteHalfSize), h);
    if (!run) return false;
    // The text of the note record ends in its first half.
    if (h == paf::Half::First) pendingClear_ = true;
    from = *run;
  }
  if (paf::nulFrom(std::span<const uint8_t, paf::kNoteHalfSize>(bytes, paf::kNoteHalfSize), from))
    return false;
  std::fill(bytes + from, bytes + paf::kNoteHalfSize, uint8_t{0});
  return true;
}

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
    // Only the halves that the rule changes are written, each run of
    // neighbouring ones in one transfer: a half written back as it was read
    // would undo whatever reached the file since, and costs a write.
    size_t run = 0;  // changed halves in a row, ending before i
    for (size_t i = 0; i <= n; ++i) {
      const bool changed =
          i < n && tidier.tidy(first + static_cast<int64_t>(i), buffer.data() + i * paf::kNoteHalfSize);
      if (changed) {
        ++run;
        continue;
      }
      if (run == 0) continue;
      const size_t start = i - run;
      notes.writeRecords(
          first + static_cast<int64_t>(start),
          std::span<const uint8_t>(buffer).subspan(start * paf::kNoteHalfSize, run * paf::kNoteHalfSize));
      result.tidied += static_cast<int64_t>(run);
      run = 0;
    }
    first += static_cast<int64_t>(n);
    result.visited += static_cast<int64_t>(n);
    events.progress(result.visited, total);
  }
  return result;
}

}  // namespace importer
