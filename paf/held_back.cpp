#include "paf/held_back.h"

#include <utility>

namespace paf {

// Each span of `newer` adds at most itself and a piece of the one it splits,
// so the older spans, moved up by twice as many places, are never overwritten
// before they are read.
void layOver(std::vector<LogSpan>& spans, const std::vector<LogSpan>& newer) {
  const size_t older = spans.size(), gap = 2 * newer.size();
  spans.resize(older + gap);
  std::move_backward(spans.begin(), spans.begin() + static_cast<long>(older), spans.end());
  size_t w = 0;          // where the next span of the result goes
  size_t j = 0;          // the first span of `newer` not yet in the result
  uint64_t covered = 0;  // those in the result end here
  auto advance = [](LogSpan& a, uint64_t to) {
    a.pos += static_cast<uint32_t>(to - a.offset);
    a.length -= static_cast<uint32_t>(to - a.offset);
    a.offset = to;
  };
  for (size_t r = gap; r < gap + older; ++r) {
    LogSpan a = spans[r];
    if (covered >= a.offset + a.length) continue;
    if (covered > a.offset) advance(a, covered);
    for (; a.length > 0 && j < newer.size() && newer[j].offset < a.offset + a.length; ++j) {
      const LogSpan& b = newer[j];
      if (b.offset > a.offset) spans[w++] = {a.offset, a.pos, static_cast<uint32_t>(b.offset - a.offset)};
      spans[w++] = b;
      covered = b.offset + b.length;
      advance(a, std::clamp(covered, a.offset, a.offset + a.length));
    }
    if (a.length > 0) spans[w++] = a;
  }
  for (; j < newer.size(); ++j) spans[w++] = newer[j];
  spans.resize(w);
}

void HeldBack::add(std::vector<LogSpan> spans) {
  if (spans.empty()) return;
  added_ += spans.size();
  recent_.push_back(std::move(spans));
  if (recent_.size() < kRecentRuns) return;
  mergeRecent();
  if (middle_.size() * kMiddleShare >= spans_.size()) merge();
}

bool HeldBack::overlaps(uint64_t offset, uint64_t length) const {
  bool found = false;
  forEachOver(offset, length, [&](const LogSpan&) { found = true; });
  return found;
}

const std::vector<LogSpan>& HeldBack::merged() {
  merge();
  return spans_;
}

void HeldBack::cut(uint64_t length) {
  merge();
  while (!spans_.empty() && spans_.back().offset >= length) spans_.pop_back();
  if (!spans_.empty() && spans_.back().offset + spans_.back().length > length)
    spans_.back().length = static_cast<uint32_t>(length - spans_.back().offset);
}

// The latest runs, laid over one another first: each is short beside the
// middle.
void HeldBack::mergeRecent() {
  std::vector<LogSpan> newer;
  for (const auto& run : recent_) layOver(newer, run);
  if (!newer.empty()) layOver(middle_, newer);
  recent_.clear();
}

void HeldBack::merge() {
  mergeRecent();
  if (!middle_.empty()) layOver(spans_, middle_);
  middle_.clear();
  added_ = 0;
}

}  // namespace paf
