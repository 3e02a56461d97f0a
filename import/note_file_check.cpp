#include "import/note_file_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/console.h"
#include "paf/notes.h"

namespace import {

namespace {

constexpr int kNotesFile = 1;
// Note records 0 and 1 (file records 1 to 4) are left alone.
constexpr int64_t kFirstCheckedRecord = 5;
constexpr console::Position kStandbyAt{10, 14};

// Carries the pending clear from a first half to the second half that
// follows it, also when the two lie in different transfers.
class HalfTidier {
 public:
  void tidy(int64_t record, uint8_t* bytes) {
    const paf::Half h = record % 2 == 1 ? paf::Half::First : paf::Half::Second;
    if (h == paf::Half::Second && pendingClear_) {
      std::fill(bytes, bytes + paf::kNoteHalfSize, uint8_t{0});
      pendingClear_ = false;
      return;
    }
    paf::NoteHalf half;
    std::copy(bytes, bytes + paf::kNoteHalfSize, half.begin());
    if (paf::tidyHalf(half, h)) {
      std::copy(half.begin(), half.end(), bytes);
      // The text of the note record ends in its first half.
      if (h == paf::Half::First) pendingClear_ = true;
    }
  }

 private:
  bool pendingClear_ = false;
};

}  // namespace

void checkNoteFile(app::Session& s, size_t chunkRecords) {
  console::Console& c = s.console;
  console::printAt(c, kStandbyAt, "  ***  STANDBY  Checking Note File ****", console::Colour::Grey);

  paf::RecordFile& notes = s.files.openRecords(kNotesFile, s.v.DbDir + "NOTES2.DAT", paf::kNoteHalfSize);
  // Whole records only: a trailing partial record is neither read nor written.
  const int64_t count = static_cast<int64_t>(notes.length() / paf::kNoteHalfSize);

  chunkRecords = std::max<size_t>(chunkRecords, 1);
  std::vector<uint8_t> buffer;
  HalfTidier tidier;
  for (int64_t first = kFirstCheckedRecord; first <= count;) {
    const size_t n =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunkRecords), count - first + 1));
    buffer.resize(n * paf::kNoteHalfSize);
    notes.readRecords(first, n, buffer);
    for (size_t i = 0; i < n; ++i)
      tidier.tidy(first + static_cast<int64_t>(i), buffer.data() + i * paf::kNoteHalfSize);
    notes.writeRecords(first, buffer);
    first += static_cast<int64_t>(n);
  }

  s.files.close({kNotesFile});
  console::blankArea(c, kStandbyAt, 42);
}

}  // namespace import
