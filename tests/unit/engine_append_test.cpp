// Appending a text file to the notes of one individual: new chains,
// extensions, the line encoding and the 80-character cut, byte for byte.

#include <gtest/gtest.h>

#include "support/import_fixture.h"

using namespace testing_support;

namespace {

// Builds a small database and a text file, runs a whole import session on them and compares the
// resulting note bytes, links and header with values worked out by hand. The database and the text
// are described on an ImportFixture first, importInto or importToAll then runs the session, and
// after() reads the files back. Tests with a table build a new fixture for each row, so no row
// sees what an earlier one wrote. A chain is given as text such as 11->12->end, from which the
// tests also derive how many records the note text must fill.
Person named(const std::string& surname, const std::string& given) {
  Person p;
  p.surname = surname;
  p.given1 = given;
  return p;
}
std::string rep(char c, size_t n) { return std::string(n, c); }

// The chain's text as the stream would lay it out: NUL-filled to whole records.
Bytes padded(Bytes stream, size_t records) {
  // A note record has 256 bytes, 2 of them for the link, so 254 remain for text. The resize fills
  // up with NULs but would also cut a longer stream, so records must be the full length of the
  // chain: a line of 96 characters and two pieces of 80 take 262 bytes and need 2 records, 508
  // bytes after padding.
  stream.resize(254 * records, 0);
  return stream;
}

const char* kFinishedTrail = "Import > Finished > FinishedDecision > AnotherFile?";

struct AppendCase {
  const char* name;
  std::vector<std::string> lines;
  Bytes stream;       // the chain's note text after the import
  std::string chain;  // the chain after the import
  // Lines read from the text, empty ones included, and not the pieces stored: a line of 300
  // characters that is cut into three pieces still counts as one.
  double lineCount;
};

TEST(EngineAppend, NewChainTakesNextRecordAndEncodesLines) {
  const std::string a96 = rep('a', 96), b160 = rep('b', 160), b80 = rep('b', 80), c300 = rep('c', 300);
  // The first argument of L is the flag: 1 for the first line appended and for a line with empty
  // lines before it, otherwise 0. In the second row the empty lines before A and B leave only that
  // flag and the two at the end leave nothing, yet all 8 are counted. A line whose characters are
  // all removed acts as an empty one, which is why AB has flag 1.
  const AppendCase cases[] = {
      {"single line", {"Hello"}, L(1, "Hello"), "11->end", 1},
      {"empty lines become the flag of the next line",
       {"", "", "", "A", "", "B", "", ""},
       L(1, "A") + L(1, "B"),
       "11->end",
       8},
      {"control codes and codes above 127 removed, 127 kept",
       {"X", "\x01\x1b",
        "A\x1b\x1b"
        "B",
        "C\x7f\xe9\x01"
        "D"},
       L(1, "X") + L(1, "AB") +
           L(0,
             "C\x7f"
             "D"),
       "11->end",
       4},
      {"a file of empty lines only leaves one record without a line", {"", "", ""}, {}, "11->end", 3},
      {"100 pending and 160 characters: cut after 80",
       {a96, b160},
       L(1, a96) + L(0, b80) + L(0, b80),
       "11->12->end",
       2},
      {"20 pending and 200 characters: stored whole",
       {rep('a', 16), rep('b', 200)},
       L(1, rep('a', 16)) + L(0, rep('b', 200)),
       "11->end",
       2},
      {"a rest that still does not fit is cut again",
       {a96, c300},
       L(1, a96) + L(0, rep('c', 80)) + L(0, rep('c', 80)) + L(0, rep('c', 140)),
       "11->12->end",
       2},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    f.db.person(named("Smith", "John"));
    f.db.person(named("Brown", "Ann"));
    // Neither person has notes, so the import must start a chain, and at record 10 + 1 = 11.
    f.db.highestNoteRecord(10);
    f.textLines(c.lines);
    f.importInto(1);
    DatabaseImage after = f.after();
    int link = noteLinkOf(after.indiv, 1);
    EXPECT_EQ(f.trail, kFinishedTrail) << c.name;
    EXPECT_EQ(link, 11) << c.name;
    EXPECT_EQ(chainText(after.notes, link), c.chain) << c.name;
    // Each record in the chain text is followed by one arrow, so the number of '>' is the number
    // of records: 11->12->end gives 2.
    size_t records = static_cast<size_t>(std::count(c.chain.begin(), c.chain.end(), '>'));
    EXPECT_EQ(hexDump(noteTextOf(after.notes, link)), hexDump(padded(c.stream, records))) << c.name;
    // A text of empty lines takes record 11 too, so the header goes up to 11 although no line is
    // stored.
    EXPECT_EQ(highestNoteRecordOf(after.notes), 10 + static_cast<long>(records)) << c.name;
    EXPECT_EQ(f.session.v.LineCount, c.lineCount) << c.name;
    EXPECT_EQ(f.faults({1}), "") << c.name;
  }
}

// Text files as they are written today, each stored into a new chain at note
// record 11, byte for byte.
struct TextFileCase {
  const char* name;
  // Raw bytes with their line ends, because the splitting into lines is itself part of what is
  // tested.
  std::string bytes;  // the whole text file
  Bytes stream;       // the new chain's note text
  double lineCount;
  // Stands last and has a default, so a row can leave it out. A row whose text outgrows the 254
  // bytes of one record has to name the longer chain.
  std::string chain = "11->end";
};

// With no notes in the database and 10 as the highest record, the new chain starts at record 11
// and is read from there.
void expectStored(const TextFileCase& c) {
  ImportFixture f;
  f.db.person(named("Smith", "John"));
  f.db.highestNoteRecord(10);
  f.textFile(c.bytes);
  f.importInto(1);
  DatabaseImage after = f.after();
  EXPECT_EQ(f.trail, kFinishedTrail) << c.name;
  EXPECT_EQ(chainText(after.notes, 11), c.chain) << c.name;
  size_t records = static_cast<size_t>(std::count(c.chain.begin(), c.chain.end(), '>'));
  EXPECT_EQ(hexDump(noteTextOf(after.notes, 11)), hexDump(padded(c.stream, records))) << c.name;
  EXPECT_EQ(f.session.v.LineCount, c.lineCount) << c.name;
  EXPECT_EQ(f.faults({1}), "") << c.name;
}

// A text with a CR is split at its CRs and loses its LFs; a text without one is split at its LFs.
// Ctrl-Z ends the text before this choice is made, so a CR behind it does not count.
TEST(EngineAppend, UnixLineEnds) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the literal, where a plain string would stop at the first.
  // The NUL after the last LF adds no third line. In the third row five LFs make five lines, and b
  // has flag 1 for the two empty lines before it.
  const TextFileCase cases[] = {
      {"every LF ends a line", "Letter one.\nLetter two.\n", L(1, "Letter one.") + L(0, "Letter two."), 2},
      {"no LF after the last line", "a\nb", L(1, "a") + L(0, "b"), 2},
      {"empty lines become flags", "a\n\n\nb\n\n", L(1, "a") + L(1, "b"), 5},
      {"LFs only", "\n\n\n", {}, 3},
      {"NULs dropped", "a\0\nb\0c\n\0"s, L(1, "a") + L(0, "bc"), 2},
      {"the text ends at a Ctrl-Z; a CR after it changes nothing", "a\nb\x1A\r\nc\n", L(1, "a") + L(0, "b"),
       2},
      {"a lone CR makes a DOS file: the LFs are removed from the line", "a\nb\rc\n", L(1, "ab") + L(0, "c"),
       2},
      {"a CR at the very end makes a DOS file of one line", "one\ntwo\r", L(1, "onetwo"), 1},
  };
  for (const auto& c : cases) expectStored(c);
}

