// NOTES2.DAT: half numbering, the header count, the end-of-text rule, line
// counting and the setting of a link, on real files.

#include "paf/notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "paf/io_hooks.h"
#include "support/temp_dir.h"

using namespace testing_support;
using paf::Half;
using paf::NoteHalf;

namespace {

// The start bytes are laid over a half full of the fill byte. They must not exceed 128, because
// std::copy does not check the room in h.
NoteHalf halfOf(const Bytes& start, uint8_t fill = 0) {
  NoteHalf h;
  h.fill(fill);
  std::copy(start.begin(), start.end(), h.begin());
  return h;
}

// Takes a std::string so that the caller can pass an explicit length and keep NULs in the middle
// of the text.
Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(NoteHalves, NumberingAndPlaceInTheFile) {
  struct Case {
    int q;
    Half h;
    int64_t fileRecord;
  };
  // First halves lie at 2q + 1 and second halves at 2q + 2: record 5 gives 11 and 12. Record 0 is
  // the header, and the highest record, 32767, ends at file record 65536, which no longer fits in
  // 16 bits.
  const Case cases[] = {{5, Half::First, 11}, {5, Half::Second, 12}, {0, Half::First, 1},
                        {0, Half::Second, 2}, {1, Half::First, 3},   {32767, Half::Second, 65536}};
  for (const auto& c : cases) {
    EXPECT_EQ(paf::noteHalfRecord(c.q, c.h), c.fileRecord) << c.q;
    // Only the number is checked for 32767: writing that half would make a file of 65536 * 128
    // bytes, 8 MB.
    if (c.q > 100) continue;
    TempDir dir;
    std::string path = (dir / "NOTES2.DAT").string();
    {
      // The inner scope closes the record file before its bytes are read from disk by another way.
      paf::RecordFile notes(path, 128);
      paf::writeNoteHalf(notes, c.q, c.h, halfOf({}, 0xAB));
      EXPECT_EQ(paf::readNoteHalf(notes, c.q, c.h), halfOf({}, 0xAB)) << c.q;
    }
    Bytes file = readFile(dir / "NOTES2.DAT");
    // Writing one half into a new file makes the file end right after that half.
    ASSERT_EQ(file.size(), static_cast<size_t>(c.fileRecord) * 128) << c.q;
    EXPECT_EQ(file[static_cast<size_t>(c.fileRecord - 1) * 128], 0xAB) << c.q;
    if (c.fileRecord > 1) {
      // The byte before the half belongs to the gap that was never written, and it must read as 0.
      // File record 1 has no byte before it.
      EXPECT_EQ(file[static_cast<size_t>(c.fileRecord - 1) * 128 - 1], 0) << c.q;
    }
  }
}

TEST(NotesHeader, ReadAndRaise) {
  struct Case {
    const char* name;
    std::string field;  // the 10 bytes at offset 1
    long reads;
    long raiseTo;
    std::string after;
  };
  const Case cases[] = {
      {"raised above", "37        ", 37, 41, "41        "},
      {"a smaller number leaves the field", "37        ", 37, 30, "37        "},
      {"an equal number is written in the written form", " 37\0\0\0\0\0\0\0", 37, 37, "37        "},
      {"no digits read as 0", "abc       ", 0, 1, "1         "},
      {"zero bytes read as 0", std::string(10, '\0'), 0, 11, "11        "},
      {"five digits", "32767     ", 32767, 32767, "32767     "},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Bytes file(512);
    // Every byte gets a pattern value, so a write that touches anything but the 10-byte field
    // shows in the comparison.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 1);
    std::copy(c.field.begin(), c.field.end(), file.begin() + 1);
    writeFile(dir / "NOTES2.DAT", file);
    paf::IoHooks hooks;
    {
      paf::RecordFile notes((dir / "NOTES2.DAT").string(), 128);
      // Read before the hooks are installed, so that only what the raise does is recorded.
      EXPECT_EQ(paf::readHighestNoteRecord(notes), c.reads) << c.name;
      paf::ScopedIoHooks installed(hooks);
      paf::raiseHighestNoteRecord(notes, c.raiseTo);
    }
    // Exactly one write of file record 1 is expected in every case, even where the number stays as
    // it was.
    EXPECT_EQ(hooks.writes, (std::vector<paf::WriteEvent>{{"notes2.dat", 1, 128}})) << c.name;
    Bytes expected = file;
    // The number stands at the left of the field with spaces up to 10 bytes, so 41 replaces the
    // old digits and all that followed them.
    std::copy(c.after.begin(), c.after.end(), expected.begin() + 1);
    EXPECT_EQ(hexDump(readFile(dir / "NOTES2.DAT")), hexDump(expected)) << c.name;
  }
}

TEST(NoteTidying, EndOfTextRunInsideOneHalf) {
  struct Case {
    const char* name;
    Half h;
    NoteHalf before;
    // Offset of the first run within the half, or nothing if it has none.
    std::optional<size_t> run;
  };
  // The link, the line "Ab" and its NUL, two more NULs, then leftovers.
  Bytes lineThenLeftovers = textBytes(std::string("\0\0\0Ab\0\0\0zz", 10));
  // Three zero bytes in a row, but two of them are the link. A search from offset 0 would report a
  // run here.
  Bytes linkNulLetter = {0, 0, 0, 'A'};
  linkNulLetter.insert(linkNulLetter.end(), 124, 'c');
  Bytes twoNulsAtEnd(126, 'd');
  twoNulsAtEnd.push_back(0);
  twoNulsAtEnd.push_back(0);
  // With zeros as fill, bytes 125 to 127 are the only run, and it ends exactly with the half.
  Bytes lastPossible(125, 'e');
  const Case cases[] = {
      {"a line, a run and leftovers", Half::First, halfOf(lineThenLeftovers, 'q'), 5},
      {"no run: nothing changes", Half::First, halfOf({0x05, 0x00}, 'x'), std::nullopt},
      {"the link bytes are never part of a run", Half::First, halfOf(linkNulLetter), std::nullopt},
      {"two NULs at the end of a half are no run", Half::First, halfOf(twoNulsAtEnd), std::nullopt},
      {"a second half starting with NUL and a letter", Half::Second, halfOf({0, 'B'}, 'f'), std::nullopt},
      {"a second half starting with a run is cleared whole", Half::Second, halfOf({0, 0, 0, 'x'}, 'g'), 0},
      {"the last place a run fits", Half::Second, halfOf(lastPossible, 0), 125},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paf::findEndOfTextRun(c.before, c.h), c.run) << c.name;
    NoteHalf expected = c.before;
    // Everything from the run to the end becomes NUL. Without a run the half is expected back
    // unchanged.
    if (c.run) std::fill(expected.begin() + static_cast<std::ptrdiff_t>(*c.run), expected.end(), uint8_t{0});

    TempDir dir;
    {
      paf::RecordFile notes((dir / "NOTES2.DAT").string(), 128);
      // Stored before the hooks are installed, so the one write counted below is the one made by
      // the tidying.
      paf::writeNoteHalf(notes, 3, c.h, c.before);
      paf::IoHooks hooks;
      paf::ScopedIoHooks installed(hooks);
      EXPECT_EQ(paf::tidyNoteHalf(notes, 3, c.h), expected) << c.name;
      // Written back whether or not it changed.
      EXPECT_EQ(hooks.writes.size(), 1u) << c.name;
      // The returned half and the half on disk are checked apart, since either could be right
      // without the other.
      EXPECT_EQ(paf::readNoteHalf(notes, 3, c.h), expected) << c.name;
    }
  }
}

