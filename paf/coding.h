#pragma once
// Encoding of the values stored in PAF's files: 16-bit little-endian two's
// complement integers and decimal numbers held as text; and the unsigned
// integers of the system's own files.

#include <array>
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

// A cyclic redundancy check of the bytes, bit-reflected, with the reversed
// polynomial `kPoly`, starting from `crc` (0 for the first piece): CRC-32
// (journal.h) and CRC-64 (undo.h) are made so. Eight bytes a step, by eight
// tables (slicing by 8): the journal checks every byte it writes.
template <typename T, T kPoly>
T reflectedCrc(const void* data, size_t length, T crc) noexcept {
  static constexpr auto kTables = [] {
    std::array<std::array<T, 256>, 8> t{};
    for (T i = 0; i < 256; ++i) {
      T c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? kPoly ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (size_t s = 1; s < 8; ++s)
      for (size_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
  }();
  auto p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (; length >= 8; p += 8, length -= 8) {
    const uint64_t v = static_cast<uint64_t>(crc) ^ getUint64(p);
    // Written out: the compiler keeps a loop over the eight tables a loop.
    crc = kTables[7][v & 0xFF] ^ kTables[6][(v >> 8) & 0xFF] ^ kTables[5][(v >> 16) & 0xFF] ^
          kTables[4][(v >> 24) & 0xFF] ^ kTables[3][(v >> 32) & 0xFF] ^ kTables[2][(v >> 40) & 0xFF] ^
          kTables[1][(v >> 48) & 0xFF] ^ kTables[0][v >> 56];
  }
  for (; length > 0; ++p, --length) crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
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
