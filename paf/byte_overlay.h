#pragma once
// Bytes laid over a file's own, as runs that do not overlap: a later put
// replaces what an earlier one left under it. The runs' bytes are kept one
// after the other in one buffer that clear() keeps for the next use.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace paf {

class ByteOverlay {
 public:
  void put(uint64_t offset, std::span<const uint8_t> bytes);
  // Copies the bytes the runs hold over [offset, offset + out.size()) onto out.
  void copyOnto(uint64_t offset, std::span<uint8_t> out) const;
  // True when one run holds every byte of [offset, offset + length).
  bool covers(uint64_t offset, uint64_t length) const;
  bool overlaps(uint64_t offset, uint64_t length) const;
  // Forgets every byte from `length` on.
  void cut(uint64_t length);

  // Calls fn(offset, bytes) for each run, in the order of their offsets.
  template <typename Fn>
  void forEachRun(Fn fn) const {
    for (const Run& r : runs_) fn(r.offset, std::span<const uint8_t>(arena_.data() + r.at, r.length));
  }
  size_t bytes() const { return bytes_; }
  void clear() {
    runs_.clear();
    arena_.clear();
    bytes_ = 0;
  }

 private:
  struct Run {
    uint64_t offset;
    size_t at;  // in arena_
    size_t length;
    uint64_t end() const { return offset + length; }
  };
  // The first run that ends after `offset`.
  std::vector<Run>::const_iterator firstEndingAfter(uint64_t offset) const;
  std::vector<Run> runs_;  // sorted by offset
  std::vector<uint8_t> arena_;
  size_t bytes_ = 0;
};

}  // namespace paf
