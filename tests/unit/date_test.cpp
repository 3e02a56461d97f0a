// PafDate texts: the decoded fields and the display text, and the choice
// between the birth and the christening date.

#include "paf/date.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Blanks shown as middle dots in the tables below: "." here.
std::string dotted(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '.';
  return text;
}

paf::PafDate date(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) { return paf::PafDate{{b0, b1, b2, b3}}; }

TEST(PafDateText, TableOfDates) {
  struct Case {
    paf::PafDate date;
    int year, month, day, qualifier, yearOffset;
    const char* text;  // "." stands for one blank
  };
  const Case cases[] = {
      {date(0x76, 0xC0, 0x96, 0x00), 1900, 1, 5, 2, 0, "..5.Jan..1900"},
      {date(0x73, 0x00, 0x01, 0x00), 1840, 0, 0, 1, 0, "Abt....1840"},
      {date(0x73, 0xB1, 0x2A, 0x01), 1851, 2, 10, 2, 1, "..10.Feb..1851/1852"},
      {date(0x76, 0xC1, 0x80, 0x00), 1900, 3, 0, 0, 0, "Bef..Mar..1900"},
      {date(0x74, 0xE6, 0x7F, 0x00), 1870, 12, 31, 3, 0, "Aft..31.Dec..1870"},
      {date(0x4B, 0x00, 0x02, 0x00), 1200, 0, 0, 2, 0, "....1200"},
      {date(0x76, 0xC0, 0x3A, 0x00), 1900, 0, 14, 2, 0, "..14...1900"},
      {date(0x7C, 0x73, 0x06, 0x00), 1991, 6, 1, 2, 0, "..1.Jun..1991"},
      {date(0x7C, 0x83, 0x06, 0x00), 1992, 6, 1, 2, 0, ""},
      {date(0x00, 0x03, 0x06, 0x00), 0, 6, 1, 2, 0, ""},
      {date(0x00, 0x00, 0x00, 0x00), 0, 0, 0, 0, 0, ""},
      // A day the month cannot have is shown as stored.
      {date(0x76, 0xC1, 0x7E, 0x00), 1900, 2, 31, 2, 0, "..31.Feb..1900"},
      // The second year is not bound by the last shown year.
      {date(0x7C, 0x70, 0x86, 0x09), 1991, 1, 1, 2, 9, "..1.Jan..1991/2000"},
      {date(0x00, 0x10, 0x86, 0xFF), 1, 1, 1, 2, 255, "..1.Jan..1/256"},
      // Months 13 to 31 have no name: the month position is empty.
      {date(0x76, 0xC6, 0x96, 0x00), 1900, 13, 5, 2, 0, "..5...1900"},
      {date(0x76, 0xCF, 0xC2, 0x00), 1900, 31, 16, 2, 0, "..16...1900"},
  };
  for (const auto& c : cases) {
    std::string name = dotted(c.text) + " year " + std::to_string(c.year);
    EXPECT_EQ(c.date.year(), c.year) << name;
    EXPECT_EQ(c.date.month(), c.month) << name;
    EXPECT_EQ(c.date.day(), c.day) << name;
    EXPECT_EQ(c.date.qualifier(), c.qualifier) << name;
    EXPECT_EQ(c.date.yearOffset(), c.yearOffset) << name;
    EXPECT_EQ(dotted(paf::formatPafDate(c.date)), c.text) << name;
  }
}

TEST(PafDateText, BirthOrChristening) {
  const paf::PafDate jan1900 = date(0x76, 0xC0, 0x96, 0x00);
  const paf::PafDate jun1850 = date(0x73, 0xA3, 0x06, 0x00);
  const paf::PafDate year1999 = date(0x7C, 0xF3, 0x06, 0x00);
  const paf::PafDate none{};
  struct Case {
    const char* name;
    paf::PafDate birth, christening;
    const char* text;
    paf::DateSource source;
  };
  const Case cases[] = {
      {"birth shown", jan1900, jun1850, "..5.Jan..1900", paf::DateSource::Birth},
      {"no birth: christening", none, jan1900, "..5.Jan..1900", paf::DateSource::Christening},
      {"birth beyond 1991: christening", year1999, jun1850, "..1.Jun..1850", paf::DateSource::Christening},
      {"birth beyond 1991, no christening", year1999, none, "", paf::DateSource::Christening},
      {"neither", none, none, "", paf::DateSource::Christening},
  };
  for (const auto& c : cases) {
    paf::IndividualRecord person;
    std::copy(c.birth.bytes.begin(), c.birth.bytes.end(), person.bytes.begin() + paf::kBirthDateOffset);
    std::copy(c.christening.bytes.begin(), c.christening.bytes.end(),
              person.bytes.begin() + paf::kChristeningDateOffset);
    paf::DateText t = paf::birthOrChristeningText(person);
    EXPECT_EQ(dotted(t.text), c.text) << c.name;
    EXPECT_EQ(t.source, c.source) << c.name;
  }
}

}  // namespace

namespace {

// Packing a date and reading it back gives every field as it was given, at
// the limits of each field's bits too; and a packed date is the bytes PAF
// stores (12 March 1842, exact: 0x73 0x21 0xB2 0x00).
TEST(PafDateEncoding, PacksWhatTheFieldsReadBack) {
  struct Fields {
    int year, month, day, qualifier, offset;
  };
  const Fields table[] = {
      {1842, 3, 12, paf::kDateExact, 0}, {4095, 31, 31, paf::kDateAfter, 255}, {0, 0, 0, paf::kDateBefore, 0},
      {1838, 0, 0, paf::kDateAbout, 0},  {1899, 12, 1, paf::kDateExact, 1},
  };
  for (const Fields& f : table) {
    const paf::PafDate d = paf::encodePafDate(f.year, f.month, f.day, f.qualifier, f.offset);
    EXPECT_EQ(d.year(), f.year);
    EXPECT_EQ(d.month(), f.month);
    EXPECT_EQ(d.day(), f.day);
    EXPECT_EQ(d.qualifier(), f.qualifier);
    EXPECT_EQ(d.yearOffset(), f.offset);
  }
  const std::array<uint8_t, 4> stored = {0x73, 0x21, 0xB2, 0x00};
  EXPECT_EQ(paf::encodePafDate(1842, 3, 12).bytes, stored);
}

}  // namespace