// The column counts the characters kept so far, not the bytes read: ab, two control codes, E9 and
// 127 leave 3 characters, so the tab becomes 5 blanks. The cut comes after this step: 20 tabs and
// a z make 161 characters, stored as 80 and 81.
TEST(EngineAppend, TabsBecomeBlanksToTheNextMultipleOf8) {
  const std::string b = " ";
  // A line of tabs is no empty line: its 16 blanks are stored and the x after it has flag 0.
  const TextFileCase cases[] = {
      {"after 4 and after 12 characters", "Born\t1842\tLow Moor\r\n", L(1, "Born    1842    Low Moor"), 1},
      {"at the start and after 8 characters", "\tx\r\n12345678\ty\r\n",
       L(1, rep(' ', 8) + "x") + L(0, "12345678" + rep(' ', 8) + "y"), 2},
      {"after 7 characters: one blank", "1234567\tx\r\n", L(1, "1234567 x"), 1},
      {"two tabs in a row", "A\t\tB\r\n", L(1, "A" + rep(' ', 15) + "B"), 1},
      {"a line of tabs only is a line of blanks", "\t\t\r\nx\r\n", L(1, rep(' ', 16)) + L(0, "x"), 2},
      {"removed characters take no column", "ab\x01\x02\xE9\x7F\tc\r\n", L(1, "ab\x7F     c"), 1},
      {"a LF removed from a DOS line takes no column", "ab\ncd\te\r\n", L(1, "abcd    e"), 1},
      {"in a Unix file", "x\ty\n", L(1, "x       y"), 1},
      {"a line that grows past 80 characters is cut after the tabs are blanks",
       rep('a', 96) + "\r\n" + rep('\t', 20) + "z\r\n",
       L(1, rep('a', 96)) + L(0, rep(' ', 80)) + L(0, rep(' ', 80) + "z"), 2, "11->12->end"},
  };
  for (const auto& c : cases) expectStored(c);
}

