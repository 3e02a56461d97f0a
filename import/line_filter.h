#pragma once
// The characters of a line of the text file that the notes keep.

#include <string>
#include <string_view>

#include "paf/file_access.h"

namespace importer {

// Tabs become blanks up to the next multiple of this many kept characters.
inline constexpr size_t kTabWidth = 8;

// The line of a text file read by `reading` (as a LineReader gives it, not
// AsFound) as the notes store it. Read as Unicode (UTF-8, UTF-16 or
// Windows-1252), a character above U+007F becomes its code page 437 byte, its
// transliteration or its ASCII form (paf::textToCodePage437) and counts as
// the characters it became; read as code page 437, the bytes above 127 stay
// as they are; with Remove they are removed. Then codes 32 to 127 and the
// code page's bytes are kept; a tab becomes blanks up to the next multiple of
// 8 characters kept so far; every other control code is removed.
std::string noteCharacters(std::string_view line, paf::TextReading reading);
// The same characters, as `line` itself when it keeps every byte as it is,
// else in `room`.
std::string_view noteCharacters(std::string_view line, paf::TextReading reading, std::string& room);

// True when `reading` reads a text as Unicode: UTF-8, UTF-16, Windows-1252.
bool readsAsUnicode(paf::TextReading reading);

// The line as Unicode text in UTF-8. REQUIRES: readsAsUnicode(reading).
std::string unicodeOf(std::string_view line, paf::TextReading reading);

}  // namespace importer
