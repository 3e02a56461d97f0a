#pragma once
// NOTES2.DAT: the note text of every individual, as chains of 256-byte note
// records numbered from 0. The file is read and written as 128-byte file
// records: note record q is file records 2q + 1 (first half) and 2q + 2
// (second half).
//
// Header, first half of note record 0 (file record 1):
//   offset  width  field
//        1     10  highestNoteRecord, decimal digits, left-justified, blank-filled
// The second half of note record 0 is never read or written.
//
// Chain member (note records 1 to 32767):
//   offset  width  field
//        0      2  nextNoteRecord  16-bit little-endian; 0 = last of the chain
//        2    126  text (rest of the first half)
//      128    128  text (the whole second half)
//
// Note text: lines of a flag byte (0x00, or 0x01 when an empty line stands
// before the line), the characters, and a NUL. The first run of three NULs at
// or after a half's first text byte ends the text in that half.
// Stored in PAF's files: never change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "paf/coding.h"
#include "paf/file_access.h"

namespace paf {

inline constexpr size_t kNoteHalfSize = 128;
inline constexpr size_t kNoteRecordSize = 2 * kNoteHalfSize;
inline constexpr size_t kNextNoteRecordOffset = 0;
inline constexpr size_t kFirstHalfTextOffset = 2;
inline constexpr size_t kHighestNoteRecordOffset = 1;
inline constexpr size_t kHighestNoteRecordWidth = 10;
// Note record numbers are 16-bit signed values.
inline constexpr int kMaxNoteRecord = 32767;
inline constexpr uint8_t kEmptyLineBeforeFlag = 0x01;
inline constexpr uint8_t kPlainLineFlag = 0x00;

// PAF's note pad: the notes of one individual hold at most this many lines
// (counted by countNoteLines), and a line of more than this many characters
// is not shown as one line.
inline constexpr long kNoteLineLimit = 704;
inline constexpr size_t kNoteLineWidth = 80;

using NoteHalf = std::array<uint8_t, kNoteHalfSize>;
enum class Half { First = 0, Second = 1 };

// File record of a half: 2q + 1 + h.
inline int64_t noteHalfRecord(int64_t q, Half h) { return 2 * q + 1 + static_cast<int>(h); }
// Offset of the first text byte of a half.
inline size_t textStartOf(Half h) { return h == Half::First ? kFirstHalfTextOffset : 0; }

NoteHalf readNoteHalf(RecordFile& notes, int64_t q, Half h);
void writeNoteHalf(RecordFile& notes, int64_t q, Half h, const NoteHalf& half);

// highestNoteRecord as the header states it; text without digits reads as 0.
long readHighestNoteRecord(RecordFile& notes);
long highestNoteRecordOf(const NoteHalf& header);
// The number that the first new note record receives: highestNoteRecord + 1,
// a fraction made whole as a record number is (a half going to the even one).
long firstNewNoteRecordOf(const NoteHalf& header);
// Reads the header half; stores n when n is at least the stored number; writes
// the half back in either case.
void raiseHighestNoteRecord(RecordFile& notes, long n);
// The same on a header half already read (and unchanged since); the half is
// updated to what was written.
void raiseHighestNoteRecord(RecordFile& notes, long n, NoteHalf& header);

inline int nextNoteRecordOf(const NoteHalf& first) { return getInt16(&first[kNextNoteRecordOffset]); }
// Reads the first half of q, stores v as its nextNoteRecord, writes it back.
void setNextNoteRecord(RecordFile& notes, int64_t q, int v);

// Offset of the first end-of-text run (three NULs wholly inside the half, at
// or after its first text byte), if any.
std::optional<size_t> findEndOfTextRun(std::span<const uint8_t, kNoteHalfSize> half, Half h);
// Whether every byte of the half from `from` on is NUL.
bool nulFrom(std::span<const uint8_t, kNoteHalfSize> half, size_t from);
// Applies the end-of-text rule in memory: every byte from the run to the end
// of the half becomes NUL. Returns whether a run was found.
bool tidyHalf(NoteHalf& half, Half h);
// Reads the half, tidies it, writes it back whether or not it changed, and
// returns it as written.
NoteHalf tidyNoteHalf(RecordFile& notes, int64_t q, Half h);

// The bytes up to and including the last byte that is not NUL.
std::span<const uint8_t> textEndOf(const NoteHalf& half);

// Counts the lines of a note's text fed in chain order, half by half: each
// stored line counts 1, a line flagged 0x01 counts 2. NULs after the last
// line belong to no line.
class NoteLineCounter {
 public:
  void add(std::span<const uint8_t> text);
  long count() const { return count_; }

 private:
  long count_ = 0;
  long unconfirmed_ = 0;  // NUL-NUL pairs that count only if text follows
  bool afterNul_ = false;
  int seen_ = 0;  // bytes seen, up to 2, for the rule at the start
  uint8_t first_ = 0;
};
long countNoteLines(std::span<const uint8_t> text);

}  // namespace paf