// The choice is made for the whole text. If all of it is UTF-8, letters of the code page get their
// byte there and others a plain Latin form. One bad byte, even in a last line of its own, makes
// the accented letters of the earlier lines disappear as well.
TEST(EngineAppend, Utf8TextIsStoredInCodePage437) {
  // A hex escape takes in all hex digits that follow, so literals are split where the next letter
  // lies between a and f. The length 7 keeps the bytes behind the NUL inside a character. Columns
  // are counted after the conversion: C3 A9 is two bytes but one character, so the tab after it
  // gives 7 blanks.
  const TextFileCase cases[] = {
      {"letters of the code page",
       "caf\xC3\xA9 M\xC3\xBCller\r\nGr\xC3\xBC\xC3\x9F"
       "e\r\n",
       L(1, "caf\x82 M\x81ller") + L(0,
                                     "Gr\x81\xE1"
                                     "e"),
       2},
      {"Polish",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA W"
       "a\xC5\x82\xC4\x99"
       "sa\n",
       L(1,
         "L\xA2"
         "dz Walesa"),
       1},
      {"Czech",
       "Dvo\xC5\x99\xC3\xA1k \xC4\x8C"
       "ern\xC3\xBD\n",
       L(1, "Dvor\xA0k Cerny"), 1},
      {"Norwegian", "\xC3\x98rsta \xC3\x86r\xC3\xB8 \xC3\x85se\n", L(1, "Orsta \x92ro \x8Fse"), 1},
      {"Cyrillic, the same line twice",
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\n"
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\n",
       L(1, "Ivan Petrov") + L(0, "Ivan Petrov"), 2},
      {"Greek outside the code page", "\xCE\x9B\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\n", L(1, "Logos"), 1},
      {"Greek letters the code page has stay Greek",
       "\xCE\xA3\xCF\x89\xCE\xBA\xCF\x81\xCE\xAC\xCF\x84\xCE\xB7\xCF\x82\n",
       L(1,
         "\xE4okra\xE7"
         "es"),
       1},
      {"a byte-order mark is dropped",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\n",
       L(1, "caf\x82"), 1},
      {"a byte-order mark on an empty first line", "\xEF\xBB\xBF\nx\n", L(1, "x"), 2},
      {"NULs inside a character", std::string("caf\xC3\0\xA9\n", 7), L(1, "caf\x82"), 1},
      {"a tab after a letter of the code page", "\xC3\xA9\tx\n", L(1, "\x82       x"), 1},
      {"a tab after a transliterated letter", "\xD0\x96\tx\n", L(1, "Z       x"), 1},
      {"control codes removed, 127 kept",
       "a\x01\xC3\xA9\x7F\x1B"
       "b\n",
       L(1,
         "a\x82\x7F"
         "b"),
       1},
      {"a character with no Latin form is removed",
       "a\xF0\x9F\x98\x80"
       "b\n",
       L(1, "ab"), 1},
      // Not UTF-8: the bytes above 127 are removed as in any other file.
      {"a byte that is no UTF-8 anywhere", "caf\xC3\xA9 M\xC3\xBCller\r\n\xFF\r\n", L(1, "caf Mller"), 2},
      {"Latin-1", "caf\xE9 M\xFCller\r\n", L(1, "caf Mller"), 1},
      {"a character cut short at the end", "caf\xC3\xA9\r\n\xC3", L(1, "caf"), 2},
  };
  for (const auto& c : cases) expectStored(c);
}

