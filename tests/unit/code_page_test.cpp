/*
 * Checks the conversions between Unicode text and code page 437, the bytes PAF stores. Typed names
 * and the text of text files take separate routes: both fall back on Latin letters for what the
 * code page lacks, but the text route also composes accents, uses a table of ASCII forms and
 * reports what it dropped. Other tests turn Windows-1252, UTF-16 and mixed bytes into UTF-8, and
 * go back from code page bytes to characters. The tests share no state; most are tables of input
 * and expected bytes.
 */
#include "paf/code_page.h"

#include <gtest/gtest.h>

namespace {

struct ToCodePageCase {
  const char* name;
  std::string utf8;
  std::string bytes;
};

TEST(CodePage437, TextTurnsIntoTheBytesPafStores) {
  // Some literals are split because a hex escape swallows every hex digit after it: \xA2 followed
  // by dz would be read as \xA2d. In that case ó has its own byte 0xA2, while Ł and ź have none
  // and fall back to L and z. Of ill-formed input just the bad bytes go: in \xC3( the lead byte is
  // dropped and the bracket stays.
  const ToCodePageCase cases[] = {
      {"ascii and controls kept", "Born\t1842\r", "Born\t1842\r"},
      {"letters of the code page", "café Müller ß", "caf\x82 M\x81ller \xE1"},
      {"capitals of the code page", "ÄÖÜÉ", "\x8E\x99\x9A\x90"},
      {"symbols of the code page", "½ £ ±", "\xAB \x9C \xF1"},
      {"Norwegian", "Ø Åse",
       "O \x8F"
       "se"},
      {"Polish", "Łódź",
       "L\xA2"
       "dz"},
      {"Czech", "Dvořák", "Dvor\xA0k"},
      {"Cyrillic, a run at once", "Иван Петров", "Ivan Petrov"},
      {"Greek outside the code page", "Λόγος", "Logos"},
      {"Greek: alpha in the code page, beta not", "αβ",
       "\xE0"
       "b"},
      {"left over is removed", "a\u4E2Db", "azhongb"},
      {"an emoji has no Latin form", "a\U0001F600b", "ab"},
      {"ill-formed bytes are removed", "a\xC3(b\xFF", "a(b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paf::utf8ToCodePage437(c.utf8), c.bytes);
  }
}

// The text of a text file: composed first, then as the typed text, with the
// ASCII forms of what the code page lacks; only what is left is dropped, and
// told.
TEST(CodePage437, TextOfATextFileTakesEveryPlaceItHas) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string bytes;
    std::u32string dropped;
  };
  // Composition has to come first: e followed by U+0301 becomes é and so 0x82, where the two taken
  // singly would lose the accent. A character the code page has keeps its own byte, such as 0xF8
  // for the degree sign, and is not spelled out in ASCII.
  const Case cases[] = {
      {"ASCII as it is", "Born\t1842\r", "Born\t1842\r", U""},
      {"a decomposed e acute is 0x82", "cafe\u0301", "caf\x82", U""},
      {"OHM SIGN is omega, 0xEA", "10 \u2126", "10 \xEA", U""},
      {"ANGSTROM SIGN is A ring, 0x8F", "\u212B", "\x8F", U""},
      {"micro sign and mu are both 0xE6", "5 \u00B5m, 5 \u03BCm", "5 \xE6m, 5 \xE6m", U""},
      {"euro, trade mark, bullet", "\u2022 5 \u20AC Acme\u2122", "* 5 EUR AcmeTM", U""},
      {"dagger for died", "\u2020 1901", "+ 1901", U""},
      {"invisible characters show nothing", "a\u200Bb\u2060c\uFEFF", "abc", U""},
      {"curly quotes and dashes by the transliteration", "\u201CJo\u201D \u2013 \u2018x\u2019",
       "\"Jo\" - 'x'", U""},
      {"an emoji is dropped and told", "a\U0001F600b\u2603", "ab", U"\U0001F600\u2603"},
      {"what the code page has is no ASCII form", "\u00B0 \u00BD", "\xF8 \xAB", U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts empty for each case and collects the lost characters in the order of the text, here
    // the emoji and then the snowman.
    std::u32string dropped;
    EXPECT_EQ(paf::textToCodePage437(c.utf8, &dropped), c.bytes);
    EXPECT_EQ(dropped, c.dropped);
  }
  // Every entry of the table lands as its ASCII form.
  for (const paf::AsciiForm& f : paf::asciiForms()) {
    std::string utf8;
    // Encodes the character by hand, in two bytes below U+0800 and three from there on, which
    // holds for U+0080 to U+FFFF. The euro sign U+20AC gives 0xE2, 0x82, 0xAC.
    char32_t ch = f.ch;
    utf8 +=
        ch < 0x800
            ? std::string{static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F))}
            : std::string{static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (ch & 0x3F))};
    // The angle brackets around the character show that its neighbours are left alone and that
    // nothing is added beside the ASCII form.
    std::u32string dropped;
    EXPECT_EQ(paf::textToCodePage437("<" + utf8 + ">", &dropped), "<" + std::string(f.ascii) + ">")
        << std::hex << static_cast<uint32_t>(ch);
    EXPECT_EQ(dropped, U"");
  }
  // A name typed at a prompt keeps its rules: no ASCII forms there.
  EXPECT_EQ(paf::utf8ToCodePage437("a\u20ACb"), "ab");
}

