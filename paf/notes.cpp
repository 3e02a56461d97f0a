#include "paf/notes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "paf/coding.h"

namespace paf {

NoteHalf readNoteHalf(RecordFile& notes, int64_t q, Half h) {
  NoteHalf half{};
  notes.read(noteHalfRecord(q, h), half);
  return half;
}

void writeNoteHalf(RecordFile& notes, int64_t q, Half h, const NoteHalf& half) {
  notes.write(noteHalfRecord(q, h), half);
}

static std::span<const uint8_t> highestField(const NoteHalf& header) {
  return std::span<const uint8_t>(&header[kHighestNoteRecordOffset], kHighestNoteRecordWidth);
}

long highestNoteRecordOf(const NoteHalf& header) {
  return static_cast<long>(std::nearbyint(readDecimal(highestField(header))));
}

long firstNewNoteRecordOf(const NoteHalf& header) {
  return static_cast<long>(roundRecordNumber(readDecimal(highestField(header)) + 1));
}

long readHighestNoteRecord(RecordFile& notes) {
  return highestNoteRecordOf(readNoteHalf(notes, 0, Half::First));
}

void raiseHighestNoteRecord(RecordFile& notes, long n, NoteHalf& header) {
  if (static_cast<double>(n) >= readDecimal(highestField(header)))
    writeDecimalField(std::span<uint8_t>(&header[kHighestNoteRecordOffset], kHighestNoteRecordWidth), n);
  writeNoteHalf(notes, 0, Half::First, header);
}

void raiseHighestNoteRecord(RecordFile& notes, long n) {
  NoteHalf header = readNoteHalf(notes, 0, Half::First);
  raiseHighestNoteRecord(notes, n, header);
}

void setNextNoteRecord(RecordFile& notes, int64_t q, int v) {
  NoteHalf first = readNoteHalf(notes, q, Half::First);
  putInt16(&first[kNextNoteRecordOffset], v);
  writeNoteHalf(notes, q, Half::First, first);
}

namespace {

// Which bytes of a half are NUL, one bit per byte: bit i of `low` for byte i,
// bit i of `high` for byte 64 + i. The note file check asks this of every
// half of NOTES2.DAT, so it is made 16 bytes at a time where the processor
// can.
struct NulBits {
  static_assert(kNoteHalfSize == 128);
  uint64_t low = 0;
  uint64_t high = 0;

  explicit NulBits(std::span<const uint8_t, kNoteHalfSize> half) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0; i < 8; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(half.data() + 16 * i));
      const auto bits =
          static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))));
      (i < 4 ? low : high) |= bits << (16 * (i % 4));
    }
#else
    for (size_t i = 0; i < kNoteHalfSize; ++i) (i < 64 ? low : high) |= uint64_t{half[i] == 0} << (i % 64);
#endif
  }
  // The bits from `from` on (below 128).
  static uint64_t above(size_t from) { return from >= 64 ? 0 : ~uint64_t{0} << from; }
};

// The first byte from `p` on that is not NUL, `end` when there is none;
// eight bytes at a time.
const uint8_t* pastNuls(const uint8_t* p, const uint8_t* end) {
  if constexpr (std::endian::native == std::endian::little) {
    for (uint64_t word; end - p >= 8; p += 8) {
      std::memcpy(&word, p, sizeof word);
      if (word != 0) return p + std::countr_zero(word) / 8;
    }
  }
  while (p < end && *p == 0) ++p;
  return p;
}

}  // namespace

std::optional<size_t> findEndOfTextRun(std::span<const uint8_t, kNoteHalfSize> half, Half h) {
  const NulBits nul(half);
  // A run begins at byte k when bytes k, k + 1 and k + 2 are NUL; no run
  // begins at 126 or 127, whose third byte would lie beyond the half.
  const uint64_t low = nul.low & (nul.low >> 1 | nul.high << 63) & (nul.low >> 2 | nul.high << 62);
  const uint64_t high = nul.high & nul.high >> 1 & nul.high >> 2;
  const size_t start = textStartOf(h);
  if (uint64_t runs = low & NulBits::above(start)) return static_cast<size_t>(std::countr_zero(runs));
  if (high) return 64 + static_cast<size_t>(std::countr_zero(high));
  return std::nullopt;
}

bool nulFrom(std::span<const uint8_t, kNoteHalfSize> half, size_t from) {
  const NulBits nul(half);
  const uint64_t all = ~uint64_t{0};
  if (from >= 64) return (nul.high | ~NulBits::above(from - 64)) == all;
  return (nul.low | ~NulBits::above(from)) == all && nul.high == all;
}

bool tidyHalf(NoteHalf& half, Half h) {
  auto run = findEndOfTextRun(half, h);
  if (!run) return false;
  std::fill(half.begin() + static_cast<std::ptrdiff_t>(*run), half.end(), uint8_t{0});
  return true;
}

NoteHalf tidyNoteHalf(RecordFile& notes, int64_t q, Half h) {
  NoteHalf half = readNoteHalf(notes, q, h);
  tidyHalf(half, h);
  writeNoteHalf(notes, q, h, half);
  return half;
}

std::span<const uint8_t> textEndOf(const NoteHalf& half) {
  const NulBits nul(half);
  size_t end = 0;
  if (~nul.high)
    end = kNoteHalfSize - static_cast<size_t>(std::countl_one(nul.high));
  else if (~nul.low)
    end = 64 - static_cast<size_t>(std::countl_one(nul.low));
  return std::span<const uint8_t>(half.data(), end);
}

void NoteLineCounter::add(std::span<const uint8_t> text) {
  auto step = [this](uint8_t b) {
    // The rule at the start of the text: a first flag 0x01 counts 2; a first
    // 0x00 followed by a character counts 1.
    if (seen_ < 2) {
      if (seen_ == 0) {
        first_ = b;
        if (b == kEmptyLineBeforeFlag) count_ += 2;
      } else if (first_ == 0 && b != 0 && b != 1) {
        count_ += 1;
      }
      ++seen_;
    }
    if (b != 0) {
      count_ += unconfirmed_;  // text follows: those empty-flag pairs were lines
      unconfirmed_ = 0;
    }
    if (afterNul_) {
      afterNul_ = false;
      if (b == 0) {
        ++unconfirmed_;
        return;
      }
      if (b == 1) {
        count_ += 2;
        return;
      }
    } else if (b == 0) {
      afterNul_ = true;
    }
  };
  const uint8_t* p = text.data();
  const uint8_t* const end = p + text.size();
  while (p < end) {
    if (seen_ < 2) {
      step(*p++);
      continue;
    }
    // A run of NULs: each NUL after a NUL makes an empty-flag pair.
    const uint8_t* nul = pastNuls(p, end);
    if (nul > p) {
      auto nuls = nul - p;
      if (afterNul_) {
        ++unconfirmed_;
        --nuls;
      }
      unconfirmed_ += nuls / 2;
      afterNul_ = nuls % 2 == 1;
      p = nul;
      continue;
    }
    // A character, and the characters after it, which change nothing.
    step(*p++);
    const void* next = std::memchr(p, 0, static_cast<size_t>(end - p));
    p = next ? static_cast<const uint8_t*>(next) : end;
  }
}

long countNoteLines(std::span<const uint8_t> text) {
  NoteLineCounter counter;
  counter.add(text);
  return counter.count();
}

}  // namespace paf