// The search for the run and the test for NUL bytes look at 16 bytes at a
// time: on halves where NULs fall anywhere, both agree with a plain reading
// of the rule byte by byte.
TEST(NoteTidying, RunAndNulTestsAgreeWithTheRuleByteByByte) {
  std::mt19937 random(7);
  for (int n = 0; n < 20000; ++n) {
    NoteHalf half;
    // One byte in 2 to 6 is NUL, which gives halves dense with runs as well as halves with few or
    // none.
    const uint32_t nulEvery = 2 + n % 5;
    for (uint8_t& b : half) b = random() % nulEvery == 0 ? 0 : static_cast<uint8_t>(1 + random() % 255);
    // Often a tidy end: NUL from some byte on, as text ends.
    if (n % 2 == 0) std::fill(half.begin() + static_cast<std::ptrdiff_t>(random() % 129), half.end(), 0);
    for (Half h : {Half::First, Half::Second}) {
      std::optional<size_t> run;
      // The loop ends once run is set, so the first run counts. textStartOf gives the offset after
      // the link in a first half.
      for (size_t k = paf::textStartOf(h); k + 2 < half.size() && !run; ++k)
        if (half[k] == 0 && half[k + 1] == 0 && half[k + 2] == 0) run = k;
      ASSERT_EQ(paf::findEndOfTextRun(half, h), run) << hexDump(Bytes(half.begin(), half.end()));
    }
    // from also takes the value 128, where no bytes are left and the answer must be true.
    for (size_t from = 0; from <= half.size(); ++from) {
      const bool nul = std::all_of(half.begin() + static_cast<std::ptrdiff_t>(from), half.end(),
                                   [](uint8_t b) { return b == 0; });
      ASSERT_EQ(paf::nulFrom(half, from), nul) << from;
    }
  }
  NoteHalf zeros{};
  EXPECT_TRUE(paf::nulFrom(zeros, 0));
  // Even an all-zero first half has its run at 2, never at 0, because the link is skipped.
  EXPECT_EQ(paf::findEndOfTextRun(zeros, Half::First), 2u);
}

