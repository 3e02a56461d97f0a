#pragma once
// The characters of a line of the text file that the notes keep.

#include <string>
#include <string_view>

namespace import {

// Tabs become blanks up to the next multiple of this many kept characters.
inline constexpr size_t kTabWidth = 8;

// The line as the notes store it. Codes 32 to 127 are kept; a tab becomes
// blanks up to the next multiple of 8 characters kept so far; every other
// control code is removed. In a UTF-8 text file (`utf8`) a character above
// U+007F becomes its code page 437 byte, or its transliteration
// (paf::utf8ToCodePage437), and counts as the characters it became; in any
// other file the bytes 128 to 255 are removed.
std::string noteCharacters(std::string_view line, bool utf8);

}  // namespace import
