#pragma once
// Note text as textloom sees it once its note file check has tidied the
// file: each half cut at its first end-of-text run, and the second half of a
// record emptied when the record's text ended in its first half.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "paf/note_chain.h"

namespace notescan {

// 126 text bytes of the first half and 128 of the second.
inline constexpr size_t kRecordTextSize = paf::kNoteRecordSize - paf::kFirstHalfTextOffset;

struct MemberText {
  std::array<uint8_t, kRecordTextSize> bytes{};  // the tidied text bytes in order
  bool strayInFirst = false;                     // bytes after the end-of-text run of the first half
  bool strayInSecond = false;                    // bytes after the end-of-text run of the second half
  bool strayAfterEnd = false;  // a second half holding bytes after the text ended in the first
  bool empty() const;
  // Offset inside the note record of text byte i.
  static size_t recordOffset(size_t i) { return paf::kFirstHalfTextOffset + i; }
};

MemberText memberText(const paf::ChainMember& member);

// The lines of a note's text (the text bytes of its records in chain order):
// each line is a flag, its characters and a NUL; a flag 0x01 gives an empty
// line before its line. A NUL at the very start ends nothing and makes no
// line, and NULs after the last line belong to no line, as the line count
// has it. A line whose flag is missing (a character where a flag belongs)
// is kept whole.
std::vector<std::string> noteLines(std::span<const uint8_t> text);

}  // namespace notescan
