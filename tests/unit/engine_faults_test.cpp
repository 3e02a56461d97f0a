// Runs over damaged or full note files and over text that is no plain text:
// none may hang, lose old note text or write a link that cannot be stored.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/import_fixture.h"

using namespace testing_support;

namespace {

// A note record with this link and text.
Bytes noteRecord(int next, const Bytes& text) {
  Bytes rec(256, 0);
  rec[0] = static_cast<uint8_t>(next & 0xFF);
  rec[1] = static_cast<uint8_t>((next >> 8) & 0xFF);
  std::copy(text.begin(), text.end(), rec.begin() + 2);
  return rec;
}

const char* kFinishedTrail = "Import > Finished > FinishedDecision > AnotherFile?";

struct DamageCase {
  const char* name;
  int noteLink;
  std::vector<std::pair<int, int>> records;  // note record, its nextNoteRecord
  long highest;
};

TEST(EngineDamagedNotes, NothingIsWrittenAndTheRunStops) {
  const DamageCase cases[] = {
      {"a record named twice", 5, {{5, 6}, {6, 5}}, 6},
      {"a record that names itself", 5, {{5, 5}}, 6},
      {"a negative link", 5, {{5, -3}}, 6},
      {"a member above highestNoteRecord", 5, {{5, 9}, {9, 0}}, 6},
      {"a noteLink above highestNoteRecord", 9, {{9, 0}}, 6},
      {"a negative noteLink", -2, {}, 6},
      {"a negative highestNoteRecord: a new chain would overwrite the header", 0, {}, -1},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    Person p;
    p.surname = "Smith";
    f.db.person(p);
    for (auto [q, next] : c.records) f.db.noteRecord(q, noteRecord(next, L(1, "old")));
    f.db.noteLink(1, c.noteLink);
    f.db.highestNoteRecord(c.highest);
    f.textLines({"Hello"});
    f.importInto(1);
    EXPECT_EQ(f.trail, "Import > trap > RestartOrQuit?") << c.name;
    DatabaseImage after = f.after();
    EXPECT_EQ(after.indiv, f.before.indiv) << c.name;
    EXPECT_EQ(after.notes, f.before.notes) << c.name;
    EXPECT_EQ(f.console.beeps(), 0) << c.name;  // the silent wait
  }
}

std::string noticeOf(const ImportFixture& f) {
  for (const auto& screen : f.console.cleared())
    if (screen.find(" 2|The note file ") != std::string::npos) return screen.substr(0, screen.find(" 7|"));
  return "no notice";
}

std::string fullNotice(const ImportFixture& f, int rin) {
  return " 1|\n"
         " 2|The note file " +
         f.session.v.NotesPath +
         " is full.\n"
         " 3|\n"
         " 4|The notes of RIN # " +
         std::to_string(rin) +
         " were cut short.\n"
         " 5|\n"
         " 6|Press any key to continue\n";
}

struct FullCase {
  const char* name;
  Bytes oldText;  // RIN 1's notes in note record 3; none when empty
  std::vector<std::string> lines;
  Bytes stream;  // RIN 1's note text after the import
};

TEST(EngineNoteFileFull, NoRecordAbove32767AndOnlyWholeLines) {
  // The header names a record above the last that a link can hold, as a
  // note file does once record 32767 is taken.
  const std::string t40(40, 't');
  std::vector<std::string> tenLines(10, t40);
  const Bytes x150 = L(0, std::string(150, 'x'));
  const Bytes full254 = Bytes{0} + L(0, std::string(252, 'y'));  // no NUL in the second half
  Bytes fiveLines = L(1, t40);
  for (int i = 0; i < 4; ++i) fiveLines = fiveLines + L(0, t40);
  const FullCase cases[] = {
      {"text ends in the first half: what fits the record is stored", L(0, "abc"), tenLines,
       L(0, "abc") + fiveLines},
      {"text ends in the second half: the line that needs a new record is not stored",
       x150,
       {"Hello", std::string(100, 'h')},
       x150 + L(1, "Hello")},
      {"a second half of 128 bytes without NUL: the old text stays as it was",
       Bytes(full254.begin(), full254.end() - 1),
       {"Hello"},
       Bytes(full254.begin(), full254.end() - 1)},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    Person p;
    f.db.person(p);
    f.db.noteRecord(3, noteRecord(0, c.oldText));
    f.db.noteLink(1, 3);
    f.db.highestNoteRecord(40000);
    f.textLines(c.lines);
    f.writeDatabase();
    // Keep the file small: records beyond its end read as zero bytes.
    std::filesystem::resize_file(f.dir / "NOTES2.DAT", 4 * 256);
    f.console.keys("Px");  // P at the notice that the note file would be full
    f.importInto(1);
    DatabaseImage after = f.after();
    EXPECT_EQ(f.trail, kFinishedTrail) << c.name;
    EXPECT_EQ(noticeOf(f), fullNotice(f, 1)) << c.name;
    EXPECT_EQ(chainText(after.notes, 3), "3->end") << c.name;
    Bytes stream = c.stream;
    stream.resize(254, 0);
    EXPECT_EQ(hexDump(noteTextOf(after.notes, 3)), hexDump(stream)) << c.name;
    EXPECT_EQ(after.notes.size(), 4u * 256) << c.name;
    EXPECT_EQ(f.faults({1}), "") << c.name;
  }
}

TEST(EngineNoteFileFull, NewChainWithoutARecordWritesNothing) {
  ImportFixture f;
  Person p;
  f.db.person(p);
  f.db.highestNoteRecord(32767);
  f.textLines({"Hello"});
  f.writeDatabase();
  std::filesystem::resize_file(f.dir / "NOTES2.DAT", 4 * 256);
  f.console.keys("Px");  // P at the notice that the note file is full
  f.importInto(1);
  EXPECT_EQ(f.trail, kFinishedTrail);
  EXPECT_EQ(noticeOf(f), fullNotice(f, 1));
  DatabaseImage after = f.after();
  EXPECT_EQ(after.indiv, f.before.indiv);
  EXPECT_EQ(after.notes, f.before.notes);
}

struct FullHalfCase {
  const char* name;
  Bytes oldText;  // of note record 5, the last record of RIN 1's chain
  std::vector<std::string> lines;
  std::string chain;
  Bytes stream;
};

TEST(EngineFullLastHalf, NoByteOfTheOldTextIsLost) {
  const std::string x253(253, 'x'), x125(125, 'x');
  const Bytes secondFull = Bytes{0} + bytesOf(x253);  // 254 text bytes, the last not NUL
  const Bytes firstFull = Bytes{0} + bytesOf(x125);   // 126 text bytes in the first half
  const FullHalfCase cases[] = {
      {"a full second half: the text goes on in a new record",
       secondFull,
       {"Hello"},
       "5->6->end",
       secondFull + Bytes{0} + L(1, "Hello")},
      {"a full second half and no storable line: the NUL in a new record",
       secondFull,
       {"", "\a\x1b"},
       "5->6->end",
       secondFull + Bytes{0}},
      {"a full first half: the text goes on in the second half",
       firstFull,
       {"Hello"},
       "5->end",
       firstFull + Bytes{0} + L(1, "Hello")},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    Person p;
    f.db.person(p);
    f.db.noteRecord(5, noteRecord(0, c.oldText));
    f.db.noteLink(1, 5);
    f.db.highestNoteRecord(5);
    f.textLines(c.lines);
    f.importInto(1);
    DatabaseImage after = f.after();
    EXPECT_EQ(f.trail, kFinishedTrail) << c.name;
    EXPECT_EQ(chainText(after.notes, 5), c.chain) << c.name;
    Bytes stream = c.stream;
    stream.resize(254 * static_cast<size_t>(std::count(c.chain.begin(), c.chain.end(), '>')), 0);
    EXPECT_EQ(hexDump(noteTextOf(after.notes, 5)), hexDump(stream)) << c.name;
    EXPECT_EQ(f.faults({1}), "") << c.name;
  }
}

struct TextCase {
  const char* name;
  std::string text;
  bool refused;
};

TEST(EngineTextLines, ALineOver32768CharactersIsNoPlainText) {
  const TextCase cases[] = {
      {"a line of 32769 characters", "A\r\n" + std::string(32769, 'z') + "\r\n", true},
      {"binary bytes without a line end", std::string(50000, '\x7f'), true},
      {"a line of 32768 characters is taken", "A\r\n" + std::string(32768, 'z') + "\r\n", false},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    Person p;
    f.db.person(p);
    f.textFile(c.text);
    f.importInto(1);
    if (c.refused) {
      EXPECT_EQ(f.trail, "Import > trap > RestartOrQuit?") << c.name;
      EXPECT_EQ(f.console.text(10, 15, 45), "Your file seems to not be an ASCII text file.") << c.name;
      EXPECT_EQ(f.console.text(12, 25, 21), "<R>estart or <Q>uit ?") << c.name;
      EXPECT_EQ(f.console.beeps(), 1) << c.name;
    } else {
      EXPECT_EQ(f.trail, kFinishedTrail) << c.name;
      DatabaseImage after = f.after();
      std::string chars;
      for (const auto& line : noteLinesOf(after.notes, noteLinkOf(after.indiv, 1))) chars += line;
      EXPECT_EQ(chars, "A" + std::string(32768, 'z')) << c.name;
      EXPECT_EQ(f.session.v.LineCount, 2) << c.name;
      EXPECT_EQ(f.faults({1}), "") << c.name;
    }
  }
}

}  // namespace
