#include "paf/notes.h"

#include <algorithm>
#include <cmath>

#include "paf/coding.h"

namespace paf {

NoteHalf readNoteHalf(RecordFile& notes, int64_t q, Half h) {
  NoteHalf half{};
  notes.read(noteHalfRecord(q, h), half);
  return half;
}

void writeNoteHalf(RecordFile& notes, int64_t q, Half h, const NoteHalf& half) {
  notes.write(noteHalfRecord(q, h), half);
}

static std::span<const uint8_t> highestField(const NoteHalf& header) {
  return std::span<const uint8_t>(&header[kHighestNoteRecordOffset], kHighestNoteRecordWidth);
}

long highestNoteRecordOf(const NoteHalf& header) {
  return static_cast<long>(std::nearbyint(readDecimal(highestField(header))));
}

long firstNewNoteRecordOf(const NoteHalf& header) {
  return static_cast<long>(roundRecordNumber(readDecimal(highestField(header)) + 1));
}

long readHighestNoteRecord(RecordFile& notes) {
  return highestNoteRecordOf(readNoteHalf(notes, 0, Half::First));
}

void raiseHighestNoteRecord(RecordFile& notes, long n, NoteHalf& header) {
  if (static_cast<double>(n) >= readDecimal(highestField(header)))
    writeDecimalField(std::span<uint8_t>(&header[kHighestNoteRecordOffset], kHighestNoteRecordWidth), n);
  writeNoteHalf(notes, 0, Half::First, header);
}

void raiseHighestNoteRecord(RecordFile& notes, long n) {
  NoteHalf header = readNoteHalf(notes, 0, Half::First);
  raiseHighestNoteRecord(notes, n, header);
}

void setNextNoteRecord(RecordFile& notes, int64_t q, int v) {
  NoteHalf first = readNoteHalf(notes, q, Half::First);
  putInt16(&first[kNextNoteRecordOffset], v);
  writeNoteHalf(notes, q, Half::First, first);
}

std::optional<size_t> findEndOfTextRun(const NoteHalf& half, Half h) {
  for (size_t k = textStartOf(h); k + 2 < kNoteHalfSize; ++k)
    if (half[k] == 0 && half[k + 1] == 0 && half[k + 2] == 0) return k;
  return std::nullopt;
}

bool tidyHalf(NoteHalf& half, Half h) {
  auto run = findEndOfTextRun(half, h);
  if (!run) return false;
  std::fill(half.begin() + static_cast<std::ptrdiff_t>(*run), half.end(), uint8_t{0});
  return true;
}

NoteHalf tidyNoteHalf(RecordFile& notes, int64_t q, Half h) {
  NoteHalf half = readNoteHalf(notes, q, h);
  tidyHalf(half, h);
  writeNoteHalf(notes, q, h, half);
  return half;
}

std::span<const uint8_t> textEndOf(const NoteHalf& half) {
  size_t end = kNoteHalfSize;
  while (end > 0 && half[end - 1] == 0) --end;
  return std::span<const uint8_t>(half.data(), end);
}

void NoteLineCounter::add(std::span<const uint8_t> text) {
  for (uint8_t b : text) {
    // The rule at the start of the text: a first flag 0x01 counts 2; a first
    // 0x00 followed by a character counts 1.
    if (seen_ < 2) {
      if (seen_ == 0) {
        first_ = b;
        if (b == kEmptyLineBeforeFlag) count_ += 2;
      } else if (first_ == 0 && b != 0 && b != 1) {
        count_ += 1;
      }
      ++seen_;
    }
    if (b != 0) {
      count_ += unconfirmed_;  // text follows: those empty-flag pairs were lines
      unconfirmed_ = 0;
    }
    if (afterNul_) {
      afterNul_ = false;
      if (b == 0) {
        ++unconfirmed_;
        continue;
      }
      if (b == 1) {
        count_ += 2;
        continue;
      }
    } else if (b == 0) {
      afterNul_ = true;
    }
  }
}

long countNoteLines(std::span<const uint8_t> text) {
  NoteLineCounter counter;
  counter.add(text);
  return counter.count();
}

}  // namespace paf
