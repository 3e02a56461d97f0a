#include "paf/code_page.h"

#include <gtest/gtest.h>

namespace {

struct ToCodePageCase {
  const char* name;
  std::string utf8;
  std::string bytes;
};

TEST(CodePage437, TextTurnsIntoTheBytesPafStores) {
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

TEST(CodePage437, BytesShowAsTheirCharacters) {
  EXPECT_EQ(paf::codePage437ToUnicode(0x41), U'A');
  EXPECT_EQ(paf::codePage437ToUnicode(0x81), U'ü');
  EXPECT_EQ(paf::codePage437ToUnicode(0x84), U'ä');
  EXPECT_EQ(paf::codePage437ToUnicode(0xE1), U'ß');
  EXPECT_EQ(paf::codePage437ToUnicode(0xDB), U'█');
  EXPECT_EQ(paf::codePage437ToUtf8("H\x81rold"), "Hürold");
  // Every upper byte has a character of its own, and comes back as itself.
  for (int b = 128; b < 256; ++b) {
    char32_t ch = paf::codePage437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GT(ch, 0x7Fu) << b;
    EXPECT_EQ(paf::unicodeToCodePage437(ch), b) << b;
  }
}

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
  EXPECT_FALSE(paf::isValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(paf::isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(paf::isValidUtf8("\xC3"));          // cut short
}

}  // namespace
