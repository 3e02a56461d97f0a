#pragma once
// PAF's character set: names and note text are stored in IBM PC code page
// 437, where bytes 0 to 127 are ASCII and bytes 128 to 255 hold accented
// letters, Greek letters, symbols and box drawing (0x81 is "ü", 0x82 "é",
// 0xE1 "ß"). The mapping is ICU's "ibm-437" converter's, taken into a table
// when the system is built; nothing here depends on the user's locale.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace paf {

// The Unicode character that byte `byte` stands for in code page 437.
// Bytes 0 to 127 are their ASCII code points.
char32_t codePage437ToUnicode(uint8_t byte);

// The code page 437 byte (128 to 255) of a character above U+007F, or 0 when
// the code page has no such character. MICRO SIGN (U+00B5) is 0xE6, as is
// GREEK SMALL LETTER MU (U+03BC), the character the converter gives 0xE6.
uint8_t unicodeToCodePage437(char32_t ch);

// Bytes in code page 437 as UTF-8 text.
std::string codePage437ToUtf8(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// The bytes of `bytes` that are no part of a well-formed UTF-8 character.
size_t strayUtf8Bytes(std::string_view bytes);

// UTF-8 text as code page 437 bytes. ASCII is kept as it is, control codes
// included. A character above U+007F becomes its code page 437 byte when the
// code page has it; each maximal run of other characters is transliterated
// as one string with ICU's "Any-Latin; Latin-ASCII" (Ø to O, Иван to Ivan),
// and each resulting character is kept as ASCII 32 to 126 or as its code
// page 437 byte; whatever is left over is removed, and so are ill-formed
// bytes.
std::string utf8ToCodePage437(std::string_view utf8);

// Text of a text file as code page 437 bytes: as utf8ToCodePage437, but the
// text is first put in Unicode's composed form (NFC: e and a combining acute
// accent are é, 0x82; OHM SIGN is Ω, 0xEA), and what the transliteration
// leaves outside ASCII and the code page takes its form in one fixed table
// of ASCII forms (asciiForms(): € as "EUR", ™ as "TM", • as "*"). Only what
// is then left is removed; each such character is appended to `dropped`
// when it is given.
std::string textToCodePage437(std::string_view utf8, std::u32string* dropped = nullptr);

// One entry of the table of ASCII forms; `ascii` may be empty, for a
// character that shows nothing (a zero-width space).
struct AsciiForm {
  char32_t ch;
  std::string_view ascii;
};
// The table, sorted by character.
std::span<const AsciiForm> asciiForms();

// Windows-1252 text (and so Latin-1) as UTF-8, by ICU's windows-1252
// converter. Bytes 0 to 127 are kept as they are.
std::string windows1252ToUtf8(std::string_view bytes);

// UTF-8 text in which a byte that is no part of a well-formed character is
// read as Windows-1252; as UTF-8.
std::string utf8OrWindows1252ToUtf8(std::string_view bytes);

// UTF-16 text as UTF-8: little-endian, or big-endian after the byte-order
// mark FE FF; a byte-order mark (FF FE or FE FF) at the start is dropped. A
// unit that stands for no character becomes U+FFFD.
std::string utf16ToUtf8(std::string_view bytes);

// The capital of a code page 437 letter above 127 when the code page has
// one (0x81 "ü" to 0x9A "Ü"); every other byte as it is.
uint8_t upperCodePage437(uint8_t byte);

}  // namespace paf
