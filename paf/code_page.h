#pragma once
// PAF's character set: names and note text are stored in IBM PC code page
// 437, where bytes 0 to 127 are ASCII and bytes 128 to 255 hold accented
// letters, Greek letters, symbols and box drawing (0x81 is "ü", 0x82 "é",
// 0xE1 "ß"). The mapping is ICU's "ibm-437" converter's, taken into a table
// when the system is built; nothing here depends on the user's locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace paf {

// The Unicode character that byte `byte` stands for in code page 437.
// Bytes 0 to 127 are their ASCII code points.
char32_t codePage437ToUnicode(uint8_t byte);

// The code page 437 byte (128 to 255) of a character above U+007F, or 0 when
// the code page has no such character.
uint8_t unicodeToCodePage437(char32_t ch);

// Bytes in code page 437 as UTF-8 text.
std::string codePage437ToUtf8(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// UTF-8 text as code page 437 bytes. ASCII is kept as it is, control codes
// included. A character above U+007F becomes its code page 437 byte when the
// code page has it; each maximal run of other characters is transliterated
// as one string with ICU's "Any-Latin; Latin-ASCII" (Ø to O, Иван to Ivan),
// and each resulting character is kept as ASCII 32 to 126 or as its code
// page 437 byte; whatever is left over is removed, and so are ill-formed
// bytes.
std::string utf8ToCodePage437(std::string_view utf8);

// The capital of a code page 437 letter above 127 when the code page has
// one (0x81 "ü" to 0x9A "Ü"); every other byte as it is.
uint8_t upperCodePage437(uint8_t byte);

}  // namespace paf
