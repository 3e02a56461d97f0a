#include "paf/byte_overlay.h"

#include <algorithm>
#include <cstring>

namespace paf {

std::vector<ByteOverlay::Run>::const_iterator ByteOverlay::firstEndingAfter(uint64_t offset) const {
  // The runs do not overlap: their ends rise with their offsets.
  return std::partition_point(runs_.begin(), runs_.end(), [&](const Run& r) { return r.end() <= offset; });
}

void ByteOverlay::put(uint64_t offset, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  const uint64_t end = offset + bytes.size();
  const auto first = firstEndingAfter(offset);
  auto last = first;  // one past the runs the new bytes touch
  while (last != runs_.end() && last->offset < end) ++last;
  // What they keep: the head of the first before the new bytes, the tail of
  // the last beyond them.
  Run replacing[3];
  size_t n = 0;
  if (first != last && first->offset < offset)
    replacing[n++] = {first->offset, first->at, static_cast<size_t>(offset - first->offset)};
  replacing[n++] = {offset, arena_.size(), bytes.size()};
  if (first != last && std::prev(last)->end() > end) {
    const Run& l = *std::prev(last);
    replacing[n++] = {end, l.at + static_cast<size_t>(end - l.offset), static_cast<size_t>(l.end() - end)};
  }
  for (auto r = first; r != last; ++r) bytes_ -= r->length;
  for (size_t i = 0; i < n; ++i) bytes_ += replacing[i].length;
  arena_.insert(arena_.end(), bytes.begin(), bytes.end());
  // In place as far as the counts allow: a run written again over the same
  // bytes moves no other.
  auto at = runs_.begin() + (first - runs_.cbegin());
  const auto touched = static_cast<size_t>(last - first);
  const size_t same = std::min(touched, n);
  std::copy_n(replacing, same, at);
  if (touched > n)
    runs_.erase(at + static_cast<long>(same), at + static_cast<long>(touched));
  else
    runs_.insert(at + static_cast<long>(same), replacing + same, replacing + n);
}

void ByteOverlay::copyOnto(uint64_t offset, std::span<uint8_t> out) const {
  const uint64_t end = offset + out.size();
  for (auto r = firstEndingAfter(offset); r != runs_.end() && r->offset < end; ++r) {
    const uint64_t from = std::max(offset, r->offset);
    const uint64_t to = std::min(end, r->end());
    std::memcpy(out.data() + (from - offset), arena_.data() + r->at + (from - r->offset), to - from);
  }
}

bool ByteOverlay::covers(uint64_t offset, uint64_t length) const {
  const auto r = firstEndingAfter(offset);
  return r != runs_.end() && r->offset <= offset && r->end() >= offset + length;
}

bool ByteOverlay::overlaps(uint64_t offset, uint64_t length) const {
  const auto r = firstEndingAfter(offset);
  return r != runs_.end() && r->offset < offset + length;
}

void ByteOverlay::cut(uint64_t length) {
  auto r = runs_.begin() + (firstEndingAfter(length) - runs_.cbegin());
  if (r != runs_.end() && r->offset < length) {
    bytes_ -= static_cast<size_t>(r->end() - length);
    r->length = static_cast<size_t>(length - r->offset);
    ++r;
  }
  for (auto k = r; k != runs_.end(); ++k) bytes_ -= k->length;
  runs_.erase(r, runs_.end());
}

}  // namespace paf
