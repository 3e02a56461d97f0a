// The read-only walk of note chains, on real NOTES2.DAT files: how each walk
// ends, what it reads, and the chain that an import may extend.

#include "paf/note_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "paf/io_hooks.h"
#include "support/temp_dir.h"

using namespace testing_support;
using paf::ChainEnd;

namespace {

// A NOTES2.DAT of `length` bytes, zero but for these links (note record,
// nextNoteRecord) and a text byte in each linked record.
Bytes notesFile(size_t length, const std::vector<std::pair<int, int>>& links) {
  Bytes file(length, 0);
  for (auto [q, next] : links) {
    // Note record q starts at byte 256 * q and record 0 takes up the first 256 bytes, so a file of
    // 8 * 256 bytes ends with record 7.
    const size_t at = 256 * static_cast<size_t>(q);
    // A record whose link and mark do not fit in the file is left out instead of being written
    // past the end of the buffer.
    if (at + 3 > file.size()) continue;
    // The link is stored low byte first in 16 bits. 40000 is 0x9C40, stored as 40 9C, and reads
    // back as the signed number -25536; -1 is stored as FF FF.
    file[at] = static_cast<uint8_t>(next & 0xFF);
    file[at + 1] = static_cast<uint8_t>((next >> 8) & 0xFF);
    file[at + 2] = static_cast<uint8_t>('a' + q % 26);
  }
  return file;
}

// A walk as one string: the members visited, then how it ended.
std::string walkText(paf::ChainWalker& walker, int noteLink, int owner = 0) {
  std::string s;
  // The visitor runs for each member as the walk reaches it, so the members are already in s when
  // the kind of end is known. A record that ends the walk, as in a loop, appears only in the text
  // of the end.
  ChainEnd end = walker.walk(
      noteLink,
      [&](const paf::ChainMember& m) {
        s += std::to_string(m.record) + "->";
        // Each record written holds its own mark; one not in the file reads as zeros.
        if (m.first[2] != 0 && m.first[2] != 'a' + m.record % 26) s += "(text?)";
      },
      owner);
  switch (end.kind) {
    case ChainEnd::Kind::NoNotes:
      return s + "none";
    case ChainEnd::Kind::Complete:
      return s + "end";
    case ChainEnd::Kind::BadLink:
      return s + "bad link " + std::to_string(end.link) + " from " + std::to_string(end.from);
    case ChainEnd::Kind::Loop:
      return s + "loop to " + std::to_string(end.record) + " from " + std::to_string(end.from);
    case ChainEnd::Kind::Shared:
      return s + "shared " + std::to_string(end.record) + " of " + std::to_string(end.owner);
    case ChainEnd::Kind::BeyondEnd:
      return s + "beyond " + std::to_string(end.record) + " from " + std::to_string(end.from) + ", last " +
             std::to_string(end.lastInFile);
  }
  // Reached only for a kind that the switch does not name; no expected walk contains a question
  // mark.
  return s + "?";
}

struct WalkCase {
  const char* name;
  size_t length;  // of NOTES2.DAT in bytes
  std::vector<std::pair<int, int>> links;
  int noteLink;
  // In the form that walkText writes. The test also counts the members of the walk from this
  // string.
  std::string walk;
  std::string damage;  // chainDamageText
};

TEST(ChainWalker, EndsEveryWalkAndSaysHow) {
  // "from 0" means that the fault is in the note link itself, not in a record. A file of 9 * 256 -
  // 128 bytes holds just the first half of record 8, which is enough because the link is there.
  // With 8 * 256 + 1 bytes only one zero byte of record 8 exists, the rest reads as zeros, and the
  // chain ends. An empty file does not even hold record 0, so its last record is -1.
  const WalkCase cases[] = {
      {"no notes", 8 * 256, {}, 0, "none", ""},
      {"one record", 8 * 256, {{5, 0}}, 5, "5->end", ""},
      {"a chain of three", 8 * 256, {{5, 2}, {2, 7}, {7, 0}}, 5, "5->2->7->end", ""},
      {"a record named twice",
       8 * 256,
       {{5, 6}, {6, 5}},
       5,
       "5->6->loop to 5 from 6",
       "the notes loop: note record 6 links back to note record 5"},
      {"a record naming itself",
       8 * 256,
       {{5, 5}},
       5,
       "5->loop to 5 from 5",
       "the notes loop: note record 5 links back to note record 5"},
      {"a negative link",
       8 * 256,
       {{5, -1}},
       5,
       "5->bad link -1 from 5",
       "note record 5 holds -1, not a note record number (1 to 32767)"},
      {"a link stored as 40000 reads as negative",
       8 * 256,
       {{5, 40000}},
       5,
       "5->bad link -25536 from 5",
       "note record 5 holds -25536, not a note record number (1 to 32767)"},
      {"a negative noteLink",
       8 * 256,
       {},
       -4,
       "bad link -4 from 0",
       "the note link holds -4, not a note record number (1 to 32767)"},
      {"a member wholly beyond the end of the file",
       8 * 256,
       {{5, 9}},
       5,
       "5->beyond 9 from 5, last 7",
       "note record 9 lies beyond the end of NOTES2.DAT, whose last note record is 7"},
      {"a member whose first half alone is in the file", 9 * 256 - 128, {{5, 8}, {8, 0}}, 5, "5->8->end", ""},
      {"a member whose first byte alone is in the file", 8 * 256 + 1, {{5, 8}}, 5, "5->8->end", ""},
      {"the first record just past the end",
       6 * 256,
       {},
       6,
       "beyond 6 from 0, last 5",
       "note record 6 lies beyond the end of NOTES2.DAT, whose last note record is 5"},
      {"an empty file",
       0,
       {},
       1,
       "beyond 1 from 0, last -1",
       "note record 1 lies beyond the end of NOTES2.DAT, which holds no note records"},
      {"the highest record number a link holds", 32768 * 256, {{32767, 0}}, 32767, "32767->end", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "NOTES2.DAT", notesFile(c.length, c.links));
    // Records of 128 bytes are half a note record, so a member can be read by its first half
    // alone.
    paf::RecordFile notes((dir / "NOTES2.DAT").string(), 128, paf::RecordFile::Access::ReadOnly);
    paf::IoHooks hooks;
    // Installed before the first walk, with new hooks for each case, so that the counts start at
    // zero.
    paf::ScopedIoHooks installed(hooks);
    paf::ChainWalker walker(notes);
    EXPECT_EQ(walkText(walker, c.noteLink), c.walk);
    // One transfer per member, nothing written; a second walk is the same.
    const auto members = static_cast<int64_t>(std::count(c.walk.begin(), c.walk.end(), '>'));
    // This check must come before the second walk, whose reads would be added to the same count.
    // Each member puts one > into the expected text and the texts of the ends contain none, so
    // counting that character counts members.
    EXPECT_EQ(hooks.readCount, members);
    EXPECT_EQ(walkText(walker, c.noteLink), c.walk);
    EXPECT_TRUE(hooks.writes.empty());
    // walkText returns only a string, so a further walk with an empty visitor fetches the ChainEnd
    // itself.
    ChainEnd end = walker.walk(c.noteLink, [](const paf::ChainMember&) {});
    EXPECT_EQ(paf::chainDamageText(end), c.damage);
    // The damage text and the flag must agree: a walk has a text exactly when it is damaged.
    EXPECT_EQ(end.damaged(), !c.damage.empty());
  }
}

// Chains of n records 1 -> 2 -> ... -> n that loop back to k, as long as a
// walk's short list of members, one longer, and much longer.
TEST(ChainWalker, FindsTheLoopOfALongChainAndForgetsItsMembersAfter) {
  struct Case {
    int n;
    int k;
  };
  // The lengths 15, 16 and 17 lie on both sides of the short list's size, and k puts the loop's
  // target at the first, a middle or the last record. A target has to be found wherever the walk
  // keeps it.
  const Case cases[] = {{15, 1}, {16, 1}, {16, 16}, {17, 1}, {17, 17}, {17, 9}, {40, 3}, {40, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + ", back to " + std::to_string(c.k));
    std::vector<std::pair<int, int>> links;
    // The last record links back to k and every other one to its successor. For n 17 and k 9, the
    // walk visits 1 to 17 and ends with "loop to 9 from 17".
    for (int q = 1; q <= c.n; ++q) links.emplace_back(q, q < c.n ? q + 1 : c.k);
    TempDir dir;
    writeFile(dir / "NOTES2.DAT", notesFile(static_cast<size_t>(c.n + 1) * 256, links));
    paf::RecordFile notes((dir / "NOTES2.DAT").string(), 128, paf::RecordFile::Access::ReadOnly);
    paf::ChainWalker walker(notes);
    // Gives "" when from is greater than to.
    auto members = [](int from, int to) {
      std::string s;
      for (int q = from; q <= to; ++q) s += std::to_string(q) + "->";
      return s;
    };
    const std::string fromStart =
        members(1, c.n) + "loop to " + std::to_string(c.k) + " from " + std::to_string(c.n);
    EXPECT_EQ(walkText(walker, 1), fromStart);
    // The next walk starts with none of those members: from n, the loop
    // closes only when n comes round again.
    const std::string fromLast =
        c.k == c.n ? std::to_string(c.n) + "->loop to " + std::to_string(c.n) + " from " + std::to_string(c.n)
                   : std::to_string(c.n) + "->" + members(c.k, c.n - 1) + "loop to " + std::to_string(c.n) +
                         " from " + std::to_string(c.n - 1);
    // For n 17 and k 9 the walk is 17, then 9 to 16, then "loop to 17 from 16". If the members of
    // the first walk were still known, this one would end at once, at record 17.
    EXPECT_EQ(walkText(walker, c.n), fromLast);
    EXPECT_EQ(walkText(walker, 1), fromStart);
  }
}

TEST(ChainWalker, ReportsARecordThatAnEarlierWalkTookAsShared) {
  TempDir dir;
  // Two chains, 1 to 2 and 3 to 2, meet in record 2; record 4 stands alone.
  writeFile(dir / "NOTES2.DAT", notesFile(8 * 256, {{1, 2}, {2, 0}, {3, 2}, {4, 0}}));
  paf::RecordFile notes((dir / "NOTES2.DAT").string(), 128, paf::RecordFile::Access::ReadOnly);
  // With Sharing::Report one walker remembers across its walks which owner took each record, so
  // the order of the walks below matters.
  paf::ChainWalker report(notes, paf::ChainWalker::Sharing::Report);
  EXPECT_EQ(walkText(report, 1, 10), "1->2->end");
  // Record 3 is taken for owner 11 before the walk meets record 2, which belongs to 10. It stays
  // taken although the walk ends in damage, which is why the walk for owner 14 below names RIN 11.
  EXPECT_EQ(walkText(report, 3, 11), "3->shared 2 of 10");
  EXPECT_EQ(walkText(report, 1, 12), "shared 1 of 10");
  EXPECT_EQ(walkText(report, 4, 13), "4->end");
  ChainEnd end = report.walk(
      3, [](const paf::ChainMember&) {}, 14);
  EXPECT_EQ(paf::chainDamageText(end), "note record 3 is also in the notes of RIN 11");
  // Without Report, sharing is no damage: the same two chains are both followed to their end.
  paf::ChainWalker follow(notes);
  EXPECT_EQ(walkText(follow, 1), "1->2->end");
  EXPECT_EQ(walkText(follow, 3), "3->2->end");
}

struct ExtendCase {
  const char* name;
  size_t length;
  std::vector<std::pair<int, int>> links;
  int noteLink;
  // The highest note record passed to chainToExtend, a bound that is separate from the end of the
  // file.
  long highest;
  std::vector<int> records;
  std::string refusal;  // the detail of the Failure, "" when the chain is taken
};

TEST(ChainToExtend, TakesASoundChainAndRefusesDamageBeforeAnyWrite) {
  // A member has to respect both bounds. Record 7 is inside the file of 8 * 256 bytes but above
  // the highest record 6, so it is refused for that; record 9 is below the highest record 20 but
  // past the file's last record 7. The large file has 106 * 256 = 27136 bytes and ends with record
  // 105, far below the link to 30000.
  const ExtendCase cases[] = {
      {"no notes", 8 * 256, {}, 0, 6, {}, ""},
      {"a chain of two", 8 * 256, {{5, 6}, {6, 0}}, 5, 6, {5, 6}, ""},
      {"a chain whose last record is half in the file", 7 * 256 - 128, {{5, 6}, {6, 0}}, 5, 6, {5, 6}, ""},
      {"a loop",
       8 * 256,
       {{5, 6}, {6, 5}},
       5,
       6,
       {},
       "the notes loop: note record 6 links back to note record 5"},
      {"a negative link",
       8 * 256,
       {{5, -3}},
       5,
       6,
       {},
       "note record 5 holds -3, not a note record number (1 to 32767)"},
      {"a member above highestNoteRecord",
       8 * 256,
       {{5, 7}, {7, 0}},
       5,
       6,
       {},
       "note record 7 lies above the highest note record, 6, that the NOTES2.DAT header names"},
      {"a member wholly beyond the end, below highestNoteRecord",
       8 * 256,
       {{5, 9}},
       5,
       20,
       {},
       "note record 9 lies beyond the end of NOTES2.DAT, whose last note record is 7"},
      {"a member far beyond the end of a 27 KB file",
       106 * 256,
       {{5, 30000}},
       5,
       32000,
       {},
       "note record 30000 lies beyond the end of NOTES2.DAT, whose last note record is 105"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes file = notesFile(c.length, c.links);
    writeFile(dir / "NOTES2.DAT", file);
    paf::RecordFile notes((dir / "NOTES2.DAT").string(), 128);
    paf::IoHooks hooks;
    paf::ScopedIoHooks installed(hooks);
    try {
      paf::NoteChain chain = paf::chainToExtend(notes, c.noteLink, c.highest);
      // Reached only when the chain is taken, so a case that expects a refusal fails here.
      EXPECT_EQ(c.refusal, "");
      EXPECT_EQ(chain.records, c.records);
      if (!c.records.empty()) {
        // The last member must have no successor, since that is where an import links its new
        // records. A chain without records has no last member to look at.
        EXPECT_EQ(paf::nextNoteRecordOf(chain.lastFirst), 0);
      }
    } catch (const paf::Failure& f) {
      EXPECT_EQ(f.category(), paf::Category::Damaged);
      EXPECT_NE(std::string(f.what()).find(c.refusal), std::string::npos) << f.what();
      // Needed beside the search above: an empty text is found in any message, so an unexpected
      // Failure in a case that should be taken would otherwise pass.
      EXPECT_NE(c.refusal, "") << f.what();
    }
    EXPECT_TRUE(hooks.writes.empty());
    // Closed before the file is read back, so that the comparison sees what is left on disk.
    // Whether the chain was taken or refused, its bytes must be the same as before.
    notes.close();
    EXPECT_EQ(readFile(dir / "NOTES2.DAT"), file);
  }
}

}  // namespace
