#pragma once
// Encoding of the values stored in PAF's files: 16-bit little-endian two's
// complement integers and decimal numbers held as text; and the unsigned
// integers of the system's own files.

#include <cstddef>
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

// Unsigned little-endian integers of the system's own files (the journal,
// the undo record).
inline uint32_t getUint32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t getUint64(const uint8_t* p) {
  return static_cast<uint64_t>(getUint32(p)) | static_cast<uint64_t>(getUint32(p + 4)) << 32;
}
inline void putUint32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putUint64(uint8_t* p, uint64_t v) {
  putUint32(p, static_cast<uint32_t>(v));
  putUint32(p + 4, static_cast<uint32_t>(v >> 32));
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
