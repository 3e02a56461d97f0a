#pragma once
// The writes a group of the journal holds back, as spans of the journal: 16
// bytes a write, whatever its length. The spans of the latest runs are kept
// apart and laid over the rest a few dozen runs at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace paf {

// Where a held-back write's bytes are: `length` bytes of the file from
// `offset`, kept in the journal from `pos`.
struct LogSpan {
  uint64_t offset;
  uint32_t pos;
  uint32_t length;
  friend bool operator==(const LogSpan&, const LogSpan&) = default;
};

// Lays `newer` over `spans`, in place: the spans of both, where they overlap
// those of `newer`; both sorted by offset and disjoint, as the result is.
void layOver(std::vector<LogSpan>& spans, const std::vector<LogSpan>& newer);

class HeldBack {
 public:
  // The spans of one run (sorted, disjoint), newer than all before.
  void add(std::vector<LogSpan> spans);
  // Calls fn for each span over [offset, offset + length), the newest last.
  template <typename Fn>
  void forEachOver(uint64_t offset, uint64_t length, Fn fn) const {
    auto over = [&](const std::vector<LogSpan>& spans) {
      auto it = std::upper_bound(spans.begin(), spans.end(), offset,
                                 [](uint64_t o, const LogSpan& span) { return o < span.offset; });
      if (it != spans.begin()) --it;
      for (; it != spans.end() && it->offset < offset + length; ++it)
        if (it->offset + it->length > offset) fn(*it);
    };
    over(spans_);
    for (const auto& run : recent_) over(run);
  }
  bool overlaps(uint64_t offset, uint64_t length) const;
  // All spans, sorted and disjoint.
  const std::vector<LogSpan>& merged();
  // Forgets every byte from `length` on.
  void cut(uint64_t length);
  size_t size() const { return spans_.size() + recent_.size(); }
  void reserve(size_t spans) { spans_.reserve(spans); }
  void clear() {
    spans_ = {};
    recent_.clear();
  }

 private:
  static constexpr size_t kRecentRuns = 16;
  void merge();
  std::vector<LogSpan> spans_;
  std::vector<std::vector<LogSpan>> recent_;
};

}  // namespace paf
