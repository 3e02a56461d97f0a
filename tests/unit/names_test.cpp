// Name texts of NAME2.DAT: trimming, folding, the order of names, and the
// shown name of an individual read from real files.

#include "paf/names.h"

#include <gtest/gtest.h>

#include <string>

#include "support/paf_builder.h"
#include "support/selection_fixture.h"
#include "support/temp_dir.h"

using namespace std::string_literals;
using testing_support::PafBuilder;
using testing_support::TempDir;

namespace {

TEST(NameTexts, TrimRemovesTrailingFillerOnly) {
  struct Case {
    const char* name;
    std::string stored;
    std::string trimmed;
  };
  // Blanks, zeros and bytes above 127 are removed from the end until another byte is met. In the
  // mixed case the two blanks and \xff go, but \x7f is 127 and stops the trimming, so the filler
  // in front of it stays. The s suffix keeps the zeros in the text; a plain literal would end at
  // the first one.
  const Case cases[] = {
      {"seventeen characters, no filler", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"},
      {"blank filler", "Smith            ", "Smith"},
      {"zero filler", "Smith\0\0\0\0\0\0\0\0\0\0\0\0"s, "Smith"},
      {"mixed filler", "Smith \0 \0\x7f\xff  "s, "Smith \0 \0\x7f"s},
      {"bytes above 127 are filler", "Smith\x80\xa0"s, "Smith"},
      {"filler inside stays", "Van  Dyke\0 "s, "Van  Dyke"},
      {"all blanks trim to empty", std::string(17, ' '), ""},
      {"all zeros trim to empty", std::string(17, '\0'), ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(paf::trimName(c.stored), c.trimmed) << c.name;
}

TEST(NameTexts, FoldLowersEveryByteAboveZ) {
  struct Case {
    const char* name;
    std::string text;
    std::string folded;
  };
  // Each byte above Z, which is 90, is lowered by 32, whether it is a letter or not: [ is 91 and
  // becomes 59, the semicolon, and 255 becomes 223. Bytes count as unsigned here.
  const Case cases[] = {
      {"lower case", "smith", "SMITH"},           {"mixed case", "McDonald", "MCDONALD"},
      {"upper case unchanged", "SMITH", "SMITH"}, {"Z and below unchanged", "Z@9 -,", "Z@9 -,"},
      {"bracket becomes semicolon", "[", ";"},    {"brace becomes bracket", "{", "["},
      {"byte 129 becomes a", "\x81", "a"},        {"byte 255 becomes 223", "\xff", "\xdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(paf::foldName(c.text), c.folded) << c.name;
}

TEST(NameTexts, CapitalsAsShownAreTheCodePageCapitalsAboveZ) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  // ASCII bytes above Z are lowered by 32 as in folding, so ] (93) becomes = (61). Bytes above 127
  // change only where the code page has a capital for them: \x81 becomes \x9a, while \xe1 stays.
  // The literals with \xe1 are split because the e or E after it would be read as another hex
  // digit.
  const Case cases[] = {
      {"ASCII as folded", "mcDonald [x]{", "MCDONALD ;X=["},
      {"u umlaut", "M\x81ller", "M\x9aLLER"},
      {"a umlaut", "Wh\x84ttaker", "WH\x8eTTAKER"},
      {"e acute and o umlaut", "\x82\x94", "\x90\x99"},
      {"capitals stay", "\x9a\x8e", "\x9a\x8e"},
      {"letters without a capital stay",
       "Stra\xe1"
       "e \xa1",
       "STRA\xe1"
       "E \xa1"},
      {"not letters stay", "\xb3\xfe\xff", "\xb3\xfe\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(paf::capitalName(c.text), c.shown) << c.name;
}

TEST(NameTexts, OrderIsUnsignedBytesWithProperBeginningFirst) {
  struct Case {
    const char* name;
    std::string a, b;
    int sign;
  };
  // As a signed char \xe9 would be negative and sort before Z; as an unsigned byte it is 233 and
  // sorts after it.
  const Case cases[] = {
      {"equal", "SMITH", "SMITH", 0},
      {"proper beginning first", "SMIT", "SMITH", -1},
      {"longer after", "SMITH", "SMIT", 1},
      {"empty before everything", "", "A", -1},
      {"byte order", "ABC", "ABD", -1},
      {"high bytes are unsigned", "\xe9", "Z", 1},
      {"NAME itself is not after NAME", "NAME", "NAME", 0},
  };
  for (const auto& c : cases) {
    int r = paf::compareNames(c.a, c.b);
    // Only the sign of the result is checked, so compareNames may return any positive or negative
    // number.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.name;
  }
}

TEST(NameRecords, NodeAndShownNameFromFiles) {
  TempDir dir;
  PafBuilder db;
  int full = db.person(testing_support::named("Smith", "John", "Henry"));
  int surnameOnly = db.person(testing_support::named("jones"));
  int givenOnly = db.person(testing_support::named("", "John", "Henry"));
  int none = db.person(testing_support::named(""));
  int umlauts = db.person(testing_support::named("m\x81ller", "J\x81rgen"));
  db.write(dir.path());

  paf::RecordFile names((dir / "NAME2.DAT").string(), paf::kNameRecordSize,
                        paf::RecordFile::Access::ReadOnly);
  paf::RecordFile indiv((dir / "INDIV2.DAT").string(), paf::kIndividualRecordSize);

  int smith = db.name("Smith");
  // The node is asked for by its link, but nameAtRecord takes a record number, which is one higher
  // because record 1 is the header. The node's text keeps its filler to 17 characters;
  // nameAtRecord trims it.
  paf::NameRecord node = paf::readNameNode(names, smith);
  EXPECT_EQ(node.nameText(), "Smith            ");
  EXPECT_EQ(paf::nameAtRecord(names, smith + 1), "Smith");
  EXPECT_EQ(paf::nameAtRecord(names, 1), "") << "record 1 is the header, never a name";

  struct Case {
    const char* name;
    int rin;
    std::string shown;
  };
  // Only the surname is put in capitals, so the umlaut in the given name keeps its byte \x81. The
  // comma and both blanks are there even when names are missing, which is why "jones" alone shows
  // as "JONES" with a comma and two blanks.
  const Case cases[] = {
      {"all three names", full, "SMITH, John Henry"},          {"surname only", surnameOnly, "JONES,  "},
      {"given names only", givenOnly, ", John Henry"},         {"no names", none, ",  "},
      {"code page letters", umlauts, "M\x9aLLER, J\x81rgen "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(paf::personNameText(names, paf::readIndividual(indiv, c.rin)), c.shown) << c.name;
}

}  // namespace
