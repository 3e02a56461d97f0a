#include "import/line_filter.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "paf/code_page.h"

namespace import {

namespace {

// UTF-8 lines in code page 437, remembered up to this many bytes: an import
// to all individuals converts the same lines once per individual, and ICU's
// transliteration is slow (some 50 us for a line of Cyrillic).
constexpr size_t kMostRemembered = 1 << 20;

std::string inCodePage437(std::string_view line) {
  bool ascii = true;
  for (char ch : line) ascii = ascii && static_cast<uint8_t>(ch) < 128;
  if (ascii) return std::string(line);
  static std::mutex lock;
  static std::unordered_map<std::string, std::string> remembered;
  static size_t rememberedBytes = 0;
  std::lock_guard<std::mutex> guard(lock);
  auto [it, added] = remembered.try_emplace(std::string(line));
  if (!added) return it->second;
  it->second = paf::utf8ToCodePage437(line);
  rememberedBytes += line.size() + it->second.size();
  std::string converted = it->second;
  if (rememberedBytes > kMostRemembered) {
    remembered.clear();
    rememberedBytes = 0;
  }
  return converted;
}

}  // namespace

std::string noteCharacters(std::string_view line, bool utf8) {
  std::string converted;
  if (utf8) {
    // ASCII and control codes come through as they are; every byte above
    // 127 is now a character of the code page.
    converted = inCodePage437(line);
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
