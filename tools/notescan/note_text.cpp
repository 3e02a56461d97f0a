#include "tools/notescan/note_text.h"

#include <algorithm>

namespace notescan {

namespace {

bool anyByte(const paf::NoteHalf& half, size_t from) {
  return std::any_of(half.begin() + static_cast<std::ptrdiff_t>(from), half.end(),
                     [](uint8_t b) { return b != 0; });
}

}  // namespace

bool MemberText::empty() const {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

MemberText memberText(const paf::ChainMember& member) {
  MemberText t;
  paf::NoteHalf first = member.first;
  paf::NoteHalf second = member.second;
  if (auto run = paf::findEndOfTextRun(first, paf::Half::First)) {
    t.strayInFirst = anyByte(first, *run);
    t.strayAfterEnd = anyByte(second, 0);
    paf::tidyHalf(first, paf::Half::First);
    second.fill(0);
  } else if (auto run2 = paf::findEndOfTextRun(second, paf::Half::Second)) {
    t.strayInSecond = anyByte(second, *run2);
    paf::tidyHalf(second, paf::Half::Second);
  }
  auto out = std::copy(first.begin() + paf::kFirstHalfTextOffset, first.end(), t.bytes.begin());
  std::copy(second.begin(), second.end(), out);
  return t;
}

std::vector<std::string> noteLines(std::span<const uint8_t> text) {
  // The text ends with its last byte that is not NUL and the NUL after it.
  size_t end = text.size();
  while (end > 0 && text[end - 1] == 0) --end;
  std::vector<std::string> lines;
  if (end == 0) return lines;

  auto isFlag = [](uint8_t b) { return b == paf::kPlainLineFlag || b == paf::kEmptyLineBeforeFlag; };
  size_t i = 0;
  // A leading NUL that no flagged line follows at once is a terminator
  // without a line (textloom leaves one before the text it adds to a record
  // that held none).
  if (text[0] == 0 && end > 1 && isFlag(text[1])) i = 1;
  while (i < end) {
    uint8_t flag = text[i];
    if (flag == paf::kEmptyLineBeforeFlag) lines.emplace_back();
    if (isFlag(flag)) ++i;
    std::string line;
    while (i < end && text[i] != 0) line += static_cast<char>(text[i++]);
    lines.push_back(std::move(line));
    ++i;  // the terminator
  }
  return lines;
}

}  // namespace notescan
