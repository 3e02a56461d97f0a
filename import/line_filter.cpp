#include "import/line_filter.h"

#include <cstdint>

#include "paf/code_page.h"

namespace import {

std::string noteCharacters(std::string_view line, bool utf8) {
  std::string converted;
  if (utf8) {
    // ASCII and control codes come through as they are; every byte above
    // 127 is now a character of the code page.
    converted = paf::utf8ToCodePage437(line);
    line = converted;
  }
  std::string kept;
  kept.reserve(line.size());
  for (char ch : line) {
    auto code = static_cast<uint8_t>(ch);
    if (code == '\t') {
      kept.append(kTabWidth - kept.size() % kTabWidth, ' ');
    } else if (code >= 32 && (code <= 127 || utf8)) {
      kept += ch;
    }
  }
  return kept;
}

}  // namespace import
