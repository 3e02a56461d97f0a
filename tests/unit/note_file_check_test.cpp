// The note file check: which file records it tidies and how, what it leaves
// alone, its standby line, and that moving the file in large transfers gives
// the same bytes as tidying it record by record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "paf/io_hooks.h"
#include "support/paf_builder.h"
#include "support/session_walk.h"
#include "support/temp_dir.h"

using testing_support::Bytes;
using testing_support::hexDump;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// One file record is 128 bytes, half of a 256-byte note record. File records count from 1, so note
// record n takes file records 2n + 1 and 2n + 2: note record 2 is file records 5 and 6 and starts
// at byte 512.
constexpr size_t kHalf = 128;

// 128 bytes: the given bytes, then `fill` to the end.
Bytes half(const std::string& start, uint8_t fill) {
  // A start that holds NULs must arrive as a std::string made with the s suffix or an explicit
  // length. A plain literal would end at its first NUL, and the fill would begin there.
  Bytes b(start.begin(), start.end());
  b.resize(kHalf, fill);
  return b;
}
Bytes zeros(size_t n = kHalf) { return Bytes(n, 0); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::string nuls(size_t n) { return std::string(n, '\0'); }
// The bytes without their last n.
Bytes cut(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}

// File records 1 to 4 as the check must leave them: a header and a note
// record 1 that is anything but tidy.
Bytes untidyHead() {
  Bytes head = half(
                   "\x7E"
                   "12        ",
                   0x55) +
               half("header tail", 0x66);
  // Two link bytes, a NUL and the letter put a run of three NULs at offset 4, so the rule would
  // clear the rest if it were applied here. The literals stay apart because A is a hex digit and
  // would otherwise be read as part of the \x00 escape.
  head = head + half(nuls(2) +
                         "\x00"
                         "A"s +
                         nuls(3) + "LEFTOVER",
                     'R');                    // note record 1, first half
  // This half opens with a run, so the rule would clear it whole even without the run in the half
  // before it.
  head = head + half(nuls(3) + "LEFT", 'T');  // and its second half
  return head;
}

// The end-of-text rule, record by record, as a plain reference.
Bytes referenceCheck(Bytes file) {
  // The division drops a partial record at the end, so its bytes come back as they were.
  const size_t count = file.size() / kHalf;
  // True from a run in a first half until the second half of the same note record has been
  // cleared. The next record always uses it up, so it never reaches another note record.
  bool pending = false;
  for (size_t r = 5; r <= count; ++r) {
    uint8_t* h = file.data() + (r - 1) * kHalf;
    // Counting from 1, the odd file records are first halves: 5 opens note record 2.
    const bool firstHalf = r % 2 == 1;
    // The second half goes whole, whatever it holds, since the text already ended in the half
    // before it.
    if (!firstHalf && pending) {
      std::fill(h, h + kHalf, uint8_t{0});
      pending = false;
      continue;
    }
    // A first half is searched from offset 2, past the link, whose zero bytes mean no end of text.
    // The last place tried is 125, where the run fills bytes 125 to 127, so a run never reaches
    // over into the next half.
    for (size_t k = firstHalf ? 2 : 0; k + 3 <= kHalf; ++k) {
      if (h[k] == 0 && h[k + 1] == 0 && h[k + 2] == 0) {
        std::fill(h + k, h + kHalf, uint8_t{0});
        // Only a first half leaves work for the next record. A run in a second half ends its note
        // record.
        pending = firstHalf;
        break;
      }
    }
  }
  return file;
}

class NoteFileCheckTest : public ::testing::Test {
 protected:
  NoteFileCheckTest() {
    fs::create_directory(dir / "PAF");
    // This relative path is resolved against the current directory, which cwd has set by the time
    // the constructor body runs.
    session.v.DbDir = "PAF\\";
  }
  // PAF names the file in lower case; the check opens it as NOTES2.DAT.
  fs::path notesFile() const { return dir / "PAF" / "notes2.dat"; }
  // Writes the file, runs the check on it and returns the bytes it left. chunkRecords is the size
  // of one transfer in 128-byte file records, not in note records.
  Bytes check(const Bytes& before, size_t chunkRecords = importer::kNoteCheckChunkRecords) {
    writeFile(notesFile(), before);
    app::checkNoteFile(session, chunkRecords);
    return readFile(notesFile());
  }

  // The order of these members matters: cwd takes its path from dir, and session is built on
  // console. Destruction runs in reverse, so session goes before the console it was given.
  testing_support::TempDir dir;
  testing_support::ScopedCwd cwd{dir.path()};
  testing_support::RecordingConsole console;
  app::Session session{console};
};

TEST_F(NoteFileCheckTest, TidiesEachHalfFromNoteRecordTwo) {
  // A second half without a single NUL: the rule finds nothing in it, so it turns to zeros only
  // when a run in its first half clears it.
  const Bytes letters = half("", 'X');
  struct Case {
    const char* name;
    Bytes records;  // file records from 5 on
    Bytes expected;
  };
  // In the first case the link takes bytes 0 and 1, a NUL byte 2 and "Hi" bytes 3 and 4, so the
  // run starts at 5 and "junk" goes with the rest. In the half boundary case two NULs end the
  // first half and one begins the second: three in a row in the file, yet no run. Moved one byte
  // earlier, to 125, the run counts and the second half is cleared too.
  const Case cases[] = {
      {"first-half run clears the rest and the second half",
       half("\x07\x00"
            "\x00"
            "Hi"s +
                nuls(3) + "junk",
            'j') +
           letters,
       half("\x07\x00"
            "\x00"
            "Hi"s,
            0) +
           zeros()},
      {"second half cleared whole, its text too",
       half("\x00\x00"
            "\x01"
            "ABC"s +
                nuls(3),
            'z') +
           half(std::string("\x00"
                            "text"s),
                0),
       half("\x00\x00"
            "\x01"
            "ABC"s,
            0) +
           zeros()},
      {"no run in the first half: the second half is tidied on its own",
       half("\x05\x00"
            "\x00"
            "a\x00\x00"
            "b"s,
            'c') +
           half(std::string("\x00"
                            "Q"s) +
                    nuls(3) + "rest",
                'r'),
       half("\x05\x00"
            "\x00"
            "a\x00\x00"
            "b"s,
            'c') +
           half(std::string("\x00"
                            "Q"s),
                0)},
      {"zero link bytes and one NUL are no run",
       half(nuls(3) + "A\x00"
                      "B"s,
            'x') +
           letters,
       half(nuls(3) + "A\x00"
                      "B"s,
            'x') +
           letters},
      {"no run across the half boundary",
       cut(half("\x03\x00"s, 'y'), 2) + zeros(2) +
           half(std::string("\x00"
                            "A"s),
                'x'),
       cut(half("\x03\x00"s, 'y'), 2) + zeros(2) +
           half(std::string("\x00"
                            "A"s),
                'x')},
      {"a run in the last three bytes of a first half", cut(half("\x03\x00"s, 'y'), 3) + zeros(3) + letters,
       cut(half("\x03\x00"s, 'y'), 3) + zeros(3) + zeros()},
      {"second half that begins with a run", half("\x02\x00"s, 'y') + half(nuls(3) + "old", 'o'),
       half("\x02\x00"s, 'y') + zeros()},
      {"the clear reaches only the same note record",
       half("\x00\x00"
            "\x00"
            "A"s +
                nuls(3) + "x",
            'x') +
           letters +
           half("\x00\x00"
                "B"s,
                'b') +
           letters,
       half("\x00\x00"
            "\x00"
            "A"s,
            0) +
           zeros() +
           half("\x00\x00"
                "B"s,
                'b') +
           letters},
      {"a lone first half at the end",
       half("\x00\x00"
            "\x00"
            "A"s +
                nuls(3),
            'x'),
       half("\x00\x00"
            "\x00"
            "A"s,
            0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The untidy head goes in front of every case, so each comparison also proves that file
    // records 1 to 4 keep their runs and leftovers.
    const Bytes after = check(untidyHead() + c.records);
    ASSERT_EQ(after.size(), 4 * kHalf + c.expected.size());
    EXPECT_EQ(after, untidyHead() + c.expected) << hexDump(after);
  }
}

// The hook counts show what the bytes alone cannot: that a file without a whole record 5 causes no
// transfer at all.
TEST_F(NoteFileCheckTest, LeavesRecordsOneToFourAndAPartialRecordUnread) {
  struct Case {
    const char* name;
    Bytes file;
    int64_t reads, writes;
  };
  const Bytes head = untidyHead();
  const Bytes untidyFirst = half(
      "\x00\x00"
      "\x00"
      "A"s +
          nuls(3) + "left",
      'l');
  const Bytes tidyFirst = half(
      "\x00\x00"
      "\x00"
      "A"s,
      0);
  // The last file has 4 + 1 whole records and 128 - 68 = 60 bytes. Those 60 bytes hold a run and
  // follow a first half with a run, so they would change on two grounds if the check took them for
  // a record.
  const Case cases[] = {
      {"empty file", {}, 0, 0},
      {"one partial record", Bytes(head.begin(), head.begin() + 100), 0, 0},
      {"512 bytes", head, 0, 0},
      {"5 records and 60 bytes", head + untidyFirst + cut(half("x" + nuls(3) + "y", 'z'), 68), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paf::IoHooks hooks;
    Bytes after;
    {
      // check() also writes and reads the file through the test helpers inside this scope. The
      // cases that expect 0 show that the hooks do not count those accesses.
      paf::ScopedIoHooks installed(hooks);
      after = check(c.file);
    }
    EXPECT_EQ(hooks.readCount, c.reads);
    EXPECT_EQ(hooks.writeCount, c.writes);
    Bytes expected = c.file;
    // Only the 700-byte file is longer than 640 bytes, so only there is record 5, at byte 512,
    // expected to change.
    if (c.file.size() > 5 * kHalf)
      std::copy(tidyFirst.begin(), tidyFirst.end(), expected.begin() + 4 * kHalf);
    EXPECT_EQ(after, expected) << hexDump(after);
    for (const auto& w : hooks.writes) EXPECT_EQ(w.record, 5);
  }
}

TEST_F(NoteFileCheckTest, MissingFileIsCreatedEmpty) {
  paf::IoHooks hooks;
  {
    paf::ScopedIoHooks installed(hooks);
    app::checkNoteFile(session);
  }
  // Listing the directory shows the exact spelling of the name and that no second file was left
  // beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "PAF")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"NOTES2.DAT"});
  EXPECT_EQ(fs::file_size(dir / "PAF" / "NOTES2.DAT"), 0u);
  EXPECT_EQ(hooks.readCount + hooks.writeCount, 0);
  // File number 1 must be free again after the check, also when the file had to be created.
  EXPECT_FALSE(session.files.isOpen(1));
}

TEST_F(NoteFileCheckTest, TidyFileComesOutIdenticalWithoutAWrite) {
  testing_support::PafBuilder db;
  for (int i = 0; i < 5; ++i) {
    testing_support::Person p;
    p.surname = "NAME" + std::to_string(i);
    int rin = db.person(p);
    std::vector<std::string> lines;
    // Individual i gets 7i + 1 lines, from 1 up to 29, and every fourth line is empty, so the
    // stored text holds empty-line flags as well as plain lines.
    for (int n = 0; n <= i * 7; ++n)
      lines.push_back(n % 4 == 3 ? "" : "Line " + std::to_string(n) + " of notes");
    db.notes(rin, lines);
  }
  const Bytes before = db.notesBytes();
  // More than six blocks of 256 bytes means that note records from 2 on exist. Without them the
  // check would have nothing to read and the test would prove nothing.
  ASSERT_GT(before.size(), 6 * 256u);
  paf::IoHooks hooks;
  Bytes after;
  {
    paf::ScopedIoHooks installed(hooks);
    after = check(before);
  }
  EXPECT_EQ(after, before);
  EXPECT_GT(hooks.readCount, 0);
  EXPECT_EQ(hooks.writeCount, 0);
}

TEST_F(NoteFileCheckTest, StandbyLineShownAndBlanked) {
  // Full rows of # around and under the line make each overwritten column visible, on row 10 and
  // on its neighbours.
  for (int row = 9; row <= 11; ++row) console::printAt(console, {row, 1}, std::string(80, '#'));
  // Neither half holds a run, so the line has to appear even when there is nothing to tidy.
  check(untidyHead() +
        half("\x00\x00"
             "A"s,
             'a') +
        half("b", 'b'));
  EXPECT_TRUE(console.wrote({10, 14}, "  ***  STANDBY  Checking Note File ****"));
  // The written texts are kept in a list, so the line can still be found after the blanks have
  // covered it on the screen.
  const auto standby = std::find_if(console.written().begin(), console.written().end(), [](const auto& w) {
    return w.text.find("STANDBY") != std::string::npos;
  });
  ASSERT_NE(standby, console.written().end());
  EXPECT_EQ(standby->colour, console::Colour::Grey);
  // 42 blanks from column 14 cover the 39 characters of the line.
  EXPECT_EQ(console.row(10), std::string(13, '#') + std::string(42, ' ') + std::string(25, '#'));
  EXPECT_EQ(console.row(9), std::string(80, '#'));
  EXPECT_EQ(console.row(11), std::string(80, '#'));
  EXPECT_FALSE(session.files.isOpen(1));
}

// Mostly text, with NULs often enough that runs fall anywhere, and some
// halves without any; 77 bytes of a partial record at the end.
Bytes randomNotes() {
  // The seed is fixed and the standard defines the output of mt19937, so every run gets the same
  // file.
  std::mt19937 random(20240611);
  // The 301 records beyond three full default transfers, less the 4 of the head, leave a last
  // transfer of a different size.
  const size_t records = 3 * importer::kNoteCheckChunkRecords + 301;
  Bytes file = untidyHead();
  file.resize(records * kHalf + 77);
  for (size_t i = 4 * kHalf; i < file.size(); ++i) {
    const uint32_t x = random();
    // Three values in eight give a NUL, so a given place starts a run about once in 19 (27 in
    // 512). The others give printable characters from 32 to 126.
    file[i] = x % 8 < 3 ? 0 : static_cast<uint8_t>(' ' + (x >> 8) % 95);
  }
  return file;
}

// Several transfers, with boundaries inside note records for odd sizes: the
// pending clear of a first half reaches a second half in the next transfer.
TEST_F(NoteFileCheckTest, TransfersGiveTheSameBytesAsRecordByRecord) {
  const Bytes file = randomNotes();
  const Bytes expected = referenceCheck(file);
  // Guards against a file that the rule leaves alone, for which any transfer size would pass.
  ASSERT_NE(expected, file);
  struct Case {
    const char* name;
    size_t chunkRecords;
  };
  // With three records the first transfer holds file records 5, 6 and 7. Record 7 is the first
  // half of note record 3, and its second half, 8, comes with the next transfer. With one record
  // every note record is split this way.
  const Case cases[] = {
      {"default size", importer::kNoteCheckChunkRecords},
      {"odd size near the default", importer::kNoteCheckChunkRecords - 1},
      {"three records", 3},
      {"one record", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes after = check(file, c.chunkRecords);
    // std::mismatch takes no end for the expected bytes, so the sizes must agree before it runs.
    ASSERT_EQ(after.size(), expected.size());
    const auto diff = std::mismatch(after.begin(), after.end(), expected.begin());
    EXPECT_TRUE(diff.first == after.end()) << "first difference at byte " << (diff.first - after.begin());
  }
}

// Only the halves that the rule changes are written. When the check first
// writes, every half of its first transfer that the rule leaves as it is gets
// new (tidy) bytes behind its back, as another writer would give it: a half
// written back as it was read would bring its old bytes back.
TEST_F(NoteFileCheckTest, WritesOnlyTheHalvesItChanges) {
  const Bytes file = randomNotes();
  const Bytes tidied = referenceCheck(file);
  for (size_t chunkRecords : {importer::kNoteCheckChunkRecords, size_t{3}, size_t{1}}) {
    SCOPED_TRACE(chunkRecords);
    // A fresh copy for each size, since the hook below writes its marks into it.
    Bytes expected = tidied;
    paf::IoHooks hooks;
    hooks.beforeWrite = [&](int64_t n) {
      // Acts on the first write only. By then the check has read its first transfer, so the marks
      // exist on disk but not in what it holds in memory.
      if (n != 1) return;
      Bytes now = readFile(notesFile());
      for (size_t r = 5; r < 5 + chunkRecords; ++r) {
        const size_t at = (r - 1) * kHalf;
        // Halves that the rule changes get no mark, as the check is about to write them itself.
        if (!std::equal(file.begin() + at, file.begin() + at + kHalf, tidied.begin() + at)) continue;
        // The mark holds no NUL, so a half that is read only later still has nothing to tidy. The
        // same bytes go into expected, which therefore differs from the result if a mark is
        // overwritten.
        std::fill(now.begin() + at, now.begin() + at + kHalf, uint8_t{'M'});
        std::fill(expected.begin() + at, expected.begin() + at + kHalf, uint8_t{'M'});
      }
      writeFile(notesFile(), now);
    };
    // Counts whole halves whose bytes differ. A half whose run is followed only by NULs is already
    // tidy and does not count.
    int64_t changed = 0;
    for (size_t at = 4 * kHalf; at + kHalf <= file.size(); at += kHalf)
      changed += std::equal(file.begin() + at, file.begin() + at + kHalf, tidied.begin() + at) ? 0 : 1;
    Bytes after;
    {
      paf::ScopedIoHooks installed(hooks);
      after = check(file, chunkRecords);
    }
    ASSERT_GT(hooks.writeCount, 0);
    if (chunkRecords == 1) {
      EXPECT_EQ(hooks.writeCount, changed) << "one write per changed half";
    }
    // Larger transfers may join neighbouring halves in one write, so the number may be lower than
    // the count of changed halves but never higher.
    EXPECT_LT(hooks.writeCount, changed + 1);
    ASSERT_EQ(after.size(), expected.size());
    const auto diff = std::mismatch(after.begin(), after.end(), expected.begin());
    EXPECT_TRUE(diff.first == after.end()) << "first difference at byte " << (diff.first - after.begin());
  }
}

}  // namespace