TEST(NoteTidying, TextEndOfAHalf) {
  // The end is one past the last byte that is not NUL. NULs before that byte belong to the text,
  // so the second case gives 5 and not 2.
  EXPECT_EQ(paf::textEndOf(halfOf({})).size(), 0u);
  EXPECT_EQ(paf::textEndOf(halfOf({'a', 'b', 0, 0, 'c'})).size(), 5u);
  EXPECT_EQ(paf::textEndOf(halfOf({}, 'z')).size(), 128u);
  EXPECT_EQ(paf::textEndOf(halfOf({0x15})).size(), 1u);  // a link alone
  // The last byte that is not NUL at every place, with NULs and text before it.
  for (size_t last = 0; last < paf::kNoteHalfSize; ++last) {
    NoteHalf half{};
    for (size_t i = 0; i < last; ++i) half[i] = i % 3 == 0 ? 0 : static_cast<uint8_t>('a' + i % 26);
    // 0x80 is negative as a signed char, so a test for values above zero would miss this byte.
    half[last] = 0x80;
    EXPECT_EQ(paf::textEndOf(half).size(), last + 1) << last;
  }
}

TEST(NoteLineCount, CountsStoredAndFlaggedLines) {
  struct Case {
    const char* name;
    Bytes text;
    long lines;
  };
  // The flag 0x01 stands for an empty line before "AB", so that line counts two and the plain "C"
  // one: three in all.
  Bytes three = {0x01, 'A', 'B', 0, 0x00, 'C', 0};
  // A plain line, `nuls` NULs (its end among them) and a character: each
  // NUL pair is a line.
  auto between = [](size_t nuls) {
    Bytes text = {0x00, 'A'};
    text.resize(text.size() + nuls, 0);
    text.insert(text.end(), {'C', 0});
    return text;
  };
  Bytes threeThenNuls = three;
  // 254 is the whole text room of a note record, 256 bytes less the 2 of the link.
  threeThenNuls.resize(254, 0);
  // The between cases follow 1 + nuls / 2 in whole numbers: 17 gives 1 + 8 = 9 and 24 gives 1 + 12
  // = 13. Both runs are longer than 16 bytes.
  const Case cases[] = {
      {"a flagged line and a plain one", three, 3},
      {"NULs after the last line add nothing", threeThenNuls, 3},
      {"a NUL, then a flagged line", {0, 0x01, 'A', 0}, 2},
      {"a plain first line", {0x00, 'A', 0}, 1},
      {"two plain lines", {0x00, 'A', 0, 0x00, 'B', 0}, 2},
      {"two flagged lines", {0x01, 'A', 0, 0x01, 'B', 0}, 4},
      {"a NUL pair at the start", {0, 0, 'A', 0}, 1},
      {"no text", {}, 0},
      {"only NULs", Bytes(254, 0), 0},
      {"NUL pairs between lines count once text follows", {0x00, 'A', 'B', 0, 0, 0, 0, 0, 0x00, 'C', 0}, 4},
      {"NUL pairs after the last line do not count", {0x00, 'A', 0, 0, 0, 0, 0}, 1},
      {"a flag after a NUL pair", {0x00, 'A', 0, 0, 0, 0x01, 'B', 'C', 0}, 4},
      {"an odd run of 17 NULs between lines", between(17), 9},
      {"an even run of 24 NULs between lines", between(24), 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paf::countNoteLines(c.text), c.lines) << c.name;
    // Fed in two parts, as half after half, the count is the same.
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      // One counter takes both parts, because it must remember across the cut whether a pair is
      // half seen and which NULs count only once text follows.
      paf::NoteLineCounter counter;
      counter.add(std::span<const uint8_t>(c.text).first(cut));
      counter.add(std::span<const uint8_t>(c.text).subspan(cut));
      EXPECT_EQ(counter.count(), c.lines) << c.name << ", cut at " << cut;
    }
  }
}

TEST(NoteChains, SettingALinkKeepsTheRestOfTheHalf) {
  TempDir dir;
  Bytes file(4 * 256);
  // Values run from 1 to 251, so no byte is zero, and the pattern does not repeat in step with the
  // 256-byte records.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i % 251 + 1);
  writeFile(dir / "NOTES2.DAT", file);
  {
    paf::RecordFile notes((dir / "NOTES2.DAT").string(), 128);
    paf::setNextNoteRecord(notes, 2, 0x1234);
    EXPECT_EQ(paf::nextNoteRecordOf(paf::readNoteHalf(notes, 2, Half::First)), 0x1234);
  }
  Bytes expected = file;
  // Note record 2 starts at 2 * 256 = 512, and its link is stored low byte first. All other bytes
  // must stay.
  expected[512] = 0x34;
  expected[513] = 0x12;
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), expected);
}

}  // namespace
