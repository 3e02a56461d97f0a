// File access: records of fixed length, the line rules of text files, the
// presence test, names matched without regard to case, and the file table.

#include "paf/file_access.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"
#include "support/without_privilege.h"

using paf::Failure;
using paf::LineReader;
using paf::Operation;
using paf::RecordFile;
using testing_support::Bytes;
using testing_support::bytesOf;
using testing_support::readFile;
using testing_support::WithoutPrivilege;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory of its own as the current one, so that a name typed as
// "f.dat" and the path dir / "f.dat" mean the same file.
class FileAccessTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  // Must stay below dir: members are built in the order they are declared, and this one needs the
  // path. It is also destroyed first, before the directory goes.
  testing_support::ScopedCwd cwd{dir.path()};
};

// Distinct non-zero bytes, so that a record read from the wrong place shows.
Bytes pattern(size_t n) {
  Bytes b(n);
  // The values run through 1 to 251 and repeat after 251 bytes, as 7 shares no factor with 251.
  // Byte 0 is 1, byte 1 is 8, and byte 92, where the second record of INDIV2.DAT starts, is 1 +
  // 644 % 251 = 143.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(1 + (i * 7) % 251);
  return b;
}

Bytes slice(const Bytes& b, size_t from, size_t n) {
  // Bytes asked for beyond the end of b stay zero, which is also what a record read beyond the end
  // of a file must hold.
  Bytes out(n, 0);
  for (size_t i = 0; i < n && from + i < b.size(); ++i) out[i] = b[from + i];
  return out;
}

// Runs fn and gives the operation named by the Failure it throws. An exception of another type is
// not caught here and fails the test by itself.
Operation failedOperation(auto&& fn) {
  try {
    fn();
  } catch (const Failure& f) {
    return f.operation();
  }
  // Without this, a call that wrongly succeeds could pass as a failure of Operation::Other.
  ADD_FAILURE() << "no failure";
  return Operation::Other;
}

// ------------------------------------------------------------------ records

TEST_F(FileAccessTest, RecordsBeyondTheEndReadAsZeroBytes) {
  // Ten whole records and the first 40 bytes of an eleventh.
  const Bytes file = pattern(92 * 10 + 40);
  writeFile(dir / "INDIV2.DAT", file);
  RecordFile f("INDIV2.DAT", 92);
  EXPECT_EQ(f.length(), 92u * 10 + 40);
  struct Case {
    int64_t record;
    Bytes expected;
  };
  // What record 11 must read as: the file's bytes 920 to 959, then 52 zero bytes.
  Bytes partial = slice(file, 920, 40);
  partial.resize(92, 0);
  const Case cases[] = {
      {1, slice(file, 0, 92)}, {5, slice(file, 4 * 92, 92)}, {10, slice(file, 9 * 92, 92)},
      {11, partial},           {12, Bytes(92, 0)},           {1000, Bytes(92, 0)},
  };
  for (const Case& c : cases) {
    // Filled with a value that is not zero, so that bytes the read leaves untouched are not taken
    // for the zeros it must supply.
    Bytes got(92, 0xEE);
    f.read(c.record, got);
    EXPECT_EQ(got, c.expected) << "record " << c.record;
  }
  Bytes three(3 * 92, 0xEE);
  // One read across all three situations: record 10 is whole, 11 is cut short and 12 lies beyond
  // the end.
  f.readRecords(10, 3, three);
  Bytes expected = slice(file, 9 * 92, 92);
  expected.insert(expected.end(), partial.begin(), partial.end());
  expected.resize(3 * 92, 0);
  EXPECT_EQ(three, expected);
  EXPECT_EQ(readFile(dir / "INDIV2.DAT"), file);  // reading changes nothing
}

TEST_F(FileAccessTest, WritingARecordChangesOnlyItAndBeyondTheEndExtendsTheFile) {
  const Bytes file = pattern(2 * 92);
  writeFile(dir / "f.dat", file);
  const Bytes record(92, 0x41);
  {
    RecordFile f("f.dat", 92);
    // The file has two records, so this write leaves a gap of records 3 to 14, which must read as
    // zeros.
    f.write(15, record);
    // Made after the extending write, to show that a write near the start does not cut the length
    // back: it stays 15 * 92 = 1380.
    f.write(1, record);
    EXPECT_EQ(f.length(), 15u * 92);
  }
  Bytes expected = record;
  Bytes second = slice(file, 92, 92);
  expected.insert(expected.end(), second.begin(), second.end());
  // Records 1 and 2 are in place; this fills up to byte 1288, where record 15 starts.
  expected.resize(14 * 92, 0);
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(readFile(dir / "f.dat"), expected);
}

TEST_F(FileAccessTest, RecordNumberBelowOneIsAFailure) {
  writeFile(dir / "f.dat", pattern(92));
  RecordFile f("f.dat", 92);
  Bytes buf(92);
  // Records are numbered from 1. Number 0 would lie at byte -92, so it must be refused before
  // anything is transferred, and the file is compared afterwards.
  for (int64_t n : {0, -1}) {
    EXPECT_EQ(failedOperation([&] { f.read(n, buf); }), Operation::ReadRecord) << n;
    EXPECT_EQ(failedOperation([&] { f.write(n, buf); }), Operation::WriteRecord) << n;
  }
  EXPECT_EQ(readFile(dir / "f.dat"), pattern(92));
}

TEST(RecordNumbers, FractionRoundsToNearestHalfToEven) {
  struct Case {
    double n;
    int64_t rounded;
  };
  // A half goes to the even neighbour, not upward: 2.5 gives 2 but 3.5 gives 4, and -1.5 gives -2.
  const Case cases[] = {{2.5, 2}, {3.5, 4}, {0.5, 0}, {1.5, 2}, {2.4, 2}, {2.6, 3}, {7, 7}, {-1.5, -2}};
  for (const Case& c : cases) EXPECT_EQ(paf::roundRecordNumber(c.n), c.rounded) << c.n;
}

