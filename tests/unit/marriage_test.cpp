// MARR2.DAT records read from a real file.

#include "paf/marriage.h"

#include <gtest/gtest.h>

#include "paf/failure.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

TEST(MarriageRecords, LinksOfStoredAndMissingRecords) {
  testing_support::TempDir dir;
  testing_support::PafBuilder db;
  db.marriage(7, 12);
  db.marriage(0, -3);
  db.marriage(32767, -32768);
  db.write(dir.path());
  paf::RecordFile marr((dir / "MARR2.DAT").string(), paf::kMarriageRecordSize,
                       paf::RecordFile::Access::ReadOnly);

  struct Case {
    const char* name;
    int64_t record;
    int husband, wife;
  };
  // Identifier n is record n + 1, so the three marriages fill records 2 to 4 and record 5 is the
  // first one past the end. The extreme links are the ends of the signed 16-bit range.
  const Case cases[] = {
      {"identifier 1 is record 2", 2, 7, 12},
      {"no husband, negative wife", 3, 0, -3},
      {"extreme links", 4, 32767, -32768},
      {"beyond the end: neither", 5, 0, 0},
  };
  for (const auto& c : cases) {
    paf::MarriageRecord m = paf::readMarriage(marr, c.record);
    EXPECT_EQ(m.husbandLink(), c.husband) << c.name;
    EXPECT_EQ(m.wifeLink(), c.wife) << c.name;
  }
  // Record 0 is an error, unlike a record past the end, which reads as one with neither husband
  // nor wife.
  EXPECT_THROW(paf::readMarriage(marr, 0), paf::Failure);
}

}  // namespace