// The first new note record is highestNoteRecord + 1 made whole, a half
// going to the even number.
TEST(EngineAppend, AHighestNoteRecordWithAFraction) {
  struct Case {
    std::string field;  // the 10 bytes of highestNoteRecord
    int firstNewRecord;
  };
  // The 1 is added before the rounding: 9.5 + 1 = 10.5 goes to the even 10, where rounding first
  // would give 11. 10.5 + 1 = 11.5 and 11.5 + 1 = 12.5 both go to 12, and 10.4 and 10.6 simply to
  // the nearest number.
  const Case cases[] = {
      {"10.5      ", 12}, {"11.5      ", 12}, {"9.5       ", 10}, {"10.4      ", 11}, {"10.6      ", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ImportFixture f;
    f.db.person(named("Smith", "John"));
    f.db.highestNoteRecord(10);
    // The files must exist before the field can be changed inside them.
    f.writeDatabase();
    Bytes notes = readFile(f.dir / "NOTES2.DAT");
    // The field starts at byte 1 of the header. The texts are padded to its full 10 bytes, so no
    // digit of the old value remains.
    std::copy(c.field.begin(), c.field.end(), notes.begin() + 1);
    writeFile(f.dir / "NOTES2.DAT", notes);
    f.textLines({"Hello"});
    f.importInto(1);
    DatabaseImage after = f.after();
    EXPECT_EQ(f.trail, kFinishedTrail);
    EXPECT_EQ(noteLinkOf(after.indiv, 1), c.firstNewRecord);
    EXPECT_EQ(chainText(after.notes, c.firstNewRecord), std::to_string(c.firstNewRecord) + "->end");
    EXPECT_EQ(highestNoteRecordOf(after.notes), c.firstNewRecord);
  }
}

TEST(EngineAppend, HelloIntoNewChainByteForByte) {
  ImportFixture f;
  f.db.person(named("Smith", "John"));
  f.db.highestNoteRecord(10);
  f.textLines({"Hello"});
  f.importInto(1);
  DatabaseImage after = f.after();
  // Record n starts at byte n * 256, with the header as record 0. Record 11 is therefore bytes
  // 2816 to 3071, and the file ends right behind it at 3072 bytes.
  Bytes record11(after.notes.begin() + 11 * 256, after.notes.begin() + 12 * 256);
  // The two link bytes come first and are 0 because no record follows.
  Bytes expected = Bytes{0, 0} + L(1, "Hello");
  expected.resize(256, 0);
  EXPECT_EQ(hexDump(record11), hexDump(expected));
  EXPECT_EQ(after.notes.size(), 12u * 256);
  // The number is kept as text, left-aligned and filled with blanks to 10 bytes.
  EXPECT_EQ(std::string(after.notes.begin() + 1, after.notes.begin() + 11), "11        ");
  EXPECT_EQ(f.faults({1}), "");
}

// RIN 1's notes at note record 7 (highestNoteRecord 20 unless stated); the
// first new record is then 21.
struct ExtendCase {
  const char* name;
  Bytes oldText;  // the text of record 7, 254 bytes at most
  std::vector<std::string> lines;
  Bytes stream;
  std::string chain;
  // The header's highest record after the import. It moves only when a record is added, not when
  // the text fits into record 7.
  long highest;
};

TEST(EngineAppend, ExtendsTheLastRecordOfAChain) {
  // The 2 link bytes and 152 bytes of text end at offset 154, beyond the middle of the record at
  // 128.
  const Bytes x150 = L(0, rep('x', 150));  // ends in the second half
  std::vector<std::string> tenLines;
  Bytes tenStream;
  for (int i = 0; i < 10; ++i) {
    std::string line = "Line " + std::to_string(i) + rep('.', 33);
    tenLines.push_back(line);
    // Only the first appended line has flag 1; the others follow it without an empty line between.
    tenStream = tenStream + L(i == 0 ? 1 : 0, line);
  }
  // Each of the ten lines has 39 characters and takes 41 bytes. With the 152 old bytes that makes
  // 562, more than two records hold, so 21 and 22 are added, counted from highestNoteRecord and
  // not from record 7. An empty record 7 keeps one NUL before the first new line, hence the extra
  // byte in the third row.
  const ExtendCase cases[] = {
      {"text ends in the second half", x150, {"Hello"}, x150 + L(1, "Hello"), "7->end", 20},
      {"text ends in the first half", L(0, "abc"), {"Hello"}, L(0, "abc") + L(1, "Hello"), "7->end", 20},
      {"first half holds only its link", {}, {"Hello"}, Bytes{0} + L(1, "Hello"), "7->end", 20},
      {"text fills the record and more: new records from the end of the file", x150, tenLines,
       x150 + tenStream, "7->21->22->end", 22},
      {"only empty lines: nothing added", x150, {"", ""}, x150, "7->end", 20},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    f.db.person(named("Smith", "John"));
    Bytes rec(256, 0);
    // Bytes 0 and 1 stay 0, which makes record 7 the last of its chain.
    std::copy(c.oldText.begin(), c.oldText.end(), rec.begin() + 2);
    f.db.noteRecord(7, rec);
    f.db.noteLink(1, 7);
    f.db.highestNoteRecord(20);
    f.textLines(c.lines);
    f.importInto(1);
    DatabaseImage after = f.after();
    EXPECT_EQ(f.trail, kFinishedTrail) << c.name;
    // The chain grows at its far end, so the link in the person's record keeps its value.
    EXPECT_EQ(noteLinkOf(after.indiv, 1), 7) << c.name;
    EXPECT_EQ(chainText(after.notes, 7), c.chain) << c.name;
    size_t records = static_cast<size_t>(std::count(c.chain.begin(), c.chain.end(), '>'));
    EXPECT_EQ(hexDump(noteTextOf(after.notes, 7)), hexDump(padded(c.stream, records))) << c.name;
    EXPECT_EQ(highestNoteRecordOf(after.notes), c.highest) << c.name;
    EXPECT_EQ(f.faults({1}), "") << c.name;
  }
}

// Text ends at a run of NULs; what lies behind it in that half is wiped. A second half is judged
// only in the last record of the chain, so the one of record 7 must survive while the one of
// record 8 is cleared.
TEST(EngineAppend, TidiesTheRecordsItWalksAndKeepsTheirText) {
  ImportFixture f;
  f.db.person(named("Smith", "John"));
  Bytes r7(256, 0), r8(256, 0);
  // The link is stored low byte first, so a number below 256 needs only byte 0.
  r7[0] = 8;                                              // 7 -> 8
  Bytes t7 = L(0, "ab") + Bytes{0, 0} + bytesOf("junk");  // three NULs, then leftovers
  std::copy(t7.begin(), t7.end(), r7.begin() + 2);
  std::fill(r7.begin() + 128, r7.end(), 'y');  // the second half of a record before the last: kept
  Bytes t8 = L(0, "cd") + Bytes{0, 0} + bytesOf("junk2");
  std::copy(t8.begin(), t8.end(), r8.begin() + 2);
  r8[128 + 10] = 'z';  // the second half starts with a run: all of it is leftover
  f.db.noteRecord(7, r7);
  f.db.noteRecord(8, r8);
  f.db.noteLink(1, 7);
  f.db.highestNoteRecord(8);
  f.textLines({"Hello"});
  f.importInto(1);
  DatabaseImage after = f.after();

  Bytes e7(256, 0), e8(256, 0);
  e7[0] = 8;
  Bytes k7 = L(0, "ab");
  std::copy(k7.begin(), k7.end(), e7.begin() + 2);
  std::fill(e7.begin() + 128, e7.end(), 'y');
  // The new line must follow the closing NUL of cd at once, in the place where the spare NULs and
  // junk2 stood.
  Bytes k8 = L(0, "cd") + L(1, "Hello");
  std::copy(k8.begin(), k8.end(), e8.begin() + 2);
  EXPECT_EQ(hexDump(Bytes(after.notes.begin() + 7 * 256, after.notes.begin() + 8 * 256)), hexDump(e7));
  EXPECT_EQ(hexDump(Bytes(after.notes.begin() + 8 * 256, after.notes.begin() + 9 * 256)), hexDump(e8));
  EXPECT_EQ(f.faults({1}), "");
}

TEST(EngineAppend, StandbyScreenAndProgress) {
  struct Case {
    const char* name;
    bool all;
    std::vector<std::pair<int, std::string>> rows;  // row, text from column 1
  };
  // The empty line counts too, so the last line number shown is 3. The 29 blanks put the stars at
  // column 30, where the colour is read below.
  const Case cases[] = {
      {"one individual: the line number",
       false,
       {{10, rep(' ', 29) + "** STANDBY **"}, {12, rep(' ', 25) + "Processing line #  3"}}},
      {"all individuals: the RIN",
       true,
       {{10, rep(' ', 29) + "** STANDBY **"},
        {12, rep(' ', 25) + "Adding file: text.txt"},
        {13, rep(' ', 25) + "To notes in Rin #  1"}}},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    f.db.person(named("Smith", "John"));
    f.textLines({"one", "", "three"});
    if (c.all) {
      f.importToAll();
    } else {
      f.importInto(1);
    }
    // The finished screen clears the import's screen: look at it as it stood.
    const std::string& screen = f.console.cleared().back();
    for (const auto& [row, text] : c.rows) {
      // The screen text has the row number right-aligned to two places. The newline at the end
      // makes the match cover the whole row, so nothing may stand to the right of the expected
      // text.
      std::string prefix = (row < 10 ? " " : "") + std::to_string(row) + "|" + text + "\n";
      EXPECT_NE(screen.find(prefix), std::string::npos) << c.name << ": row " << row << "\n" << screen;
    }
    EXPECT_EQ(f.console.colourAt(10, 30), console::Colour::Grey) << c.name;
  }
}

}  // namespace
