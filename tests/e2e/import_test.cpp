// One whole run of the real program in a terminal: a text file imported into
// the notes of one individual chosen by RIN, and the files it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "screens.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using testing_support::Bytes;
using testing_support::PafBuilder;
using testing_support::TempDir;

constexpr int kHighestNoteRecord = 4;

// Two individuals: RIN 1 with notes in note record 1, RIN 2 without notes;
// note records up to 4 are in use.
PafBuilder database() {
  PafBuilder b;
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.notes(1, {"An old note of John"});
  b.highestNoteRecord(kHighestNoteRecord);
  return b;
}

// The note text of the lines as a new chain holds it: a flag before each
// stored line (0x01 for the first line and after empty lines, else 0x00),
// the characters, a NUL.
Bytes noteText(const std::vector<std::string>& lines) {
  Bytes out;
  bool blankBefore = true;
  for (const std::string& line : lines) {
    if (line.empty()) {
      blankBefore = true;
      continue;
    }
    out.push_back(blankBefore ? 0x01 : 0x00);
    out.insert(out.end(), line.begin(), line.end());
    out.push_back(0x00);
    blankBefore = false;
  }
  return out;
}

// NOTES2.DAT after a new chain of `text` was added at note record first:
// 254 text bytes a record after its 2-byte link, the last record linking to
// 0 and NUL to its end, and the header counting the last record.
Bytes withNewChain(Bytes file, int first, const Bytes& text) {
  size_t records = (text.size() + 253) / 254;
  int last = first + static_cast<int>(records) - 1;
  file.resize(256 * static_cast<size_t>(last + 1), 0);
  for (size_t k = 0; k < records; ++k) {
    size_t at = 256 * (static_cast<size_t>(first) + k);
    int next = k + 1 < records ? first + static_cast<int>(k) + 1 : 0;
    file[at] = static_cast<uint8_t>(next & 0xFF);
    file[at + 1] = static_cast<uint8_t>(next >> 8);
    size_t from = 254 * k;
    size_t n = std::min<size_t>(254, text.size() - from);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), n,
                file.begin() + static_cast<std::ptrdiff_t>(at + 2));
  }
  std::string count = std::to_string(last);
  count.resize(10, ' ');
  std::copy(count.begin(), count.end(), file.begin() + 1);
  return file;
}

