/*
 * Plays a queued script of keys to the program and records clears and beeps in order. Script calls
 * append to the queue and nextKey takes from its front.
 */
#include "console/memory_console.h"

#include <unicode/utf8.h>

namespace console {

void MemoryConsole::clear() {
  screen_.clear();
  ++clears_;
  events_.push_back("clear");
}

Key MemoryConsole::nextKey() {
  // The screen goes into the message to show where the program was still waiting.
  if (script_.empty()) throw ScriptExhausted("the test script has no more keys; screen:\n" + dump());
  Key k = script_.front();
  script_.pop_front();
  return k;
}

void MemoryConsole::beep() {
  ++beeps_;
  events_.push_back("beep");
}

MemoryConsole& MemoryConsole::key(Key k) {
  script_.push_back(k);
  return *this;
}

MemoryConsole& MemoryConsole::keys(std::string_view chars) {
  const auto* s = reinterpret_cast<const uint8_t*>(chars.data());
  auto length = static_cast<int32_t>(chars.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 ch;
    U8_NEXT(s, i, length, ch);
    if (ch > 0x7F) {
      script_.push_back(Key::typed(static_cast<char32_t>(ch)));
    } else {
      // On malformed UTF-8 `ch` is negative and `i` may have passed several bytes; stepping back
      // makes each byte its own key.
      i = start + 1;
      script_.push_back(Key::character(chars[static_cast<size_t>(start)]));
    }
  }
  return *this;
}

MemoryConsole& MemoryConsole::line(std::string_view text) {
  keys(text);
  return key(keys::Enter);
}

std::string MemoryConsole::dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string row = screen_.rowText(r);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    out += (r < 10 ? " " : "") + std::to_string(r) + "|" + row + "\n";
  }
  return out;
}

}  // namespace console
