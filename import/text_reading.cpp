/*
 * Tells what a text file's bytes will become on import. notPlainTextKind looks only at the leading
 * bytes it is handed, while readingSample and droppedCharacters walk the file line by line through
 * nextLine. Both rewind the caller's reader first, so neither depends on where the other left it,
 * and both move it.
 */
#include "import/text_reading.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <optional>

#include "import/line_filter.h"
#include "paf/code_page.h"
#include "paf/failure.h"

namespace importer {

using paf::TextReading;

namespace {

// The longest line the checks read whole, as the import reads it.
constexpr size_t kLongestLine = 32768;

struct Signature {
  // May hold a NUL, so the TIFF entries give their length: a bare literal would end at the NUL.
  std::string_view start;
  std::string_view kind;
};

// The first bytes of documents that are no plain text.
constexpr Signature kSignatures[] = {
    {"PK\x03\x04", "a ZIP archive (.docx, .odt, .xlsx)"},
    {"PK\x05\x06", "a ZIP archive (.docx, .odt, .xlsx)"},
    {"PK\x07\x08", "a ZIP archive (.docx, .odt, .xlsx)"},
    {"%PDF-", "a PDF document"},
    {"{\\rtf", "an RTF document"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "an OLE2 document (.doc, .xls)"},
    {"\x89PNG\r\n\x1A\n", "a PNG image"},
    {"\xFF\xD8\xFF", "a JPEG image"},
    {"GIF87a", "a GIF image"},
    {"GIF89a", "a GIF image"},
    {std::string_view("II*\0", 4), "a TIFF image"},
    {std::string_view("MM\0*", 4), "a TIFF image"},
};

// A BMP image begins with "BM", its length and four zero bytes.
bool isBitmap(std::string_view b) {
  // The length test comes first because substr throws when it starts past the end. The zeros
  // matter, since a plain text may well begin with "BM".
  return b.size() >= 10 && b.starts_with("BM") && b.substr(6, 4) == std::string_view("\0\0\0\0", 4);
}

// A WebP image is a RIFF file of the form WEBP.
bool isWebP(std::string_view b) {
  // Bytes 4 to 7 hold the RIFF length and are not compared; WAV and AVI files begin with RIFF too.
  return b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP";
}

// The next line, or nothing for a line too long for an import.
std::optional<std::string> nextLine(paf::LineReader& text) {
  try {
    return text.readLine(kLongestLine);
  } catch (const paf::Failure& f) {
    // Only the too-long line is absorbed; any other failure reaches the caller.
    if (f.error() != EFBIG) throw;
    return std::nullopt;
  }
}

bool holdsNonUtf8(std::string_view line) { return paf::strayUtf8Bytes(line) > 0; }

}  // namespace

std::string_view notPlainTextKind(std::string_view firstBytes) {
  for (const Signature& s : kSignatures)
    if (firstBytes.starts_with(s.start)) return s.kind;
  if (isBitmap(firstBytes)) return "a BMP image";
  if (isWebP(firstBytes)) return "a WebP image";
  return {};
}

bool mostlyUtf8(const paf::TextKind& kind) {
  constexpr uint64_t kOneIn = 20;
  // With 100 bytes above 127, 5 stray ones pass (5 * 20 = 100) and 6 do not.
  return kind.notUtf8 > 0 && kind.notUtf8 < kind.above127 && kind.notUtf8 * kOneIn <= kind.above127;
}

ReadingSample readingSample(paf::LineReader& text) {
  ReadingSample sample;
  const TextReading w = mostlyUtf8(text.kind()) ? TextReading::Utf8Windows1252 : TextReading::Windows1252;
  text.rewind();
  for (long n = 1; !text.atEnd(); ++n) {
    std::optional<std::string> line = nextLine(text);
    // A line passed over still counts in n, so the number reported is the line's place in the
    // file.
    if (!line || !holdsNonUtf8(*line)) continue;
    sample.line = n;
    sample.codePage437 = noteCharacters(*line, TextReading::CodePage437);
    sample.windows1252 = noteCharacters(*line, w);
    sample.removed = noteCharacters(*line, TextReading::Remove);
    break;
  }
  return sample;
}

DroppedCharacters droppedCharacters(paf::LineReader& text) {
  DroppedCharacters dropped;
  const TextReading reading = text.reading();
  if (!readsAsUnicode(reading)) return dropped;
  text.rewind();
  std::u32string left;
  for (long n = 1; !text.atEnd(); ++n) {
    std::optional<std::string> line = nextLine(text);
    if (!line) continue;
    left.clear();
    // Called only for what it appends to left, which is why left is cleared for each line.
    paf::textToCodePage437(unicodeOf(*line, reading), &left);
    if (left.empty()) continue;
    if (dropped.count == 0) dropped.firstLine = n;
    // Counts repeats, unlike first: characters X, X, Y add 3 here but two there.
    dropped.count += left.size();
    for (char32_t ch : left)
      if (dropped.first.size() < kDroppedShown && dropped.first.find(ch) == std::u32string::npos)
        dropped.first += ch;
  }
  return dropped;
}

std::string codePointText(char32_t ch) {
  char text[16];
  // Pads to four digits: 0x41 gives "U+0041".
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

}  // namespace importer
