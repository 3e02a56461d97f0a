#pragma once
// Bytes laid over a file's own, as runs that do not overlap: a later put
// replaces what an earlier one left under it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace paf {

class ByteOverlay {
 public:
  using Runs = std::map<uint64_t, std::vector<uint8_t>>;

  void put(uint64_t offset, std::span<const uint8_t> bytes);
  // Copies the bytes the runs hold over [offset, offset + out.size()) onto out.
  void copyOnto(uint64_t offset, std::span<uint8_t> out) const;
  // True when one run holds every byte of [offset, offset + length).
  bool covers(uint64_t offset, uint64_t length) const;
  bool overlaps(uint64_t offset, uint64_t length) const;
  // Forgets every byte from `length` on.
  void cut(uint64_t length);

  const Runs& runs() const { return runs_; }
  size_t bytes() const { return bytes_; }
  void clear() {
    runs_.clear();
    bytes_ = 0;
  }

 private:
  void insert(uint64_t offset, std::vector<uint8_t> bytes);
  Runs runs_;
  size_t bytes_ = 0;
};

}  // namespace paf