TEST_F(FileAccessTest, OpeningAMissingFile) {
  {
    RecordFile f("new.dat", 128);
    EXPECT_EQ(f.length(), 0u);
  }
  EXPECT_TRUE(fs::exists(dir / "new.dat"));  // record access creates it

  // Read-only access to a missing file opens as an empty one: reads give zeros, the length is 0, a
  // write fails, and no file is created.
  RecordFile ro("absent.dat", 128, RecordFile::Access::ReadOnly);
  Bytes buf(128, 0xEE);
  ro.read(3, buf);
  EXPECT_EQ(buf, Bytes(128, 0));
  EXPECT_EQ(ro.length(), 0u);
  EXPECT_THROW(ro.write(1, buf), Failure);
  ro.close();
  EXPECT_FALSE(fs::exists(dir / "absent.dat"));

  // The backslash separates directories, so this names a file in a directory that does not exist.
  // That is a failure even for read-only access, which accepts a missing file.
  EXPECT_EQ(failedOperation([] { RecordFile("nodir\\x.dat", 128, RecordFile::Access::ReadOnly); }),
            Operation::Open);
  EXPECT_EQ(failedOperation([] { RecordFile("nodir\\x.dat", 128); }), Operation::Open);
  // Line input has no such tolerance: a missing text file is a failure, and is not created.
  EXPECT_EQ(failedOperation([] { LineReader("absent.txt"); }), Operation::Open);
  EXPECT_FALSE(fs::exists(dir / "nodir"));
  EXPECT_FALSE(fs::exists(dir / "absent.txt"));
}

// ------------------------------------------------------------------- lines

std::string visible(const std::string& s) {
  // Makes line-end characters that stayed inside a line visible, so that an expected result can be
  // written as one plain string.
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "<LF>";
    else if (c == '\r')
      out += "<CR>";
    else
      out += c;
  }
  return out;
}

std::string allLines(const fs::path& file) {
  // Brackets around each line keep an empty line apart from no line at all: a file with one empty
  // line gives "[]", an empty file gives "".
  LineReader r(file.string());
  std::string out;
  while (!r.atEnd()) out += "[" + visible(r.readLine()) + "]";
  return out;
}

// The same, each line read without a copy where it can be.
std::string allLinesInPlace(const fs::path& file) {
  LineReader r(file.string());
  // One room serves all the lines, so each result is copied into a string before the next call can
  // overwrite it.
  std::string out, room;
  while (!r.atEnd()) out += "[" + visible(std::string(r.readLine(room))) + "]";
  return out;
}

TEST_F(FileAccessTest, TextFileLineRules) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* lines;
  };
  using namespace std::string_literals;
  // A CR anywhere before the Ctrl-Z makes the file a DOS one: CR ends a line, a LF directly after
  // it is dropped, and other LFs stay as characters. Thus "a\r\nb\rc\nd\r\n" gives a, b and
  // "c<LF>d". A CR right after a lone LF is a character too. Without a CR every LF ends a line.
  // Literals are split after a hex escape where the next letter would be read as another hex
  // digit, and the s suffix keeps embedded NULs in the string.
  const Case cases[] = {
      {"CR LF, lone CR, LF inside a line, Ctrl-Z ends",
       "a\r\nb\rc\nd\r\n\x1A"
       "e",
       "[a][b][c<LF>d]"},
      {"no carriage return: every LF ends a line", "one\ntwo\nthree", "[one][two][three]"},
      {"LF only: empty lines, and no empty line after the last LF", "a\n\n\nb\n", "[a][][][b]"},
      {"LF only with NULs", "a\0\n\0b\n\0"s, "[a][b]"},
      {"LF only: a CR after the Ctrl-Z is no part of the text",
       "a\nb\x1A"
       "\r\n",
       "[a][b]"},
      {"a lone CR makes the file a DOS file again", "a\nb\n\rc\n", "[a<LF>b<LF><CR>c<LF>]"},
      {"no line end at all", "abc", "[abc]"},
      {"a byte-order mark is dropped from UTF-8 text",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\n",
       "[caf\xC3\xA9]"},
      {"a byte-order mark stays in a file that is no UTF-8",
       "\xEF\xBB\xBF"
       "caf\xE9",
       "[\xEF\xBB\xBF"
       "caf\xE9]"},
      {"a byte-order mark alone", "\xEF\xBB\xBF", ""},
      {"a byte-order mark and a line feed", "\xEF\xBB\xBF\nx", "[][x]"},
      {"NULs dropped", "a\0b\r\0c\0\0"s, "[ab][c]"},
      {"NULs between runs of characters", "ab\0\0cd\0\r\0\nef\0g"s, "[abcd][efg]"},
      {"Ctrl-Z first",
       "\x1A"
       "abc\r\n",
       ""},
      {"empty file", "", ""},
      {"CR at the very end gives no empty line", "a\r", "[a]"},
      {"empty lines", "\r\r\n\r", "[][][]"},
      {"CR right after a lone LF stays", "a\n\rb\rc", "[a<LF><CR>b][c]"},
      {"LF after CR LF starts the next line", "a\r\n\nb", "[a][<LF>b]"},
      {"last line without CR", "a\r\nb", "[a][b]"},
      {"CR, then Ctrl-Z",
       "a\r\x1A"
       "b\r",
       "[a]"},
      {"CR, NUL, LF", "a\r\0\nb\r"s, "[a][b]"},
  };
  for (const Case& c : cases) {
    // The same name is written again for each case, so a reader must not carry over what it found
    // for the case before.
    writeFile(dir / "t.txt", c.bytes);
    EXPECT_EQ(allLines(dir / "t.txt"), c.lines) << c.name;
    // Both forms of readLine must give the same lines, whether or not a line had to be copied.
    EXPECT_EQ(allLinesInPlace(dir / "t.txt"), c.lines) << c.name << " (in place)";
  }
}

std::string kindOf(paf::TextKind k) {
  // Turns the two flags into a word or two, so that a mismatch prints readably.
  return std::string(k.unixLineEnds ? "unix" : "dos") + (k.utf8 ? " utf8" : "");
}

