// The order in which a run writes INDIV2.DAT and NOTES2.DAT: PAF's own
// files are changed in one fixed order, so that a run cut short leaves them
// in a known state.

#include <gtest/gtest.h>

#include "paf/io_hooks.h"
#include "support/import_fixture.h"

using namespace testing_support;

namespace {

// The writes as "I2" (INDIV2.DAT record 2) and "N23" (NOTES2.DAT file
// record 23), in order.
std::string writesText(const std::vector<paf::WriteEvent>& writes) {
  std::string out;
  for (const auto& w : writes) {
    if (!out.empty()) out += ' ';
    out += (w.file == "indiv2.dat"   ? "I"
            : w.file == "notes2.dat" ? "N"
                                     : w.file + ":") +
           std::to_string(w.record);
  }
  return out;
}

struct OrderCase {
  const char* name;
  std::vector<std::string> oldLines;  // RIN 1's notes, from note record 5; none when empty
  std::vector<std::string> lines;
  std::string writes;
};

TEST(EngineOrderOfWrites, FollowsTheFixedOrder) {
  const std::string a252(252, 'a'), b148(148, 'b'), b20(20, 'b'), l100(100, 'l');
  const OrderCase cases[] = {
      // New chain at note record 11: first halves are file records 23, 25.
      {"without notes, one line: the individual first, then block, header, empty half, link",
       {},
       {"Hello"},
       "I2 N23 N1 N24 N23"},
      {"without notes, two records: the completed record is linked after its second half",
       {},
       {l100, l100, l100},
       "I2 N23 N24 N23 N25 N1 N26 N25"},
      // Chain 5 -> 6 (file records 11 to 14), first new record 7.
      {"with notes ending in a second half: tidy each first half, link, tidy the second half",
       {a252, b148},
       {"Hello"},
       "N11 N13 N13 N14 N14 N1 N13"},
      {"with notes ending in a first half: its first half is tidied again and rewritten",
       {a252, b20},
       {"Hello"},
       "N11 N13 N13 N14 N13 N13 N1 N14 N13"},
      {"with notes, more text than fits: the old last record is linked again when complete",
       {a252, b148},
       {l100, l100},
       "N11 N13 N13 N14 N14 N13 N15 N1 N16 N15"},
      {"with notes, only empty lines: last half, header and link still written",
       {a252, b148},
       {"", ""},
       "N11 N13 N13 N14 N14 N1 N13"},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    Person p;
    p.surname = "Smith";
    f.db.person(p);
    if (c.oldLines.empty()) {
      f.db.highestNoteRecord(10);
    } else {
      f.db.highestNoteRecord(4);
      ASSERT_EQ(f.db.notes(1, c.oldLines), 5) << c.name;
    }
    f.textLines(c.lines);
    f.writeDatabase();
    paf::IoHooks hooks;
    {
      paf::ScopedIoHooks installed(hooks);
      f.importInto(1);
    }
    EXPECT_EQ(writesText(hooks.writes), c.writes) << c.name;
    EXPECT_EQ(f.faults({1}), "") << c.name;
  }
}

}  // namespace
