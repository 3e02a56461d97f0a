// PAF dates on every 4-byte value: the text is empty or made of its parts,
// and it never outgrows the longest date.

#include <cstdlib>
#include <cstring>

#include "paf/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < paf::kPafDateSize) return 0;
  paf::PafDate date;
  std::memcpy(date.bytes.data(), data, paf::kPafDateSize);
  std::string text = paf::formatPafDate(date);
  bool shown = date.year() >= 1 && date.year() <= paf::kLastShownYear;
  if (shown == text.empty()) std::abort();
  // "Abt 31 Dec 1991/2246" and its blanks: at most 21 characters.
  if (text.size() > 22) std::abort();
  for (char ch : text)
    if (ch != ' ' && ch != '/' && !(ch >= '0' && ch <= '9') && !(ch >= 'A' && ch <= 'z')) std::abort();
  return 0;
}
