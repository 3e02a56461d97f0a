#include "import/line_filter.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "paf/code_page.h"

namespace importer {

using paf::TextReading;

namespace {

// Lines in code page 437, remembered up to this many bytes: an import to all
// individuals converts the same lines once per individual, and ICU's
// transliteration is slow (some 50 us for a line of Cyrillic).
constexpr size_t kMostRemembered = 1 << 20;

// Whether every byte is a character from 32 to 127, which every reading
// keeps as it is; sixteen bytes at a time where the processor can.
bool plainCharacters(std::string_view line) {
  const char* p = line.data();
  const char* const end = p + line.size();
#if defined(__SSE2__)
  // Signed, the bytes above 127 are below 0.
  const __m128i below = _mm_set1_epi8(31);
  auto plain16 = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_movemask_epi8(_mm_cmpgt_epi8(bytes, below)) == 0xFFFF;
  };
  if (end - p >= 16) {
    for (; end - p > 16; p += 16)
      if (!plain16(p)) return false;
    // The last 16 bytes, some of them looked at already.
    return plain16(end - 16);
  }
#endif
  for (; p < end; ++p)
    if (static_cast<uint8_t>(*p) < 32 || static_cast<uint8_t>(*p) > 127) return false;
  return true;
}

bool isAscii(std::string_view line) {
  bool ascii = true;
  for (char ch : line) ascii = ascii && static_cast<uint8_t>(ch) < 128;
  return ascii;
}

std::string inCodePage437(std::string_view line, TextReading reading) {
  static std::mutex lock;
  static std::unordered_map<std::string, std::string> remembered[3];
  static size_t rememberedBytes = 0;
  const size_t table = reading == TextReading::Windows1252       ? 1
                       : reading == TextReading::Utf8Windows1252 ? 2
                                                                 : 0;
  std::lock_guard<std::mutex> guard(lock);
  auto [it, added] = remembered[table].try_emplace(std::string(line));
  if (!added) return it->second;
  it->second = paf::textToCodePage437(unicodeOf(line, reading));
  rememberedBytes += line.size() + it->second.size();
  std::string converted = it->second;
  if (rememberedBytes > kMostRemembered) {
    for (auto& r : remembered) r.clear();
    rememberedBytes = 0;
  }
  return converted;
}

}  // namespace

bool readsAsUnicode(TextReading reading) {
  return reading == TextReading::Utf8 || reading == TextReading::Utf16 ||
         reading == TextReading::Utf8Windows1252 || reading == TextReading::Windows1252;
}

std::string unicodeOf(std::string_view line, TextReading reading) {
  switch (reading) {
    case TextReading::Utf8Windows1252:
      return paf::utf8OrWindows1252ToUtf8(line);
    case TextReading::Windows1252:
      return paf::windows1252ToUtf8(line);
    default:  // UTF-8, and UTF-16 as the reader decoded it
      return std::string(line);
  }
}

std::string noteCharacters(std::string_view line, TextReading reading) {
  std::string room;
  return std::string(noteCharacters(line, reading, room));
}

std::string_view noteCharacters(std::string_view line, TextReading reading, std::string& room) {
  if (plainCharacters(line)) return line;
  const bool unicode = readsAsUnicode(reading);
  std::string converted;
  const bool converting = unicode && !isAscii(line);
  if (converting) {
    // ASCII and control codes come through as they are; every byte above
    // 127 is now a character of the code page.
    converted = inCodePage437(line, reading);
    line = converted;
  }
  const bool keepUpper = unicode || reading == TextReading::CodePage437;
  const auto keptAsIs = [&](char ch) {
    const auto code = static_cast<uint8_t>(ch);
    return code >= 32 && (code <= 127 || keepUpper);
  };
  room.clear();
  if (std::all_of(line.begin(), line.end(), keptAsIs)) {
    if (!converting) return line;
    room = std::move(converted);
    return room;
  }
  room.reserve(line.size());
  for (char ch : line) {
    auto code = static_cast<uint8_t>(ch);
    if (code == '\t') {
      room.append(kTabWidth - room.size() % kTabWidth, ' ');
    } else if (code >= 32 && (code <= 127 || keepUpper)) {
      room += ch;
    }
  }
  return room;
}

}  // namespace importer