TEST(CodePage437, OtherEncodingsAsUtf8) {
  EXPECT_EQ(paf::windows1252ToUtf8("Andr\xE9 \x93"
                                   "a\x94 \x80 \x81"),
            "Andr\u00E9 \u201C"
            "a\u201D \u20AC \u0081");
  // Valid UTF-8 sequences are kept and other bytes are read as Windows-1252: \xC3\xAB stays ë,
  // while the \xC3 before the bracket starts no sequence and becomes Ã.
  EXPECT_EQ(paf::utf8OrWindows1252ToUtf8("Zo\xC3\xAB \x93n\xC3\xA9"
                                         "e\x94 \xC3("),
            "Zo\u00EB \u201Cn\u00E9"
            "e\u201D \u00C3(");
  // The lengths are given because the text holds NUL bytes, at which a plain literal would end.
  // The byte order mark sets the order; without one the bytes are taken as little-endian.
  EXPECT_EQ(paf::utf16ToUtf8(std::string("\xFF\xFEJ\0\xE9\0", 6)), "J\u00E9");
  EXPECT_EQ(paf::utf16ToUtf8(std::string("\xFE\xFF\0J\0\xE9", 6)), "J\u00E9");
  EXPECT_EQ(paf::utf16ToUtf8(std::string("J\0\xE9\0", 4)), "J\u00E9");
  // Four bytes belong to no valid sequence: \xE9, the \xC3 before the bracket, and both bytes of
  // the cut-off \xF0\x9F.
  EXPECT_EQ(paf::strayUtf8Bytes("a\xC3\xA9\xE9\xC3(\xF0\x9F"), 4u);
}

TEST(CodePage437, BytesShowAsTheirCharacters) {
  EXPECT_EQ(paf::codePage437ToUnicode(0x41), U'A');
  EXPECT_EQ(paf::codePage437ToUnicode(0x81), U'ü');
  EXPECT_EQ(paf::codePage437ToUnicode(0x84), U'ä');
  EXPECT_EQ(paf::codePage437ToUnicode(0xE1), U'ß');
  EXPECT_EQ(paf::codePage437ToUnicode(0xDB), U'█');
  EXPECT_EQ(paf::codePage437ToUtf8("H\x81rold"), "Hürold");
  // Every upper byte has a character of its own, and comes back as itself.
  for (int b = 128; b < 256; ++b) {
    // Going there and back for all 128 upper bytes also proves that no two of them share a
    // character.
    char32_t ch = paf::codePage437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GT(ch, 0x7Fu) << b;
    EXPECT_EQ(paf::unicodeToCodePage437(ch), b) << b;
  }
}

// A letter whose capital the code page lacks comes back unchanged and does not lose its accent:
// 0x85 stays as it is and does not turn into a plain A.
TEST(CodePage437, CapitalsWhereTheCodePageHasThem) {
  EXPECT_EQ(paf::upperCodePage437(0x81), 0x9A);  // ü
  EXPECT_EQ(paf::upperCodePage437(0x84), 0x8E);  // ä
  EXPECT_EQ(paf::upperCodePage437(0x82), 0x90);  // é
  EXPECT_EQ(paf::upperCodePage437(0x85), 0x85);  // à: no À in the code page
  EXPECT_EQ(paf::upperCodePage437(0xE1), 0xE1);  // ß
  EXPECT_EQ(paf::upperCodePage437(0x9A), 0x9A);  // already a capital
  EXPECT_EQ(paf::upperCodePage437(0xDB), 0xDB);  // not a letter
  EXPECT_EQ(paf::upperCodePage437('a'), 'a');    // ASCII is left to the caller
}

TEST(CodePage437, WellFormedUtf8) {
  EXPECT_TRUE(paf::isValidUtf8("plain"));
  EXPECT_TRUE(paf::isValidUtf8("caf\xC3\xA9"));
  EXPECT_FALSE(paf::isValidUtf8("caf\xE9"));       // Latin-1
  // These two bytes would decode to 0x2F, the slash, which has to be written as one byte. The next
  // case would decode to U+D800.
  EXPECT_FALSE(paf::isValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(paf::isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(paf::isValidUtf8("\xC3"));          // cut short
}

}  // namespace
