// INDIV2.DAT: the header count, RIN to record, the fields of an individual
// and writing back only a changed note link, on real files.

#include "paf/individual.h"

#include <gtest/gtest.h>

#include "support/paf_builder.h"
#include "support/temp_dir.h"

using namespace testing_support;

namespace {

TEST(IndividualHeader, HighestRinReadsDigitsSkippingBlanks) {
  struct Case {
    const char* name;
    std::string field;
    double rin;
  };
  // Two cases pass the length 10 to the string constructor: built from the literal alone, "
  // 1234\0..." would end at its first zero byte and the field would lose its padding.
  const Case cases[] = {
      {"digits and blanks", "1234      ", 1234},
      {"a blank, digits and zero bytes", std::string(" 1234\0\0\0\0\0", 10), 1234},
      {"blanks between digits", "12 34     ", 1234},
      {"no digits", "none      ", 0},
      {"zero bytes", std::string(10, '\0'), 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // One header record filled with 0x55, the letter U, so the bytes around the field hold no
    // digit that could slip into the number.
    Bytes file(92, 0x55);
    // The field takes bytes 1 to 10; byte 0 keeps the filler.
    std::copy(c.field.begin(), c.field.end(), file.begin() + 1);
    writeFile(dir / "INDIV2.DAT", file);
    paf::RecordFile indiv((dir / "INDIV2.DAT").string(), 92);
    EXPECT_EQ(paf::readHighestRin(indiv), c.rin) << c.name;
  }
}

TEST(IndividualRecords, FieldsOfRinOneAreRecordTwo) {
  TempDir dir;
  PafBuilder db;
  Person first;
  first.surname = "Smith";
  first.given1 = "John";
  first.given2 = "Henry";
  first.sex = 'F';
  first.birth = pafDate(1850, 3, 12);
  first.christening = pafDate(1850, 4, 2);
  first.ownMarriage = 4;
  first.parentsMarriage = 7;
  db.person(first);
  // RIN 2 keeps the defaults, for the checks of links that are not set.
  db.person(Person{});
  db.noteLink(1, 12);
  db.write(dir.path());

  paf::RecordFile indiv((dir / "INDIV2.DAT").string(), 92);
  paf::IndividualRecord r = paf::readIndividual(indiv, 1);
  EXPECT_EQ(r.surnameLink(), db.name("Smith"));
  EXPECT_EQ(r.givenName1Link(), db.name("John"));
  EXPECT_EQ(r.givenName2Link(), db.name("Henry"));
  EXPECT_EQ(r.sex(), 'F');
  EXPECT_TRUE(std::equal(r.birthDate().begin(), r.birthDate().end(), first.birth.begin()));
  EXPECT_TRUE(std::equal(r.christeningDate().begin(), r.christeningDate().end(), first.christening.begin()));
  EXPECT_EQ(r.ownMarriageLink(), 4);
  EXPECT_EQ(r.parentsMarriageLink(), 7);
  EXPECT_EQ(r.noteLink(), 12);
  // The accessors give the target's record: the link plus one.
  EXPECT_EQ(paf::surnameRecord(r), db.name("Smith") + 1);
  EXPECT_EQ(paf::ownMarriageRecord(r), 5);
  EXPECT_EQ(paf::parentsMarriageRecord(r), 8);
  // A link of 0 is not treated specially: it gives record 1, so a caller has to take 1 as no link.
  paf::IndividualRecord none = paf::readIndividual(indiv, 2);
  EXPECT_EQ(paf::surnameRecord(none), 1);
  EXPECT_EQ(paf::ownMarriageRecord(none), 1);
  EXPECT_EQ(paf::individualRecordNumber(1), 2);
  // The one is added before rounding: 2.5 + 1 = 3.5 goes to 4, while rounding first would give 2 +
  // 1 = 3.
  EXPECT_EQ(paf::individualRecordNumber(2.5), 4);  // a half goes to the even record
}

TEST(IndividualRecords, RecordsAtAndBeyondTheEnd) {
  TempDir dir;
  // Ten whole records, the header and RIN 1 to 9, then 40 bytes of RIN 10.
  Bytes file(92 * 10 + 40);
  // The values run from 1 to 200, so a zero in a record read back can only be padding, not file
  // content.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i % 200 + 1);
  writeFile(dir / "INDIV2.DAT", file);
  paf::RecordFile indiv((dir / "INDIV2.DAT").string(), 92);
  struct Case {
    double rin;
    size_t bytesPresent;
  };
  // RIN 10 starts at byte 920 of 960 and has 40 bytes left; RIN 11 would start at 1012, past the
  // end, and reads as all zeros without an error.
  const Case cases[] = {{9, 92}, {10, 40}, {11, 0}};
  for (const auto& c : cases) {
    paf::IndividualRecord r = paf::readIndividual(indiv, c.rin);
    size_t at = 92 * static_cast<size_t>(c.rin);
    for (size_t k = 0; k < 92; ++k)
      ASSERT_EQ(r.bytes[k], k < c.bytesPresent ? file[at + k] : 0) << "RIN " << c.rin << " byte " << k;
  }
}

TEST(IndividualRecords, WritingBackANewNoteLinkKeepsEveryOtherByte) {
  TempDir dir;
  PafBuilder db;
  Person p;
  p.surname = "Brown";
  db.person(p);
  db.person(p);
  db.write(dir.path());
  Bytes before = readFile(dir / "INDIV2.DAT");
  {
    // The inner scope closes the file before its bytes are read back below.
    paf::RecordFile indiv((dir / "INDIV2.DAT").string(), 92);
    paf::IndividualRecord r = paf::readIndividual(indiv, 2);
    r.setNoteLink(-2);  // 0xFFFE
    paf::writeIndividual(indiv, 2, r);
  }
  Bytes expected = before;
  // RIN 2's record starts at byte 184, so its note link is bytes 274 and 275, the record's last
  // two, low byte first.
  expected[2 * 92 + 90] = 0xFE;
  expected[2 * 92 + 91] = 0xFF;
  // The whole file is compared, so a stray change to the header or to RIN 1 fails too.
  EXPECT_EQ(hexDump(readFile(dir / "INDIV2.DAT")), hexDump(expected));
}

}  // namespace
