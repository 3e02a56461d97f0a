#include "paf/code_page.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "paf/failure.h"

namespace paf {

namespace {

constexpr char kTransliteration[] = "Any-Latin; Latin-ASCII";

// The upper half of the code page, bytes 128 to 255, as ICU's "ibm-437"
// converter has it (generated when the system is built).
constexpr std::array<char32_t, 128> kUpperHalf = {
#include "paf/code_page_437.inc"
};

struct ByteOf {
  char32_t ch;
  uint8_t byte;
};

// Characters that the converter gives no byte but that stand for one: the
// converter reads 0xE6 as GREEK SMALL LETTER MU, and MICRO SIGN, the µ of
// every keyboard, is the same letter.
constexpr ByteOf kSecondSpellings[] = {{U'\u00B5', 0xE6}};
constexpr size_t kSpellings = 128 + std::size(kSecondSpellings);

// The same characters sorted, for the way back.
constexpr std::array<ByteOf, kSpellings> kByteOf = [] {
  std::array<ByteOf, kSpellings> a{};
  for (size_t i = 0; i < 128; ++i) a[i] = {kUpperHalf[i], static_cast<uint8_t>(128 + i)};
  for (size_t i = 0; i < std::size(kSecondSpellings); ++i) a[128 + i] = kSecondSpellings[i];
  std::sort(a.begin(), a.end(), [](const ByteOf& x, const ByteOf& y) { return x.ch < y.ch; });
  return a;
}();

// What the transliteration leaves outside ASCII and the code page, in ASCII.
// Sorted by character.
constexpr AsciiForm kAsciiFormTable[] = {
    {U'\u00A4', "*"},     // ¤ currency sign
    {U'\u00A6', "|"},     // ¦ broken bar
    {U'\u00A7', "S."},    // § section sign
    {U'\u00A8', "\""},    // ¨ diaeresis
    {U'\u00AF', "-"},     // ¯ macron
    {U'\u00B3', "3"},     // ³ superscript three
    {U'\u00B4', "'"},     // ´ acute accent
    {U'\u00B6', "P."},    // ¶ pilcrow
    {U'\u00B8', ","},     // ¸ cedilla
    {U'\u00B9', "1"},     // ¹ superscript one
    {U'\u2000', " "},     // the spaces of typesetting, en quad ...
    {U'\u2001', " "},     //
    {U'\u2002', " "},     //
    {U'\u2003', " "},     //
    {U'\u2004', " "},     //
    {U'\u2005', " "},     //
    {U'\u2006', " "},     //
    {U'\u2007', " "},     //
    {U'\u2008', " "},     //
    {U'\u2009', " "},     //
    {U'\u200A', " "},     // ... hair space
    {U'\u200B', ""},      // zero-width space
    {U'\u200C', ""},      // zero-width non-joiner
    {U'\u200D', ""},      // zero-width joiner
    {U'\u2020', "+"},     // † dagger: died
    {U'\u2021', "++"},    // ‡ double dagger
    {U'\u2022', "*"},     // • bullet
    {U'\u2028', " "},     // line separator
    {U'\u2029', " "},     // paragraph separator
    {U'\u202F', " "},     // narrow no-break space
    {U'\u2030', "o/oo"},  // ‰ per mille
    {U'\u205F', " "},     // medium mathematical space
    {U'\u2060', ""},      // word joiner
    {U'\u20AC', "EUR"},   // € euro sign
    {U'\u2122', "TM"},    // ™ trade mark sign
    {U'\u2260', "<>"},    // ≠ not equal to
    {U'\u25AA', "*"},     // ▪ small black square
    {U'\u25CB', "o"},     // ○ white circle
    {U'\u25CF', "*"},     // ● black circle
    {U'\u25E6', "o"},     // ◦ white bullet
    {U'\u2605', "*"},     // ★ black star
    {U'\u2606', "*"},     // ☆ white star
    {U'\u2713', "v"},     // ✓ check mark
    {U'\u2714', "v"},     // ✔ heavy check mark
    {U'\u3000', " "},     // ideographic space
    {U'\uFEFF', ""},      // zero-width no-break space (a byte-order mark)
};
static_assert(std::is_sorted(std::begin(kAsciiFormTable), std::end(kAsciiFormTable),
                             [](const AsciiForm& x, const AsciiForm& y) { return x.ch < y.ch; }));

const AsciiForm* asciiFormOf(char32_t ch) {
  auto it = std::lower_bound(std::begin(kAsciiFormTable), std::end(kAsciiFormTable), ch,
                             [](const AsciiForm& x, char32_t c) { return x.ch < c; });
  return it != std::end(kAsciiFormTable) && it->ch == ch ? it : nullptr;
}

icu::Transliterator& transliterator() {
  static std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(kTransliteration, UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !made) throw Failure(Operation::Other, kTransliteration, 0, u_errorName(status));
    return made;
  }();
  return *t;
}

void appendUtf8(std::string& out, char32_t ch) {
  char buf[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, U8_MAX_LENGTH, static_cast<UChar32>(ch), error);
  if (!error) out.append(buf, static_cast<size_t>(n));
}

// A transliterated run, each character kept as printable ASCII or as its
// code page byte; with `dropped`, a character that has neither takes its
// ASCII form, or is appended to `dropped`.
void appendTransliterated(std::string& out, const icu::UnicodeString& run, std::u32string* dropped) {
  icu::UnicodeString latin(run);
  {
    // ICU's transliterators are not safe to share between threads.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    transliterator().transliterate(latin);
  }
  for (int32_t i = 0; i < latin.length();) {
    UChar32 ch = latin.char32At(i);
    i = latin.moveIndex32(i, 1);
    if (ch >= 32 && ch <= 126) {
      out += static_cast<char>(ch);
    } else if (uint8_t b = unicodeToCodePage437(static_cast<char32_t>(ch))) {
      out += static_cast<char>(b);
    } else if (!dropped) {
      continue;
    } else if (const AsciiForm* form = asciiFormOf(static_cast<char32_t>(ch))) {
      out += form->ascii;
    } else {
      dropped->push_back(static_cast<char32_t>(ch));
    }
  }
}

// UTF-8 as code page 437 bytes (utf8ToCodePage437), with the ASCII forms
// and the record of what was dropped when `dropped` is given.
std::string toCodePage437(std::string_view utf8, std::u32string* dropped) {
  std::string out;
  out.reserve(utf8.size());
  icu::UnicodeString run;  // characters the code page does not have
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  auto length = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < length;) {
    UChar32 ch;
    U8_NEXT(s, i, length, ch);
    if (ch < 0) continue;  // an ill-formed byte is removed
    uint8_t b = ch <= 0x7F ? static_cast<uint8_t>(ch) : unicodeToCodePage437(static_cast<char32_t>(ch));
    if (b == 0 && ch != 0) {
      run.append(ch);
      continue;
    }
    if (!run.isEmpty()) {
      appendTransliterated(out, run, dropped);
      run.remove();
    }
    out += static_cast<char>(b);
  }
  if (!run.isEmpty()) appendTransliterated(out, run, dropped);
  return out;
}

