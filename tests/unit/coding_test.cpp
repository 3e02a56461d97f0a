// The encoding of values in PAF's files: 16-bit little-endian integers and
// decimal numbers held as text; the shortest decimal form of a number; and
// the unsigned integers of the system's own files.

#include "paf/coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "paf/journal.h"
#include "paf/undo.h"

namespace {

TEST(Int16, DecodesLittleEndianTwosComplement) {
  struct Case {
    uint8_t bytes[2];
    int value;
  };
  // The low byte comes first, so 0x00 0x01 is 256. Both ends of the range are here, because the
  // sign sits in the top bit of the second byte.
  const Case cases[] = {
      {{0xFF, 0xFF}, -1},    {{0x00, 0x80}, -32768}, {{0x2A, 0x00}, 42},
      {{0xFF, 0x7F}, 32767}, {{0x00, 0x01}, 256},    {{0x00, 0x00}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paf::getInt16(c.bytes), c.value);
    // The third byte is a guard: it must still be 0xEE after two bytes have been written.
    uint8_t out[3] = {0xEE, 0xEE, 0xEE};
    paf::putInt16(out, c.value);
    EXPECT_EQ(out[0], c.bytes[0]) << c.value;
    EXPECT_EQ(out[1], c.bytes[1]) << c.value;
    EXPECT_EQ(out[2], 0xEE) << "wrote past the field for " << c.value;
  }
}

TEST(Unsigned, LittleEndianLowByteFirst) {
  // The value's top byte is 0x81, so its highest bit is set, and a conversion through a signed
  // type would show. The ninth byte is a guard, and the comparison of all nine further down
  // includes it.
  const uint8_t bytes[9] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81, 0xEE};
  EXPECT_EQ(paf::getUint32(bytes), 0x05060708u);
  EXPECT_EQ(paf::getUint64(bytes), 0x8102030405060708u);
  uint8_t out[9] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  paf::putUint64(out, 0x8102030405060708u);
  EXPECT_TRUE(std::equal(out, out + 9, bytes));
  // Overwrites the first four bytes of the earlier value. The fifth must keep its 0x04 from
  // before.
  paf::putUint32(out, 0xFFFFFFFEu);
  EXPECT_EQ(paf::getUint32(out), 0xFFFFFFFEu);
  EXPECT_EQ(out[4], 0x04) << "wrote past the field";
}

TEST(DecimalText, ReadsLikeTheHeaderCounts) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    double value;
  };
  // Blanks, tabs and line feeds are skipped even between digits, so "1 2" reads as 12. A NUL, a
  // letter or a sign after the digits ends the number, and text without digits is 0. The
  // twenty-digit case must equal the literal rounded once; adding up digit by digit in a double
  // could round several times and end elsewhere.
  const Case cases[] = {
      {"blank, digits, blanks", " 1234      ", 1234},
      {"blank, digits, NULs", " 1234\0\0\0\0\0"s, 1234},
      {"no digits", "          ", 0},
      {"only NULs", std::string(10, '\0'), 0},
      {"blank inside the digits", "1 2", 12},
      {"tab and line feed skipped", "\t1\n2 ", 12},
      {"stops at a letter", "12a34", 12},
      {"negative", " -7", -7},
      {"fraction", "2.5", 2.5},
      {"plus sign", "+8", 8},
      {"sign alone", " -  ", 0},
      {"fifteen digits", "999999999999999", 999999999999999.0},
      {"sixteen digits", "1234567890123456", 1234567890123456.0},
      {"a sign after the digits stops", "5-3", 5},
      {"a second sign stops", "--3", 0},
      {"digits, blanks, a point and more digits", "12  .5  ", 12.5},
      {"more digits than a double holds, rounded as written", "12345678901234567891", 12345678901234567891.0},
      {"whole number after a point", "7.", 7},
      {"digits after the stop ignored",
       "5\0"
       "99"s,
       5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paf::readDecimal(c.text), c.value) << c.name;
    // The same content as raw bytes, so that both overloads are held to the same rules.
    std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(paf::readDecimal(std::span<const uint8_t>(bytes)), c.value) << c.name << " (bytes)";
  }
}

