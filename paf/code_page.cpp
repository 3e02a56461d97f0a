#include "paf/code_page.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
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

// The same characters sorted, for the way back.
constexpr std::array<ByteOf, 128> kByteOf = [] {
  std::array<ByteOf, 128> a{};
  for (size_t i = 0; i < a.size(); ++i) a[i] = {kUpperHalf[i], static_cast<uint8_t>(128 + i)};
  std::sort(a.begin(), a.end(), [](const ByteOf& x, const ByteOf& y) { return x.ch < y.ch; });
  return a;
}();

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
// code page byte.
void appendTransliterated(std::string& out, const icu::UnicodeString& run) {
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
    }
  }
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

std::string utf8ToCodePage437(std::string_view utf8) {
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
      appendTransliterated(out, run);
      run.remove();
    }
    out += static_cast<char>(b);
  }
  if (!run.isEmpty()) appendTransliterated(out, run);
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