const icu::Normalizer2& composed() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !nfc) throw Failure(Operation::Other, "NFC", 0, u_errorName(status));
  return *nfc;
}

// The upper half of Windows-1252 as ICU's converter reads it.
const std::array<char32_t, 128>& windows1252UpperHalf() {
  static const std::array<char32_t, 128> table = [] {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-1252", &status);
    if (U_FAILURE(status)) throw Failure(Operation::Other, "windows-1252", 0, u_errorName(status));
    std::array<char32_t, 128> t{};
    for (int b = 128; b < 256; ++b) {
      char in = static_cast<char>(b);
      UChar out[2];
      status = U_ZERO_ERROR;
      int32_t n = ucnv_toUChars(cnv, out, 2, &in, 1, &status);
      t[static_cast<size_t>(b - 128)] = U_SUCCESS(status) && n == 1 ? out[0] : U'\uFFFD';
    }
    ucnv_close(cnv);
    return t;
  }();
  return table;
}

void appendWindows1252(std::string& out, uint8_t b) {
  if (b < 128)
    out += static_cast<char>(b);
  else
    appendUtf8(out, windows1252UpperHalf()[b - 128]);
}

}  // namespace

char32_t codePage437ToUnicode(uint8_t byte) { return byte < 128 ? byte : kUpperHalf[byte - 128]; }

