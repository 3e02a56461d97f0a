#include "paf/byte_overlay.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace paf {

void ByteOverlay::put(uint64_t offset, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  const uint64_t end = offset + bytes.size();
  auto it = runs_.lower_bound(offset);
  if (it != runs_.begin()) {
    // A run that begins before the new bytes keeps its head, and its tail
    // beyond them.
    auto& [start, run] = *std::prev(it);
    const uint64_t runEnd = start + run.size();
    if (runEnd > offset) {
      if (runEnd > end)
        insert(end, std::vector<uint8_t>(run.begin() + static_cast<long>(end - start), run.end()));
      bytes_ -= run.size() - (offset - start);
      run.resize(offset - start);
    }
  }
  for (it = runs_.lower_bound(offset); it != runs_.end() && it->first < end;) {
    const uint64_t runEnd = it->first + it->second.size();
    std::vector<uint8_t> tail;
    if (runEnd > end) tail.assign(it->second.begin() + static_cast<long>(end - it->first), it->second.end());
    bytes_ -= it->second.size();
    it = runs_.erase(it);
    if (!tail.empty()) insert(end, std::move(tail));
  }
  insert(offset, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void ByteOverlay::copyOnto(uint64_t offset, std::span<uint8_t> out) const {
  if (runs_.empty()) return;
  const uint64_t end = offset + out.size();
  auto it = runs_.upper_bound(offset);
  if (it != runs_.begin()) --it;
  for (; it != runs_.end() && it->first < end; ++it) {
    uint64_t from = std::max(offset, it->first);
    uint64_t to = std::min(end, it->first + it->second.size());
    if (from < to)
      std::memcpy(out.data() + (from - offset), it->second.data() + (from - it->first), to - from);
  }
}

bool ByteOverlay::covers(uint64_t offset, uint64_t length) const {
  auto it = runs_.upper_bound(offset);
  if (it == runs_.begin()) return false;
  --it;
  return it->first + it->second.size() >= offset + length;
}

bool ByteOverlay::overlaps(uint64_t offset, uint64_t length) const {
  auto it = runs_.upper_bound(offset);
  if (it != runs_.begin()) --it;
  for (; it != runs_.end() && it->first < offset + length; ++it)
    if (it->first + it->second.size() > offset) return true;
  return false;
}

void ByteOverlay::cut(uint64_t length) {
  auto it = runs_.lower_bound(length);
  if (it != runs_.begin()) {
    auto& [start, run] = *std::prev(it);
    if (start + run.size() > length) {
      bytes_ -= start + run.size() - length;
      run.resize(length - start);
    }
  }
  for (; it != runs_.end(); it = runs_.erase(it)) bytes_ -= it->second.size();
}

void ByteOverlay::insert(uint64_t offset, std::vector<uint8_t> bytes) {
  bytes_ += bytes.size();
  runs_[offset] = std::move(bytes);
}

}  // namespace paf
