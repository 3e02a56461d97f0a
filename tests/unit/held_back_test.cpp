// The journal's two in-memory layers, each against a plain array of bytes:
// the byte overlay (later bytes replace earlier ones, cuts forget the tail)
// and the held-back spans laid over one another run after run.

#include "paf/held_back.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "paf/byte_overlay.h"

namespace {

constexpr size_t kSpace = 700;  // the file's bytes the writes fall in

// Which write put each byte, as the model of both layers; -1 for none.
using Owners = std::vector<int>;

TEST(ByteOverlay, EveryByteIsTheLatestPutOverIt) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    paf::ByteOverlay overlay;
    std::vector<int> model(kSpace, -1);
    for (int w = 0; w < 30; ++w) {
      const size_t offset = random() % kSpace, length = 1 + random() % std::min<size_t>(90, kSpace - offset);
      if (random() % 9 == 0) {  // a cut
        overlay.cut(offset);
        std::fill(model.begin() + static_cast<long>(offset), model.end(), -1);
        continue;
      }
      std::vector<uint8_t> bytes(length, static_cast<uint8_t>(w + 1));
      overlay.put(offset, bytes);
      std::fill_n(model.begin() + static_cast<long>(offset), length, w + 1);
    }
    std::vector<uint8_t> got(kSpace, 0);
    overlay.copyOnto(0, got);
    size_t held = 0;
    for (size_t i = 0; i < kSpace; ++i) {
      EXPECT_EQ(got[i], model[i] < 0 ? 0 : model[i]) << "seed " << seed << ", byte " << i;
      held += model[i] >= 0;
      EXPECT_EQ(overlay.overlaps(i, 1), model[i] >= 0) << "seed " << seed << ", byte " << i;
    }
    EXPECT_EQ(overlay.bytes(), held) << "seed " << seed;
    uint64_t end = 0;
    for (const auto& [start, run] : overlay.runs()) {
      EXPECT_GE(start, end) << "seed " << seed << ": runs overlap";
      end = start + run.size();
    }
  }
}

// The spans of runs of writes, each run's spans sorted and disjoint: merged,
// each byte is where the newest write over it keeps it, and forEachOver
// gives the newest last.
TEST(HeldBack, MergedSpansKeepTheNewestWriteOfEachByte) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    paf::HeldBack held;
    Owners model(kSpace, -1);
    std::vector<uint32_t> posOf(kSpace);  // the journal position of each byte's newest write
    uint32_t pos = 0;
    const int runs = 1 + static_cast<int>(random() % 40);  // across the merge of recent runs
    for (int run = 0; run < runs; ++run) {
      std::vector<paf::LogSpan> spans;
      for (uint64_t at = random() % 50; at < kSpace; at += 1 + random() % 120) {
        const uint32_t length = 1 + random() % static_cast<uint32_t>(std::min<uint64_t>(60, kSpace - at));
        spans.push_back({at, pos, length});
        for (uint32_t i = 0; i < length; ++i) {
          model[at + i] = run;
          posOf[at + i] = pos + i;
        }
        pos += length;
        at += length;
      }
      held.add(spans);
      // Before the merge too: the newest over a byte comes last.
      const uint64_t probe = random() % kSpace;
      uint32_t last = 0;
      bool any = false;
      held.forEachOver(probe, 1, [&](const paf::LogSpan& s) {
        any = true;
        last = s.pos + static_cast<uint32_t>(probe - s.offset);
      });
      EXPECT_EQ(any, model[probe] >= 0) << "seed " << seed << ", run " << run;
      if (any) {
        EXPECT_EQ(last, posOf[probe]) << "seed " << seed << ", run " << run;
      }
    }
    if (random() % 3 == 0) {
      const uint64_t cut = random() % kSpace;
      held.cut(cut);
      std::fill(model.begin() + static_cast<long>(cut), model.end(), -1);
    }
    Owners covered(kSpace, -1);
    uint64_t end = 0;
    for (const paf::LogSpan& s : held.merged()) {
      EXPECT_GE(s.offset, end) << "seed " << seed << ": spans out of order or overlapping";
      end = s.offset + s.length;
      for (uint32_t i = 0; i < s.length; ++i) {
        covered[s.offset + i] = 1;
        EXPECT_EQ(s.pos + i, posOf[s.offset + i]) << "seed " << seed << ", byte " << s.offset + i;
      }
    }
    for (size_t i = 0; i < kSpace; ++i)
      EXPECT_EQ(covered[i] >= 0, model[i] >= 0) << "seed " << seed << ", byte " << i;
  }
}

// Many short spans first, then runs of a few long ones: the latest runs are
// laid over a middle level, and the middle over the rest only once it has
// grown, so reads and merges meet spans on every level at once.
TEST(HeldBack, ReadsAndMergesAgreeWithTheBytesAcrossTheLevels) {
  constexpr size_t kWide = 3000;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::mt19937 random(seed);
    paf::HeldBack held;
    Owners posOf(kWide, -1);  // the journal position of each byte's newest write
    int pos = 0;
    auto expectMerged = [&](int run) {
      uint64_t end = 0;
      Owners got(kWide, -1);
      for (const paf::LogSpan& s : held.merged()) {
        EXPECT_GE(s.offset, end) << "seed " << seed << ", run " << run
                                 << ": spans out of order or overlapping";
        end = s.offset + s.length;
        for (uint32_t i = 0; i < s.length; ++i) got[s.offset + i] = static_cast<int>(s.pos + i);
      }
      EXPECT_EQ(got, posOf) << "seed " << seed << ", run " << run;
    };
    for (int run = 0; run < 160; ++run) {
      const bool dense = run < 16;
      std::vector<paf::LogSpan> spans;
      for (uint64_t at = random() % (dense ? 6 : 900); at < kWide; at += 1 + random() % (dense ? 4 : 1500)) {
        const uint32_t length =
            1 + random() % static_cast<uint32_t>(std::min<uint64_t>(dense ? 3 : 40, kWide - at));
        spans.push_back({at, static_cast<uint32_t>(pos), length});
        for (uint32_t i = 0; i < length; ++i) posOf[at + i] = pos++;
        at += length;
      }
      held.add(spans);
      const uint64_t offset = random() % kWide,
                     length = 1 + random() % std::min<uint64_t>(50, kWide - offset);
      Owners got(length, -1);  // the newest, as the spans come newest last
      held.forEachOver(offset, length, [&](const paf::LogSpan& s) {
        EXPECT_TRUE(s.offset < offset + length && s.offset + s.length > offset)
            << "seed " << seed << ", run " << run;
        for (uint64_t b = std::max(offset, s.offset); b < std::min(offset + length, s.offset + s.length); ++b)
          got[b - offset] = static_cast<int>(s.pos + (b - s.offset));
      });
      const Owners want(posOf.begin() + static_cast<long>(offset),
                        posOf.begin() + static_cast<long>(offset + length));
      EXPECT_EQ(got, want) << "seed " << seed << ", run " << run << ", bytes from " << offset;
      EXPECT_EQ(held.overlaps(offset, length),
                std::any_of(want.begin(), want.end(), [](int p) { return p >= 0; }))
          << "seed " << seed << ", run " << run;
      if (random() % 50 == 0) expectMerged(run);
    }
    expectMerged(-1);
  }
}

}  // namespace