uint8_t unicodeToCodePage437(char32_t ch) {
  if (ch <= 0x7F) return 0;
  auto it = std::lower_bound(kByteOf.begin(), kByteOf.end(), ch,
                             [](const ByteOf& x, char32_t c) { return x.ch < c; });
  return it != kByteOf.end() && it->ch == ch ? it->byte : 0;
}

std::string codePage437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (b < 128)
      out += c;
    else
      appendUtf8(out, codePage437ToUnicode(b));
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  auto length = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < length;) {
    UChar32 ch;
    U8_NEXT(s, i, length, ch);
    if (ch < 0) return false;
  }
  return true;
}

size_t strayUtf8Bytes(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  auto length = static_cast<int32_t>(bytes.size());
  size_t stray = 0;
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 ch;
    U8_NEXT(s, i, length, ch);
    if (ch < 0) stray += static_cast<size_t>(i - start);
  }
  return stray;
}

std::string utf8ToCodePage437(std::string_view utf8) { return toCodePage437(utf8, nullptr); }

std::string textToCodePage437(std::string_view utf8, std::u32string* dropped) {
  std::u32string ignored;
  if (!dropped) dropped = &ignored;
  bool ascii = true;
  for (char ch : utf8) ascii = ascii && static_cast<uint8_t>(ch) < 128;
  if (ascii) return std::string(utf8);
  const icu::Normalizer2& nfc = composed();
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  UErrorCode status = U_ZERO_ERROR;
  if (!nfc.isNormalized(text, status) || U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    icu::UnicodeString normal = nfc.normalize(text, status);
    if (U_SUCCESS(status)) {
      std::string again;
      normal.toUTF8String(again);
      return toCodePage437(again, dropped);
    }
  }
  return toCodePage437(utf8, dropped);
}

std::span<const AsciiForm> asciiForms() { return kAsciiFormTable; }

std::string windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) appendWindows1252(out, static_cast<uint8_t>(c));
  return out;
}

std::string utf8OrWindows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  auto length = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 ch;
    U8_NEXT(s, i, length, ch);
    if (ch >= 0) {
      out.append(bytes.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    } else {
      for (int32_t k = start; k < i; ++k) appendWindows1252(out, s[k]);
    }
  }
  return out;
}

std::string utf16ToUtf8(std::string_view bytes) {
  const char* name = "UTF-16LE";
  if (bytes.starts_with("\xFE\xFF")) {
    name = "UTF-16BE";
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFF\xFE")) {
    bytes.remove_prefix(2);
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &status);
  if (U_FAILURE(status)) throw Failure(Operation::Other, name, 0, u_errorName(status));
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), cnv, status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) throw Failure(Operation::Other, name, 0, u_errorName(status));
  std::string out;
  text.toUTF8String(out);
  return out;
}

uint8_t upperCodePage437(uint8_t byte) {
  if (byte < 128) return byte;
  char32_t ch = codePage437ToUnicode(byte);
  if (!u_isalpha(static_cast<UChar32>(ch))) return byte;
  auto upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(ch)));
  if (upper == ch) return byte;
  uint8_t b = unicodeToCodePage437(upper);
  return b ? b : byte;
}

}  // namespace paf
