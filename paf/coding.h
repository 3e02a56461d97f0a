#pragma once
// Encoding of the values stored in PAF's files: 16-bit little-endian two's
// complement integers and decimal numbers held as text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace paf {

inline int16_t getInt16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline void putInt16(uint8_t* p, int value) {
  auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Reads a decimal number from text: blanks, tabs and line feeds are skipped
// wherever they stand, an optional sign, digits, an optional fraction; reading
// stops at the first character that cannot continue the number. Text without
// digits reads as 0.
double readDecimal(std::string_view text);
double readDecimal(std::span<const uint8_t> bytes);

// `value` as left-justified digits filled with blanks to `width` bytes.
void writeDecimalField(std::span<uint8_t> field, long value);

// The shortest decimal text that reads back as the same value: plain digits
// for a whole number.
std::string shortestDecimal(double value);

}  // namespace paf