TEST(ImportOneIndividual, TextGoesToANewChainOfTheIndividualChosenByRin) {
  TempDir dir;
  PafBuilder before = database();
  std::filesystem::create_directory(dir / "paf");
  before.write(dir / "paf");
  const std::vector<std::string> lines = {
      "Notes from the family bible, copied in 1994.",
      "",
      "Mary was born at the mill house by the river, the third of five children.",
      "She was christened at St Anne's on the Sunday after her birth, 1861.",
      "In 1883 she married Thomas Jones, a carpenter of the same parish.",
      "They had six children, of whom four lived to be grown.",
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  testing_support::writeFile(dir / "story.txt", file);
  const Bytes text = noteText(lines);
  ASSERT_GT(text.size(), 254u) << "the text should need a second note record";
  ASSERT_NE(text.size() % 254, 0u);

  PtyTerminal t(dir.path());
  ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
  t.type("c");
  ASSERT_TRUE(t.waitForScreen({{3, 14, "Drive:\\path\\ of PAF Data Files : "}}, {{3, 47}}));
  t.type("paf\r");
  ASSERT_TRUE(t.waitForScreen({{3, 47, "paf\\"}}, {{5, 47}}));
  t.type("\r");  // the text file in the current directory
  ASSERT_TRUE(t.waitForScreen({{5, 47, "default"}}, {{7, 47}}));
  t.type("story.txt\r");
  ASSERT_TRUE(t.waitForScreen({{7, 47, "story.txt"}, {10, 17, "Is the above data correct ? [Y/N] "}}));

  t.type("Y");
  ASSERT_TRUE(t.waitForScreen({{10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?"}}));
  t.type("S");
  ASSERT_TRUE(t.waitForScreen(
      {{1, 20, "NOTES TO PRINT or TRANFER"}, {5, 10, "3> First NAME                  : "}}, {{3, 43}}));
  t.type("2\r");
  ASSERT_TRUE(t.waitForScreen(
      {{4, 10, "RIN  2 "}, {4, 25, "JONES, Mary "}, {10, 16, "Is this the individual you want [Y/N] ? "}}));
  t.type("Y");
  ASSERT_TRUE(t.waitForScreen({{2, 32, "** FINISHED **"},
                               {5, 11, "You have just added an ASCII Text file to your PAF notes"},
                               {8, 20, "Would you like to add another file [Y/N] ? "}},
                              {{8, 63}}));
  t.type("N");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);

  Bytes expectedNotes = withNewChain(before.notesBytes(), kHighestNoteRecord + 1, text);
  Bytes notes = testing_support::readFile(dir / "paf" / "NOTES2.DAT");
  EXPECT_EQ(notes, expectedNotes) << "got:\n"
                                  << testing_support::hexDump(notes) << "expected:\n"
                                  << testing_support::hexDump(expectedNotes);
  PafBuilder after = database();
  after.noteLink(2, kHighestNoteRecord + 1);
  EXPECT_EQ(testing_support::readFile(dir / "paf" / "INDIV2.DAT"), after.indivBytes());
  EXPECT_EQ(testing_support::readFile(dir / "paf" / "NAME2.DAT"), before.nameBytes());
  EXPECT_EQ(testing_support::readFile(dir / "story.txt"), testing_support::bytesOf(file));
  EXPECT_FALSE(std::filesystem::exists(dir / "REPEAT.$$$"));
}

// Text files of today's systems, imported by the real program into RIN 2 on a
// terminal of each kind: a file with Unix line ends and one in UTF-8, each
// with tabs, and the second with letters inside code page 437 (stored as
// their bytes there) and outside it (stored transliterated). What is stored
// does not depend on the terminal's locale.
TEST(ImportOneIndividual, TodaysTextFilesAreStoredInPafsCodePage) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> stored;  // the lines as NOTES2.DAT holds them
  };
  const Case cases[] = {
      {"Unix line ends and tabs",
       "Letter one.\nLetter two.\n\nBorn\t1842\tLow Moor\nab\tc\t\td\n",
       {"Letter one.", "Letter two.", "", "Born    1842    Low Moor", "ab      c               d"}},
      // café Müller<TAB>ß / Øle Łukasz, Иван / Ελένη Åse Čáp<TAB>½
      {"UTF-8 with a byte-order mark, DOS line ends and tabs",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 M\xC3\xBCller\t\xC3\x9F\r\n"
       "\xC3\x98le \xC5\x81ukasz, \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\n"
       "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 \xC3\x85se \xC4\x8C\xC3\xA1p\t\xC2\xBD\r\n",
       {"caf\x82 M\x81ller     \xE1", "Ole Lukasz, Ivan", "Elene \x8Fse C\xA0p   \xAB"}},
  };
  for (const Case& c : cases) {
    for (bool utf8 : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (utf8 ? ", UTF-8 terminal" : ", ASCII terminal"));
      TempDir dir;
      PafBuilder before = database();
      std::filesystem::create_directory(dir / "paf");
      before.write(dir / "paf");
      testing_support::writeFile(dir / "story.txt", c.file);

      PtyTerminal t(dir.path(), {.utf8 = utf8});
      ASSERT_TRUE(e2e::reachSelectionScreen(t));
      t.type("2\r");
      ASSERT_TRUE(t.waitForText(10, 16, "Is this the individual you want [Y/N] ? "));
      t.type("Y");
      ASSERT_TRUE(t.waitForText(8, 20, "Would you like to add another file [Y/N] ? "));
      t.type("N");
      ASSERT_TRUE(t.waitForExit());
      EXPECT_EQ(t.exitCode(), 0);

      Bytes expected = withNewChain(before.notesBytes(), kHighestNoteRecord + 1, noteText(c.stored));
      Bytes notes = testing_support::readFile(dir / "paf" / "NOTES2.DAT");
      EXPECT_EQ(notes, expected) << "got:\n"
                                 << testing_support::hexDump(notes) << "expected:\n"
                                 << testing_support::hexDump(expected);
      EXPECT_EQ(testing_support::readFile(dir / "story.txt"), testing_support::bytesOf(c.file));
    }
  }
}

}  // namespace