TEST_F(FileAccessTest, TheKindOfATextIsTakenOverTheWholeText) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* kind;
  };
  using namespace std::string_literals;
  // The text ends at the first Ctrl-Z, and NULs are left out before the bytes are judged: C3, two
  // NULs and A9 still make one character. One invalid sequence anywhere makes the whole text not
  // UTF-8, and a text of ASCII alone is not called UTF-8 either, though a byte-order mark alone
  // is. With no line end at all the kind is "dos".
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", "dos"},
      {"LF only", "a\nb", "unix"},
      {"no line end", "abc", "dos"},
      {"empty", "", "dos"},
      {"a lone CR after the last LF", "a\nb\n\r", "dos"},
      {"a CR after the Ctrl-Z", "a\n\x1A\r", "unix"},
      {"a LF after the Ctrl-Z", "a\x1A\n", "dos"},
      {"UTF-8", "caf\xC3\xA9\n", "unix utf8"},
      {"UTF-8 with CR LF", "\xD0\x98\xD0\xB2\r\n", "dos utf8"},
      {"UTF-8 split by NULs", "caf\xC3\0\0\xA9\r\n"s, "dos utf8"},
      {"a byte-order mark alone", "\xEF\xBB\xBF", "dos utf8"},
      {"four-byte character", "\xF0\x9F\x98\x80\n", "unix utf8"},
      {"ASCII only is no UTF-8 text", "abc\n", "unix"},
      {"Latin-1", "caf\xE9\r\n", "dos"},
      {"an overlong form", "\xC0\xAF\n", "unix"},
      {"a surrogate", "\xED\xA0\x80\n", "unix"},
      {"above U+10FFFF", "\xF4\x90\x80\x80\n", "unix"},
      {"a character cut short at the end", "caf\xC3", "dos"},
      {"a character cut short by the Ctrl-Z", "caf\xC3\x1A\xA9", "dos"},
      {"bytes after the Ctrl-Z are no part of the text", "caf\xC3\xA9\x1A\xFF\r", "dos utf8"},
  };
  for (const Case& c : cases) {
    writeFile(dir / "t.txt", c.bytes);
    LineReader r("t.txt");
    EXPECT_EQ(kindOf(r.kind()), c.kind) << c.name;
  }
}

// How many bytes above 127 a text holds, and how many of them are no part
// of a UTF-8 character, over the whole text (the reading notice and its
// 1 in 20 rule use them).
TEST_F(FileAccessTest, TheBytesAbove127AndThoseThatAreNoUtf8AreCounted) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t above127, notUtf8;
  };
  using namespace std::string_literals;
  // More than 200 KiB of ASCII, to put the last byte of its case well past the first 64 KiB.
  const std::string far = std::string(200 * 1024, 'a') + "\n";
  // Both counts are in bytes, not characters. In the stray quote case, 93, C3, AB and 94 are above
  // 127, which makes 4; C3 AB is a good character, so 93 and 94 make the 2 that are not UTF-8. A
  // lead byte with no proper follower counts as one.
  const Case cases[] = {
      {"ASCII", "abc\r\n", 0, 0},
      {"UTF-8", "caf\xC3\xA9 M\xC3\xBCller\n", 4, 0},
      {"code page 437", "J\x81rgen M\x81ller\r\n", 2, 2},
      {"UTF-8 and one stray quote", "\x93Zo\xC3\xAB\x94\r\n", 4, 2},
      {"a character cut short at the end", "caf\xC3", 1, 1},
      {"a lead byte before ASCII", "\xC3(\n", 1, 1},
      {"NULs are no bytes of the text", "\xE9\0\0\xE9\n"s, 2, 2},
      {"after the Ctrl-Z nothing counts", "\xE9\x1A\xE9\xE9", 1, 1},
      {"far beyond the first window", "\xC3\xA9" + far + "\xFF", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "t.txt", c.bytes);
    const paf::TextKind k = LineReader("t.txt").kind();
    EXPECT_EQ(k.above127, c.above127);
    EXPECT_EQ(k.notUtf8, c.notUtf8);
  }
}

