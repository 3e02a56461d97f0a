#pragma once
// The writes a group of the journal holds back, as spans of the journal: 16
// bytes a write, whatever its length. Three levels, newest last: the spans of
// the latest runs, each run apart; a middle vector the latest runs are laid
// over every 16 runs; and the main vector, the middle is laid over once it
// holds an eighth as many spans as the main one. So the work of merging grows
// with the spans held, not with their square, and a read searches at most 18
// vectors.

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
    over(middle_);
    for (const auto& run : recent_) over(run);
  }
  bool overlaps(uint64_t offset, uint64_t length) const;
  // All spans, sorted and disjoint.
  const std::vector<LogSpan>& merged();
  // Forgets every byte from `length` on.
  void cut(uint64_t length);
  // The writes held back: the main vector's spans as merged, and every span
  // added since as it was added. Laying the latest runs over the middle does
  // not change it; it bounds the spans the levels hold but for the pieces of
  // older spans that newer ones split in two.
  size_t size() const { return spans_.size() + added_; }
  void reserve(size_t spans) { spans_.reserve(spans); }
  void clear() {
    spans_ = {};
    middle_.clear();
    recent_.clear();
    added_ = 0;
  }

 private:
  static constexpr size_t kRecentRuns = 16;
  static constexpr size_t kMiddleShare = 8;  // the main vector's spans to one of the middle at most
  void mergeRecent();
  void merge();
  std::vector<LogSpan> spans_;
  std::vector<LogSpan> middle_;
  std::vector<std::vector<LogSpan>> recent_;
  size_t added_ = 0;  // spans added since the middle was last laid over the main vector
};

}  // namespace paf
