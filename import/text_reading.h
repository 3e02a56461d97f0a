#pragma once
// What the characters of a text file will be: whether the file is a plain
// text at all, how its first line with a byte that is not UTF-8 would be
// stored under each reading, and which characters no reading can store.

#include <cstdint>
#include <string>
#include <string_view>

#include "paf/file_access.h"

namespace importer {

// The kind of document that a file beginning with `firstBytes` is when it is
// no plain text (a word-processor file, a PDF, an image), as a noun phrase
// ("a ZIP archive (.docx, .odt, .xlsx)"); empty for any other beginning.
std::string_view notPlainTextKind(std::string_view firstBytes);

// A text that is well-formed UTF-8 except for at most 1 in 20 of its bytes
// above 127: offered the reading Utf8Windows1252 rather than Windows1252.
bool mostlyUtf8(const paf::TextKind& kind);

// The first line of a text that holds a byte above 127 that is no part of a
// UTF-8 character, as the notes would store it under each reading.
struct ReadingSample {
  long line = 0;            // its number, from 1; 0 when no line holds one
  std::string codePage437;  // the bytes as they stand
  std::string windows1252;  // Windows-1252, or UTF-8 and Windows-1252 for a text mostlyUtf8
  std::string removed;      // the bytes above 127 removed
};

// Reads `text` from its start for its sample. The caller closes the file.
ReadingSample readingSample(paf::LineReader& text);

// What characters of a text read as Unicode have no place in the notes: no
// byte of code page 437, no transliteration, no ASCII form
// (paf::textToCodePage437).
struct DroppedCharacters {
  uint64_t count = 0;
  long firstLine = 0;    // the first line that holds one, from 1
  std::u32string first;  // the first few of them, each once
};
inline constexpr size_t kDroppedShown = 5;

// Reads `text` from its start for what its reading drops; nothing is dropped
// from a text not read as Unicode (line_filter.h). A line too long for an
// import is passed over: the import reports it.
DroppedCharacters droppedCharacters(paf::LineReader& text);

// A character as U+ and its hexadecimal code ("U+1F600").
std::string codePointText(char32_t ch);

}  // namespace importer