// A file that begins with a UTF-16 byte-order mark, or is read as UTF-16,
// gives the lines of the UTF-8 text it decodes to, by the same line rules.
TEST_F(FileAccessTest, AUtf16TextIsReadAsTheUtf8ItDecodesTo) {
  using paf::TextReading;
  // Writes each 16-bit unit as two bytes in the chosen order. The mark is part of the text passed
  // in: U+FEFF becomes FF FE in little-endian and FE FF in big-endian order.
  auto utf16 = [](std::u16string_view text, bool bigEndian) {
    std::string out;
    for (char16_t u : text) {
      char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  // chosen is what the caller asks for, and reading is what the reader settles on: AsFound with a
  // UTF-16 mark settles on Utf16.
  struct Case {
    const char* name;
    std::string bytes;
    TextReading chosen;
    const char* lines;
    const char* kind;
    TextReading reading;
  };
  // A choice other than AsFound wins over the mark, so code page 437 keeps FF and FE as two
  // characters of the line. The NULs that UTF-16 puts beside ASCII letters are dropped there as in
  // any text of bytes. U+1F600 is two units in UTF-16 but one four-byte character in the result,
  // while a unit of a pair standing alone becomes EF BF BD.
  const Case cases[] = {
      {"little-endian with its mark", utf16(u"\uFEFFJos\u00E9\r\nZo\u00EB\r\n", false), TextReading::AsFound,
       "[Jos\xC3\xA9][Zo\xC3\xAB]", "dos utf8", TextReading::Utf16},
      {"big-endian with its mark", utf16(u"\uFEFFJos\u00E9\nx\n", true), TextReading::AsFound,
       "[Jos\xC3\xA9][x]", "unix utf8", TextReading::Utf16},
      {"ASCII in UTF-16", utf16(u"\uFEFFab\r\ncd", false), TextReading::AsFound, "[ab][cd]", "dos",
       TextReading::Utf16},
      {"a character beyond the BMP", utf16(u"\uFEFFa\U0001F600b\n", false), TextReading::AsFound,
       "[a\xF0\x9F\x98\x80"
       "b]",
       "unix utf8", TextReading::Utf16},
      {"a lone surrogate is U+FFFD",
       utf16(u"\uFEFFa\xD800"
             u"b\n",
             false),
       TextReading::AsFound,
       "[a\xEF\xBF\xBD"
       "b]",
       "unix utf8", TextReading::Utf16},
      {"chosen without a mark: little-endian", utf16(u"Jos\u00E9\n", false), TextReading::Utf16,
       "[Jos\xC3\xA9]", "unix utf8", TextReading::Utf16},
      {"the same bytes as found: NULs dropped, the rest removed later", utf16(u"Jos\u00E9\n", false),
       TextReading::AsFound, "[Jos\xE9]", "unix", TextReading::Remove},
      {"a mark, but read as code page 437", utf16(u"\uFEFFa\n", false), TextReading::CodePage437,
       "[\xFF\xFE"
       "a]",
       "unix", TextReading::CodePage437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "t.txt", c.bytes);
    LineReader r("t.txt", paf::NameMatch::IgnoringCase, c.chosen);
    EXPECT_EQ(kindOf(r.kind()), c.kind);
    EXPECT_EQ(r.reading(), c.reading);
    // The choice stays as it was given, even where the reader settled on another reading.
    EXPECT_EQ(r.chosenReading(), c.chosen);
    std::string lines;
    while (!r.atEnd()) lines += "[" + r.readLine() + "]";
    EXPECT_EQ(lines, c.lines);
    // The decoded text is read again from its start without a second read.
    r.rewind();
    std::string again;
    while (!r.atEnd()) again += "[" + r.readLine() + "]";
    EXPECT_EQ(again, c.lines);
  }
}

// A character counts once in the long-line check of a text read as UTF-8
// or UTF-16; in any other reading each byte is a character.
TEST_F(FileAccessTest, ALineIsMeasuredInTheCharactersOfItsReading) {
  using paf::TextReading;
  // Five bytes before the line end, but four characters when C3 A9 is read as one.
  const std::string line = "caf\xC3\xA9\r\n";
  // AsFound gives 4 because the text is valid UTF-8 and is found to be so.
  const std::pair<TextReading, size_t> cases[] = {
      {TextReading::AsFound, 4},     {TextReading::Utf8Windows1252, 4}, {TextReading::CodePage437, 5},
      {TextReading::Windows1252, 5}, {TextReading::Remove, 5},
  };
  writeFile(dir / "t.txt", line);
  for (auto [reading, length] : cases) {
    LineReader r("t.txt", paf::NameMatch::IgnoringCase, reading);
    EXPECT_EQ(r.skipLine(), length) << static_cast<int>(reading);
  }
}

// The first 64 KiB of a text are read for its lines as well; what follows is
// looked at before the first line is given.
TEST_F(FileAccessTest, TheKindOfALongTextIsTakenToItsEnd) {
  // Must match the size of the reader's first read, as the cases below place their bytes on either
  // side of that border.
  const size_t window = 64 * 1024;
  // Lines of 49 letters and a LF, to `size` bytes.
  auto lines = [](size_t size) {
    std::string text;
    while (text.size() < size) text += std::string(49, 'l') + "\n";
    // Cuts to the exact size, so the last line may lack its LF. lines(window - 1) ends after 35
    // letters of a line, which puts C3 on the last byte of the first window and A9 on the first
    // byte after it.
    return text.substr(0, size);
  };
  const std::string e = "\xC3\xA9";  // é
  struct Case {
    const char* name;
    std::string bytes;
    const char* kind;
  };
  // The deciding byte comes late in these texts, so a kind taken from the first 64 KiB alone would
  // be wrong for several of them: the CR at the very end turns "unix" into "dos", and a final FF
  // takes away "utf8".
  const Case cases[] = {
      {"LF only", lines(3 * window), "unix"},
      {"a CR at the very end", lines(3 * window) + "\r", "dos"},
      {"a Ctrl-Z before that CR", lines(3 * window) + "\x1A\r", "unix"},
      {"UTF-8 on to the end", e + lines(3 * window) + e, "unix utf8"},
      {"a character across the first window's end", lines(window - 1) + e + "\n", "unix utf8"},
      {"a character across a later read", lines(2 * window - 1) + e + "\n", "unix utf8"},
      {"a byte that is no UTF-8 at the end", e + lines(3 * window) + "\xFF", "unix"},
      {"a character cut short at the end", e + lines(3 * window) + "\xC3", "unix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "t.txt", c.bytes);
    LineReader r("t.txt");
    EXPECT_EQ(kindOf(r.kind()), c.kind);
    // The lines come whole from the start of the text: as many bytes as the
    // text has, less the line ends.
    size_t bytes = 0, count = 0;
    while (!r.atEnd()) {
      bytes += r.readLine().size();
      ++count;
    }
    // Without a Ctrl-Z, find gives npos and substr keeps the whole text.
    const std::string text = c.bytes.substr(0, c.bytes.find('\x1A'));
    const char lineEnd = std::string(c.kind).starts_with("unix") ? '\n' : '\r';
    const auto lineEnds = static_cast<size_t>(std::count(text.begin(), text.end(), lineEnd));
    // The one CR is the last byte of that text, so all its LFs are characters inside a single
    // line.
    if (lineEnd == '\r') {
      EXPECT_EQ(count, 1u);
    }
    // Holds because these texts have no byte-order mark and no NULs, which would be dropped and
    // make the sum too small.
    EXPECT_EQ(bytes + lineEnds, text.size());
  }
}

TEST_F(FileAccessTest, ALongTextChangedInPlaceIsLookedAtAgain) {
  const size_t size = 200 * 1024;
  // The texts have the same size. This one and the next differ in their last byte alone, far
  // beyond the first window; the third differs in its first byte too.
  const std::string unix = std::string(size - 1, 'u') + "\n";
  const std::string dos = std::string(size - 1, 'u') + "\r";
  const std::string dosOtherStart = "v" + std::string(size - 2, 'u') + "\r";
  writeFile(dir / "t.txt", unix);
  // Kept so that the later writes can be given a known time. Left to the clock, two quick writes
  // might carry the same time or different ones.
  const auto when = fs::last_write_time(dir / "t.txt");
  EXPECT_EQ(kindOf(LineReader("t.txt").kind()), "unix");
  // A second reader over the unchanged file must give the same answer as the first.
  EXPECT_EQ(kindOf(LineReader("t.txt").kind()), "unix");
  // The same size, a CR beyond the first window, and a new time.
  writeFile(dir / "t.txt", dos);
  fs::last_write_time(dir / "t.txt", when + std::chrono::seconds(1));
  EXPECT_EQ(kindOf(LineReader("t.txt").kind()), "dos");
  // The time put back as it was, but the first window differs.
  writeFile(dir / "t.txt", unix);
  // Size, time and first 64 KiB are now the same as for the DOS text just read; the last byte
  // differs, and the kind must still be found anew.
  fs::last_write_time(dir / "t.txt", when + std::chrono::seconds(1));
  EXPECT_EQ(kindOf(LineReader("t.txt").kind()), "unix");
  writeFile(dir / "t.txt", dosOtherStart);
  // Again the same size and time, now with another first byte as well.
  fs::last_write_time(dir / "t.txt", when + std::chrono::seconds(1));
  EXPECT_EQ(kindOf(LineReader("t.txt").kind()), "dos");
}

TEST_F(FileAccessTest, LineLengthsCountCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<size_t> lengths;
  };
  // The mark is not counted, so the first line is "café €" with 6 characters. In the second case
  // E9 makes the whole text not UTF-8, so the three bytes of its euro sign count as three: 3 + 1 +
  // 1 + 3 = 8. A tab counts as one character.
  const Case cases[] = {
      {"UTF-8: one character, however many bytes",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 \xE2\x82\xAC\n\xF0\x9F\x98\x80\t\n",
       {6, 2}},
      {"no UTF-8: every byte", "caf\xE9 \xE2\x82\xAC\r\n\x80\r\n", {8, 1}},
      {"ASCII", "ab\tc\n\n", {4, 0}},
  };
  for (const Case& c : cases) {
    writeFile(dir / "t.txt", c.bytes);
    LineReader r("t.txt");
    std::vector<size_t> lengths;
    while (!r.atEnd()) lengths.push_back(r.skipLine());
    EXPECT_EQ(lengths, c.lengths) << c.name;
  }
}

TEST_F(FileAccessTest, LongLinesAreReadWhole) {
  const size_t buffer = 64 * 1024;
  struct Case {
    const char* name;
    size_t length;
  };
  // With 65535 characters the CR is the last byte of the first 64 KiB and the LF the first byte
  // after it, so the reader must remember the CR when it reads on. The longest line, 131089
  // characters, needs more than two buffers.
  const Case cases[] = {
      {"256 characters", 256},
      {"CR LF split over the read buffer", buffer - 1},
      {"longer than the read buffer", 2 * buffer + 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line(c.length, 'x');
    // Marks at steps of 97 and 211 do not fall in with the buffer size, so a piece that is lost,
    // doubled or out of place changes the line.
    for (size_t i = 0; i < line.size(); i += 97) line[i] = 'y';
    // Control codes other than those that end a line stay in it.
    for (size_t i = 40; i < line.size(); i += 211) line[i] = i % 2 ? '\t' : '\x19';
    writeFile(dir / "t.txt", line + "\r\n" + "next\r\n");
    LineReader r("t.txt");
    EXPECT_EQ(r.readLine(), line);
    EXPECT_EQ(r.readLine(), "next");
    EXPECT_TRUE(r.atEnd());
    // Read without a copy where it can be, the line is whole either way.
    LineReader again("t.txt");
    // Starts with text in it, to show that a line replaces what the room held and is not added to
    // it.
    std::string room = "left over";
    EXPECT_EQ(again.readLine(room), line);
    EXPECT_EQ(again.readLine(room), "next");
  }
}

TEST_F(FileAccessTest, ReadingAtTheEndIsAFailure) {
  // Bytes follow the Ctrl-Z, but the text ends there: atEnd() is true after one line, and both
  // ways of taking a line fail from then on.
  writeFile(dir / "t.txt", std::string("only\r\n\x1A more"));
  LineReader r("t.txt");
  EXPECT_EQ(r.readLine(), "only");
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(failedOperation([&] { r.readLine(); }), Operation::ReadLine);
  EXPECT_EQ(failedOperation([&] { r.skipLine(); }), Operation::ReadLine);
}

TEST_F(FileAccessTest, LineLimitFailsAfterConsumingTheLine) {
  writeFile(dir / "t.txt", std::string("0123456789\r\nabc\r\nlonger line\r\nend"));
  LineReader r("t.txt");
  // The limit is the longest length allowed: ten characters pass a limit of 10, and the eleven of
  // "longer line" do not.
  EXPECT_EQ(r.readLine(10), "0123456789");
  EXPECT_EQ(r.skipLine(), 3u);
  try {
    r.readLine(10);
    ADD_FAILURE() << "a line of 11 characters passed a limit of 10";
  } catch (const Failure& f) {
    EXPECT_EQ(f.operation(), Operation::ReadLine);
    // The error number by which the command line tells a line that is too long from other failures
    // to read one.
    EXPECT_EQ(f.error(), EFBIG);
  }
  // The line that was too long has been passed over, so reading goes on with the next one and not
  // in the middle of the old one.
  EXPECT_EQ(r.readLine(10), "end");
}

// ---------------------------------------------------------- presence test

TEST_F(FileAccessTest, PresenceTest) {
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub" / "INDIV2.DAT", std::string("x"));
  writeFile(dir / "sub" / "empty.dat", std::string());
  struct Case {
    const char* name;
    const char* path;
    bool present;
  };
  // Present means there and not empty: a file of no bytes counts as missing. A missing file gives
  // false as long as its directory exists.
  const Case cases[] = {
      {"present", "sub\\INDIV2.DAT", true},
      {"present in another case", "SUB\\indiv2.dat", true},
      {"missing file", "sub\\missing.dat", false},
      {"empty file", "sub\\empty.dat", false},
      {"missing file in the current directory", "missing.dat", false},
      {"missing file in a directory typed in another case", "SUB\\missing.dat", false},
  };
  for (const Case& c : cases) EXPECT_EQ(paf::presenceTest(c.path), c.present) << c.name;
  // Nothing created, nothing removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 2);
  // The one entry is sub, so the test for missing.dat left no file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // These are failures rather than false: a directory that is missing, a file used as a directory,
  // and names with wildcards or other characters that are not accepted in a name.
  const char* refused[] = {"nodir\\indiv2.dat", "sub\\indiv2.dat\\x", "sub\\*.dat", "sub\\a?.dat",
                           "sub\\a|b",          "sub\\<a>",           "sub\\\"a\""};
  for (const char* path : refused) EXPECT_THROW(paf::presenceTest(path), Failure) << path;
  EXPECT_FALSE(fs::exists(dir / "nodir"));
}

TEST_F(FileAccessTest, PresenceTestNeedsOnlyReadAccess) {
  writeFile(dir / "notes.txt", std::string("text\r\n"));
  // Others may list and enter the directory but not write in it, so that the test can still reach
  // the file once it has given up its privilege.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  ::chmod((dir / "notes.txt").c_str(), 0444);
  // Needed when the tests run as root, whom the permission bits do not hold back. It must come
  // after the file and its modes are set up.
  WithoutPrivilege unprivileged;
  EXPECT_THROW(RecordFile("notes.txt", 128), Failure);  // no write access indeed
  EXPECT_TRUE(paf::presenceTest("notes.txt"));
  EXPECT_EQ(allLines(dir / "notes.txt"), "[text]");
}

// ------------------------------------------------------------------- names

TEST_F(FileAccessTest, NamesMatchWithoutRegardToCaseAndBackslashSeparates) {
  fs::create_directories(dir / "Paf" / "Sub");
  struct Case {
    const char* name;
    const char* onDisk;
    const char* typed;
  };
  // The first name is the file as it is on disk, the second what a user types for it. In the last
  // case "C:" is dropped and the rest is taken from the current directory.
  const Case cases[] = {
      {"upper-case file typed lower", "Paf/INDIV2.DAT", "paf\\indiv2.dat"},
      {"mixed-case file", "Notes.TXT", "notes.txt"},
      {"nested directories", "Paf/Sub/Name2.Dat", "PAF\\SUB\\NAME2.DAT"},
      {"drive letter dropped", "Paf/Sub/marr2.dat", "C:paf\\sub\\MARR2.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / c.onDisk, std::string("content\r\n"));
    EXPECT_TRUE(paf::presenceTest(c.typed));
    EXPECT_EQ(allLines(dir / c.onDisk), "[content]");
    LineReader lines(c.typed);
    EXPECT_EQ(lines.readLine(), "content");
    {
      // Record access finds the same file rather than creating a second one.
      RecordFile records(c.typed, 4);
      // With records of 4 bytes this replaces just the start of the file: "content" becomes
      // "CONTent", which shows that the existing file was written.
      records.write(1, bytesOf("CONT"));
    }
    EXPECT_EQ(readFile(dir / c.onDisk), bytesOf("CONTent\r\n"));
  }
  // The directories Paf and Sub and the four files; a second file made under a typed spelling
  // would raise the number.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir.path()), fs::recursive_directory_iterator()),
            6);
}

TEST_F(FileAccessTest, NewFileGoesIntoTheDirectoryTypedInAnotherCase) {
  fs::create_directories(dir / "Paf" / "Sub");
  {
    RecordFile created("PAF\\sub\\notes2.dat", 128);
    // Writing record 2 of a new file also makes record 1, hence the 256 bytes below.
    created.write(2, Bytes(128, 0x33));
  }
  // The directories are found in their spelling on disk, while the new file itself keeps the name
  // as typed.
  EXPECT_EQ(readFile(dir / "Paf" / "Sub" / "notes2.dat").size(), 256u);
  paf::LineWriter("paf\\SUB\\own.txt").write("x");
  EXPECT_EQ(readFile(dir / "Paf" / "Sub" / "own.txt"), bytesOf("x"));
  EXPECT_EQ(failedOperation([] { LineReader("PAF\\SUB\\absent.txt"); }), Operation::Open);
}

// The same relative path, typed again after the current directory changed:
// the spelling found under the first directory creates nothing under the
// second, where the path is resolved afresh.
TEST_F(FileAccessTest, ASpellingFoundUnderOneCurrentDirectoryCreatesNoFileUnderAnother) {
  fs::create_directory(dir / "PAF");
  // The spelling in capitals is found once under this directory, before the current directory
  // changes.
  writeFile(dir / "PAF" / "NOTES2.DAT", std::string("x"));
  { RecordFile found("PAF\\notes2.dat", 1); }
  testing_support::TempDir other;
  fs::create_directory(other / "PAF");
  {
    testing_support::ScopedCwd there(other.path());
    RecordFile created("PAF\\notes2.dat", 1);
    created.write(1, bytesOf("y"));
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(other / "PAF")) names.push_back(e.path().filename().string());
  // The name is the one typed: NOTES2.DAT here would mean that the spelling found under the first
  // directory had been used again.
  EXPECT_EQ(names, std::vector<std::string>{"notes2.dat"});
  EXPECT_EQ(readFile(dir / "PAF" / "NOTES2.DAT"), bytesOf("x"));
}

// ---------------------------------------------------- not a regular file

// Something under a file's name that is not a regular file: every open
// refuses it at once, without waiting for a writer or a device, and changes
// nothing.
TEST_F(FileAccessTest, EveryOpenRefusesWhatIsNotARegularFileWithoutWaiting) {
  testing_support::TimeLimit limit(20);  // a blocked open ends the test
  // A function that makes one sort of thing at a path, and the words its refusal must contain.
  struct Kind {
    const char* name;
    void (*make)(const fs::path& at);
    const char* reason;
  };
  // The lambdas capture nothing, so they can be held as plain function pointers. A failed ASSERT
  // in one leaves that lambda, not the whole test.
  const Kind kinds[] = {
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "not a regular file"},
      {"directory", [](const fs::path& at) { fs::create_directory(at); }, "Is a directory"},
      {"character device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       "not a regular file"},
      {"socket",
       [](const fs::path& at) {
         // Binding creates the name in the file system, and the name stays there after the
         // descriptor is closed.
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", at.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(fd);
       },
       ""},
  };
  struct Opener {
    const char* name;
    void (*open)(const char* typed);
  };
  // The ways to open a file by name, including the presence test, which has to look into the file
  // and must refuse these things as well.
  const Opener openers[] = {
      {"record access", [](const char* typed) { RecordFile f(typed, 128); }},
      {"record access, read only",
       [](const char* typed) { RecordFile f(typed, 128, RecordFile::Access::ReadOnly); }},
      {"line input", [](const char* typed) { LineReader r(typed); }},
      {"line input of an own file", [](const char* typed) { LineReader r(typed, paf::NameMatch::Exact); }},
      {"presence test", [](const char* typed) { paf::presenceTest(typed); }},
  };
  for (const Kind& k : kinds) {
    k.make(dir / "THING.DAT");
    for (const Opener& o : openers) {
      SCOPED_TRACE(std::string(k.name) + ", " + o.name);
      // Caught here and not with EXPECT_THROW, so that the operation, the path and the reason can
      // be checked too.
      try {
        o.open("THING.DAT");
        ADD_FAILURE() << "opened";
      } catch (const Failure& f) {
        EXPECT_EQ(f.operation(), Operation::Open);
        EXPECT_EQ(f.path(), "THING.DAT");
        EXPECT_NE(std::string(f.what()).find(k.reason), std::string::npos) << f.what();
      }
    }
    // Each sort of thing uses the same name, so it has to go before the next is made. fs::remove
    // takes away the link to the device, not the device.
    fs::remove(dir / "THING.DAT");
  }
}

// ------------------------------------------------------ own files, table

TEST_F(FileAccessTest, LineWriterCreatesOrEmptiesAndDeleteRemoves) {
  // Longer than what is written next, so that old bytes left at the end would show.
  writeFile(dir / "own.txt", std::string(100, 'z'));
  {
    paf::LineWriter w("own.txt");
    w.write("\"a\",1\r\n");
    w.close();
  }
  EXPECT_EQ(readFile(dir / "own.txt"), bytesOf("\"a\",1\r\n"));
  // An own file that has another name (a hard link) is replaced, not written
  // through: the other name keeps its bytes, and no new file stays behind.
  fs::create_hard_link(dir / "own.txt", dir / "other.txt");
  {
    paf::LineWriter w("own.txt");
    w.write("\"b\",2\r\n");
    // The new bytes are kept apart until close(), so that a run that stops before it leaves the
    // old file whole.
    EXPECT_EQ(readFile(dir / "own.txt"), bytesOf("\"a\",1\r\n")) << "replaced only when closed";
    w.close();
  }
  EXPECT_EQ(readFile(dir / "own.txt"), bytesOf("\"b\",2\r\n"));
  EXPECT_EQ(readFile(dir / "other.txt"), bytesOf("\"a\",1\r\n"));
  // One link means that own.txt is now a file of its own, no longer shared with other.txt.
  EXPECT_EQ(fs::hard_link_count(dir / "own.txt"), 1u);
  { paf::LineWriter abandoned("other.txt"); }  // never closed: the old file stays
  EXPECT_EQ(readFile(dir / "other.txt"), bytesOf("\"a\",1\r\n"));
  // own.txt and other.txt: neither the replacement nor the abandoned writer left a working file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  fs::remove(dir / "other.txt");
  paf::deleteFile("own.txt");
  EXPECT_FALSE(fs::exists(dir / "own.txt"));
  // Deleting a file that is not there is a failure, not a step to pass over.
  EXPECT_EQ(failedOperation([] { paf::deleteFile("own.txt"); }), Operation::Delete);
}

TEST_F(FileAccessTest, FileTableHoldsFilesUnderNumbersOneToFour) {
  writeFile(dir / "a.dat", pattern(92));
  writeFile(dir / "t.txt", std::string("x\r\n"));
  paf::FileTable t;
  t.close({1, 2, 3, 4});  // numbers that are not open are passed over
  t.openRecords(1, "a.dat", 92);
  t.openLineInput(3, "t.txt");
  EXPECT_TRUE(t.isOpen(1));
  EXPECT_FALSE(t.isOpen(2));
  EXPECT_EQ(t.lineInput(3).readLine(), "x");
  // Number 2 holds nothing, and number 1 holds a file of records, which cannot be used for lines.
  EXPECT_THROW(t.records(2), Failure);
  EXPECT_THROW(t.lineInput(1), Failure);
  // Opening a number again replaces what it held.
  t.openRecords(1, "b.dat", 128);
  EXPECT_EQ(t.records(1).recordLength(), 128u);
  // Number 2 was never opened, so closing it is passed over, and number 3 stays open.
  t.close({1, 2});
  EXPECT_FALSE(t.isOpen(1));
  EXPECT_TRUE(t.isOpen(3));
  t.closeAll();
  EXPECT_FALSE(t.isOpen(3));
  // The numbers end at 4; a greater one is refused even though the file itself exists.
  EXPECT_THROW(t.openRecords(5, "a.dat", 92), Failure);
}

// ------------------------------------------------ a long run over one file

std::vector<std::string> allLines(LineReader& r) {
  // Takes the lines from where the reader stands, so a test can rewind it and read again with the
  // same reader.
  std::vector<std::string> lines;
  while (!r.atEnd()) lines.push_back(r.readLine());
  return lines;
}

TEST_F(FileAccessTest, ARewoundTextIsReadFromItsStartAgainAsAtFirst) {
  std::string big;
  // Numbered lines, so that a line from the wrong place shows; more than 200 KiB in all, so the
  // start is no longer in the first window when the end is reached.
  for (int i = 0; big.size() < 200 * 1024; ++i) big += "line " + std::to_string(i) + "\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"held whole by the first window", "a\r\nb\r\nc"},
      {"a byte order mark and UTF-8", "\xEF\xBB\xBFsch\xC3\xB6n\nzwei\n"},
      {"a Ctrl-Z ends it", "a\r\nb\x1A" + std::string(100 * 1024, 'z')},
      {"longer than the window", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "t.txt", c.bytes);
    LineReader r("t.txt");
    std::vector<std::string> first = allLines(r);
    // Two empty lists would be equal and prove nothing.
    ASSERT_FALSE(first.empty());
    r.rewind();
    EXPECT_EQ(allLines(r), first);
    r.rewind();
    r.readLine();
    r.rewind();  // part way
    EXPECT_EQ(allLines(r), first);
  }
}

TEST_F(FileAccessTest, RecordsReadAheadAreReadOnceAndKeptAsTheyAreWrittenUntilForgotten) {
  const Bytes file = pattern(92 * 50);
  writeFile(dir / "i.dat", file);
  // Keeps a list of the reads and writes made on files, which lets the test count how often the
  // disk was really read.
  paf::IoHooks hooks;
  hooks.keepTransfers = true;
  paf::ScopedIoHooks installed(hooks);
  RecordFile f("i.dat", 92);
  f.keepRecentRecords();
  // A block of 20 records. Reading record 1 brings in 1 to 20, record 21 brings in 21 to 40, and
  // record 41 the last ten.
  f.readAhead(92 * 20);
  // Record 5 starts at byte 92 * 4.
  Bytes changed = slice(file, 92 * 4, 92);
  changed[0] ^= 0xFF;
  Bytes r(92);
  for (int64_t rec = 1; rec <= 50; ++rec) {
    f.read(rec, r);
    EXPECT_EQ(r, rec == 5 ? changed : slice(file, 92 * (rec - 1), 92)) << "record " << rec;
    // The write must change the block in memory as well as the file; otherwise the read of record
    // 5 two steps later would give the old bytes.
    if (rec == 3) f.write(5, changed);  // read ahead already, written before it is read
  }
  // Records 1, 21 and 41 (the last piece short: the file ends) were read.
  EXPECT_EQ(std::count_if(hooks.transfers.begin(), hooks.transfers.end(), [](auto& t) { return !t.write; }),
            3);
  EXPECT_EQ(slice(readFile(dir / "i.dat"), 92 * 4, 92), changed);

  // Changed behind the handle (a run rolled back): forgotten, read again.
  Bytes other = readFile(dir / "i.dat");
  // The first byte of record 10, which the pattern set to another value.
  other[92 * 9] = 0x77;
  writeFile(dir / "i.dat", other);
  // Needed whenever the file changes by another way than this handle, which would otherwise go on
  // giving the bytes it kept.
  f.forgetRecent();
  f.read(10, r);
  EXPECT_EQ(r[0], 0x77);
}

// Under a journal, so that the image must hold what the journal holds back
// as well as the file's bytes.
TEST_F(FileAccessTest, AnImageOfTheFileIsReadOnceKeptAsItIsWrittenAndReadAgainWhenForgotten) {
  const Bytes file = pattern(128 * 40);
  writeFile(dir / "n.dat", file);
  paf::IoHooks hooks;
  hooks.keepTransfers = true;
  paf::ScopedIoHooks installed(hooks);
  RecordFile f(dir.typed() + "n.dat", 128);
  paf::Transaction tx(dir.typed(), paf::Transaction::Scope::AllIndividuals, 1, 2);
  // From here on the journal holds back what is written through f, so this must come before the
  // first write.
  tx.cover(f);
  const Bytes first(128, 0xA1);
  f.write(7, first);  // held back before the image is read
  f.keepRecentRecords();
  f.keepImage();
  const Bytes appended(128, 0xB2), changed(128, 0xC3);
  Bytes r(128);
  // Out of order and with record 7 twice, to show that the image serves any order and that the
  // held-back write is in it.
  for (int64_t rec : {40, 3, 7, 22, 7}) {
    f.read(rec, r);
    EXPECT_EQ(r, rec == 7 ? first : slice(file, 128 * (rec - 1), 128)) << "record " << rec;
  }
  // Inside the image, so the copy in memory must change along with the write.
  f.write(22, changed);
  f.write(41, appended);  // beyond the image: read as any record
  f.read(22, r);
  EXPECT_EQ(r, changed);
  f.read(41, r);
  EXPECT_EQ(r, appended);
  auto reads = [&] {
    return std::count_if(hooks.transfers.begin(), hooks.transfers.end(), [](auto& t) { return !t.write; });
  };
  EXPECT_EQ(reads(), 1) << "the image, read once";

  // The next run rolled back: the image is forgotten and read again, as
  // the journal leaves the file.
  tx.checkpoint(1);
  // Covered again after the checkpoint, before the first write of the new run.
  tx.cover(f);
  f.write(3, changed);
  tx.rollback();
  f.read(3, r);
  EXPECT_EQ(r, slice(file, 128 * 2, 128));
  f.read(22, r);
  EXPECT_EQ(r, changed);
  // The second read is the image taken afresh after the rollback; both records checked above came
  // from it.
  EXPECT_EQ(reads(), 2);
}

TEST_F(FileAccessTest, RecentRecordsKeptInMemoryAreReadAsTheFileHoldsThemAndAnUnchangedWriteIsNotMade) {
  writeFile(dir / "n.dat", pattern(128 * 8));
  RecordFile f("n.dat", 128);
  f.keepRecentRecords();
  Bytes r3(128);
  f.read(3, r3);
  EXPECT_EQ(r3, slice(pattern(128 * 8), 256, 128));
  Bytes changed = r3;
  changed[0] ^= 0xFF;
  f.write(3, changed);
  Bytes again(128);
  f.read(3, again);
  EXPECT_EQ(again, changed);
  EXPECT_EQ(slice(readFile(dir / "n.dat"), 256, 128), changed);
  // Takes a byte offset and a length, not a record number: 256 is where record 3 starts.
  EXPECT_NE(f.knownBytes(256, 128), nullptr);

  // A write of what the handle knows the record to hold is not made: bytes
  // another hand put there meanwhile stay.
  Bytes other = readFile(dir / "n.dat");
  other[256] = 0x55;
  writeFile(dir / "n.dat", other);
  // The handle still knows record 3 as changed, so this write is skipped and the 0x55 put there
  // from outside survives. Code that changes the file elsewhere must therefore make the handle
  // forget first.
  f.write(3, changed);
  EXPECT_EQ(readFile(dir / "n.dat")[256], 0x55);

  // Covers records 2 and 3 in one write.
  f.writeRecords(2, Bytes(256, 7));  // over record 3: what was kept of it is gone
  f.read(3, again);
  EXPECT_EQ(again, Bytes(128, 7));
  // Record 10 of an eight-record file: the length the handle gives must follow at once, to 1280
  // bytes, and agree with the file system.
  f.write(10, Bytes(128, 9));  // the length follows the writes
  EXPECT_EQ(f.length(), 128u * 10);
  EXPECT_EQ(fs::file_size(dir / "n.dat"), 128u * 10);
}

TEST(TypedForm, NamesThePathOfThisSystemOrNothing) {
  EXPECT_EQ(paf::typedFormOf("/data/paf/"), "/data/paf/");
  // As typed, "C:" would be dropped as a drive letter. With "./" in front it is part of the file's
  // name, and hostPath() below leads back to the same file.
  EXPECT_EQ(paf::typedFormOf("C:notes.txt"), "./C:notes.txt");
  EXPECT_EQ(paf::hostPath(*paf::typedFormOf("C:notes.txt")), "./C:notes.txt");
  // A typed backslash separates directories and a question mark is refused, so no typed name can
  // stand for these files, and the result is empty.
  EXPECT_EQ(paf::typedFormOf("a\\b.txt"), std::nullopt);
  EXPECT_EQ(paf::typedFormOf("what?.txt"), std::nullopt);
}

}  // namespace