TEST(DecimalText, WritesLeftJustifiedFilledWithBlanks) {
  struct Case {
    long value;
    const char* field;
  };
  // A value too long for the ten bytes loses its last digits: 12345678901 is written as
  // 1234567890. A minus sign takes one of the ten places. The last two values assume a long of 64
  // bits.
  const Case cases[] = {{42, "42        "},      {0, "0         "},           {1234567890, "1234567890"},
                        {-7, "-7        "},      {12345678901, "1234567890"},  // cut to the field
                        {LONG_MIN, "-922337203"}};
  for (const Case& c : cases) {
    // Twelve bytes with the field in the middle ten; the first and last are guards against writing
    // outside it.
    std::vector<uint8_t> field(12, 0xEE);
    paf::writeDecimalField(std::span<uint8_t>(field).subspan(1, 10), c.value);
    EXPECT_EQ(std::string(field.begin() + 1, field.end() - 1), c.field);
    EXPECT_EQ(field.front(), 0xEE);
    EXPECT_EQ(field.back(), 0xEE);
  }
}

TEST(ShortestDecimal, WholeNumbersAsDigitsFractionsInTheShortestFormThatReadsBack) {
  struct Case {
    double value;
    const char* text;  // nullptr: only the read-back is checked
  };
  // The cases with nullptr have no text fixed here; for them it is enough that the result holds no
  // blank and reads back as the same double.
  const Case cases[] = {
      {0, "0"},           {7, "7"},
      {-3, "-3"},         {32768, "32768"},
      {5.5, "5.5"},       {2.25, "2.25"},
      {0.1, "0.1"},       {-0.5, "-0.5"},
      {1.0 / 3, nullptr}, {std::sqrt(2.0), nullptr},
      {1e20, nullptr},    {123456.789, "123456.789"},
  };
  for (const Case& c : cases) {
    std::string text = paf::shortestDecimal(c.value);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    // Exact equality is meant: a form that is short but reads back as a neighbouring double would
    // change the value.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
  }
}

// A reflected CRC with the eight table lookups of a step written out, against
// the check done one bit at a time: every length and alignment of the steps
// and of the bytes left over, whole and in two pieces.
template <typename T>
void expectMatchesBitwiseCheck(T polynomial, T (*crc)(const void*, size_t, T)) {
  // The plain definition to compare with: start from all ones, take each byte from its lowest bit
  // up, shift right, and invert at the end. The polynomial must therefore be given in its
  // reflected form.
  auto bitwise = [&](const uint8_t* p, size_t n) {
    T c = ~T{0};
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
    }
    return static_cast<T>(~c);
  };
  std::vector<uint8_t> bytes(64);
  // 151 is odd, so the 64 bytes all differ (7, 158, 53 and so on) and a swapped or skipped byte
  // changes the result.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 151 + 7);
  // Eight starting offsets cover each alignment to an eight-byte step, and the lengths run from 0
  // to the end of the buffer, so each possible remainder occurs.
  for (size_t from = 0; from < 8; ++from)
    for (size_t n = 0; from + n <= bytes.size(); ++n) {
      const uint8_t* p = bytes.data() + from;
      EXPECT_EQ(crc(p, n, 0), bitwise(p, n)) << from << " " << n;
      // Feeds the first third's result in as the starting value for the rest: with n = 20 that is
      // 6 bytes and then 14. The result must not depend on where the data is cut.
      EXPECT_EQ(crc(p + n / 3, n - n / 3, crc(p, n / 3, 0)), bitwise(p, n)) << from << " " << n;
    }
}

TEST(Crc32, MatchesBitwiseCheck) { expectMatchesBitwiseCheck<uint32_t>(0xEDB88320u, &paf::crc32); }
TEST(Crc64, MatchesBitwiseCheck) { expectMatchesBitwiseCheck<uint64_t>(0xC96C5795D7870F42ull, &paf::crc64); }

}  // namespace
