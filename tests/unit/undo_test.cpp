// The undo record: writes made while a recorder is installed are taken back
// byte for byte, once, and only while both files are as the writes left
// them; a failure during an undo leaves the files as before the undo.

#include "paf/undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "support/temp_dir.h"

namespace {

using paf::RecordFile;
using paf::UndoOutcome;
using testing_support::Bytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

using Kind = UndoOutcome::Kind;

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

struct Database {
  TempDir dir;
  Bytes indiv = pattern(92 * 6, 1);
  Bytes notes = pattern(128 * 10 + 40, 2);  // a trailing part of a record
  Database() {
    writeFile(dir / "INDIV2.DAT", indiv);
    writeFile(dir / "NOTES2.DAT", notes);
  }
  std::string typed() const { return dir.typed(); }
  bool asBefore() const {
    return readFile(dir / "INDIV2.DAT") == indiv && readFile(dir / "NOTES2.DAT") == notes;
  }
  std::filesystem::path record(int number = 1) const {
    return testing_support::undoRecordOf(dir.path(), number);
  }
  bool hasRecord() const { return std::filesystem::exists(record()); }
};

// What an import does to the two files: a changed individual, a record
// written back as it was, a changed half, the file grown by new records.
void importLikeWrites(const std::string& dbDir, const paf::FileObservers* seen) {
  RecordFile indiv(dbDir + "indiv2.dat", 92, RecordFile::Access::ReadWrite, seen);
  RecordFile notes(dbDir + "Notes2.Dat", 128, RecordFile::Access::ReadWrite, seen);
  Bytes record(92);
  indiv.read(3, record);
  indiv.write(3, record);  // unchanged: nothing to save
  record[90] = 0x2A;
  indiv.write(4, record);
  Bytes half(128);
  notes.read(7, half);
  half[5] ^= 0xFF;
  notes.write(7, half);
  notes.write(7, Bytes(128, 0x11));              // the same unit again: saved once
  notes.writeRecords(11, Bytes(3 * 128, 0x22));  // over the partial record and beyond
  notes.write(1, Bytes(128, 0x33));
}

// The files of an import, with the recorder among their observers.
struct Recorded {
  paf::UndoRecorder recorder;
  paf::FileObservers seen{.undo = &recorder};
  explicit Recorded(const std::string& dbDir) : recorder(dbDir) {}
  RecordFile file(const std::string& path, size_t length) {
    return RecordFile(path, length, RecordFile::Access::ReadWrite, &seen);
  }
};

void recordImport(const std::string& dbDir) {
  Recorded r(dbDir);
  importLikeWrites(dbDir, &r.seen);
  r.recorder.finish();
}

TEST(Undo, TakesBackEveryWriteOnceAndThenHasNothingToUndo) {
  Database db;
  recordImport(db.typed());
  ASSERT_FALSE(db.asBefore());
  EXPECT_TRUE(db.hasRecord());
  EXPECT_FALSE(std::filesystem::exists(db.dir / "textloom.und.new"));

  UndoOutcome outcome = paf::undoLastImport(db.typed());
  EXPECT_EQ(outcome.kind, Kind::Undone);
  EXPECT_EQ(outcome.unitsRestored, 4u);  // INDIV2 record 4, NOTES2 records 7, 11 (partial) and 1
  EXPECT_TRUE(db.asBefore());
  EXPECT_FALSE(db.hasRecord());
  EXPECT_FALSE(std::filesystem::exists(db.dir / "textloom.jnl"));

  EXPECT_EQ(paf::undoLastImport(db.typed()).kind, Kind::NothingToUndo);
  EXPECT_TRUE(db.asBefore());
}

TEST(Undo, RefusesWritingNothingWhenAFileChangedSinceTheImportEnded) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::filesystem::path&)> change;
  };
  const Case cases[] = {
      {"a byte of INDIV2.DAT", "INDIV2.DAT",
       [](const auto& dir) {
         Bytes b = readFile(dir / "INDIV2.DAT");
         b[100] ^= 1;
         writeFile(dir / "INDIV2.DAT", b);
       }},
      {"NOTES2.DAT grown", "NOTES2.DAT",
       [](const auto& dir) {
         Bytes b = readFile(dir / "NOTES2.DAT");
         b.resize(b.size() + 256);
         writeFile(dir / "NOTES2.DAT", b);
       }},
      {"NOTES2.DAT gone", "NOTES2.DAT", [](const auto& dir) { std::filesystem::remove(dir / "NOTES2.DAT"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    recordImport(db.typed());
    c.change(db.dir.path());
    Bytes indiv = readFile(db.dir / "INDIV2.DAT");
    Bytes record = readFile(db.record());
    UndoOutcome outcome = paf::undoLastImport(db.typed());
    EXPECT_EQ(outcome.kind, Kind::FileChanged);
    EXPECT_EQ(outcome.file, c.file);
    EXPECT_EQ(readFile(db.dir / "INDIV2.DAT"), indiv);
    EXPECT_EQ(readFile(db.record()), record);
    EXPECT_FALSE(std::filesystem::exists(db.dir / "textloom.jnl"));
  }
}

// Each undo takes back the newest import not yet undone; an import that
// never ended leaves the records as they were.
TEST(Undo, StepByStepTheNewestImportFirstThenTheOneBefore) {
  Database db;
  recordImport(db.typed());
  Bytes afterFirst = readFile(db.dir / "NOTES2.DAT");
  Bytes firstRecord = readFile(db.record(1));
  {
    Recorded unfinished(db.typed());
    RecordFile notes = unfinished.file(db.typed() + "notes2.dat", 128);
    Bytes half(128);
    notes.read(2, half);
  }
  EXPECT_EQ(readFile(db.record(1)), firstRecord);
  EXPECT_FALSE(std::filesystem::exists(db.record(2)));
  {
    Recorded second(db.typed());
    RecordFile notes = second.file(db.typed() + "notes2.dat", 128);
    notes.write(2, Bytes(128, 0x44));
    second.recorder.finish();
  }
  EXPECT_EQ(readFile(db.record(1)), firstRecord);
  UndoOutcome outcome = paf::undoLastImport(db.typed());
  EXPECT_EQ(outcome.kind, Kind::Undone);
  EXPECT_EQ(outcome.number, 2u);
  EXPECT_EQ(readFile(db.dir / "NOTES2.DAT"), afterFirst);  // only the second undone
  outcome = paf::undoLastImport(db.typed());
  EXPECT_EQ(outcome.kind, Kind::Undone);
  EXPECT_EQ(outcome.number, 1u);
  EXPECT_TRUE(db.asBefore());
  EXPECT_EQ(paf::undoLastImport(db.typed()).kind, Kind::NothingToUndo);
}

// An import refused before its first change, or one that found the notes at
// the line limit already, leaves the files as they were: the import before it
// can still be undone.
TEST(Undo, AnImportThatLeftTheFilesAsTheyWereKeepsTheRecordBeforeIt) {
  struct Case {
    const char* name;
    std::function<void(const std::string&, const paf::FileObservers*)> writes;
  };
  const Case cases[] = {
      {"no write", [](const std::string&, const paf::FileObservers*) {}},
      {"a half changed and written back",
       [](const std::string& dbDir, const paf::FileObservers* seen) {
         RecordFile notes(dbDir + "notes2.dat", 128, RecordFile::Access::ReadWrite, seen);
         Bytes half(128);
         notes.read(2, half);
         notes.write(2, Bytes(128, 0x44));
         notes.write(2, half);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    recordImport(db.typed());
    const Bytes firstRecord = readFile(db.record());
    {
      Recorded nothing(db.typed());
      c.writes(db.typed(), &nothing.seen);
      nothing.recorder.finish();
    }
    EXPECT_EQ(readFile(db.record()), firstRecord);
    EXPECT_EQ(paf::undoLastImport(db.typed()).kind, Kind::Undone);
    EXPECT_TRUE(db.asBefore());
  }
}

TEST(Undo, TheNewRecordIsANewFileNotAnotherNameOfOne) {
  Database db;
  TempDir elsewhere;
  writeFile(elsewhere / "letter.txt", std::string("Dear cousin"));
  std::filesystem::create_hard_link(elsewhere / "letter.txt", db.dir / "textloom.und.new");
  recordImport(db.typed());
  EXPECT_EQ(readFile(elsewhere / "letter.txt"), testing_support::bytesOf("Dear cousin"));
  EXPECT_FALSE(std::filesystem::exists(db.dir / "textloom.und.new"));
  EXPECT_EQ(paf::undoLastImport(db.typed()).kind, Kind::Undone);
  EXPECT_TRUE(db.asBefore());
}

TEST(Undo, ANoteFileThatDidNotExistIsRemovedAgain) {
  TempDir dir;
  Bytes indiv = pattern(92 * 3, 5);
  writeFile(dir / "INDIV2.DAT", indiv);
  {
    Recorded r(dir.typed());
    RecordFile notes = r.file(dir.typed() + "notes2.dat", 128);
    notes.write(3, Bytes(128, 1));
    RecordFile individuals = r.file(dir.typed() + "indiv2.dat", 92);
    individuals.write(2, Bytes(92, 9));
    r.recorder.finish();
  }
  EXPECT_EQ(paf::undoLastImport(dir.typed()).kind, Kind::Undone);
  EXPECT_EQ(readFile(dir / "INDIV2.DAT"), indiv);
  EXPECT_FALSE(std::filesystem::exists(dir / "notes2.dat"));
}

TEST(Undo, ARecordThatIsNotWholeIsNoRecord) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
      {"a byte changed", [](Bytes& b) { b[20] ^= 0x40; }},
      {"a byte more", [](Bytes& b) { b.push_back(0); }},
      {"another magic", [](Bytes& b) { b[7] = '9'; }},
      {"empty", [](Bytes& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    recordImport(db.typed());
    Bytes notes = readFile(db.dir / "NOTES2.DAT");
    Bytes record = readFile(db.record());
    c.damage(record);
    writeFile(db.record(), record);
    EXPECT_EQ(paf::undoLastImport(db.typed()).kind, Kind::NothingToUndo);
    EXPECT_EQ(readFile(db.dir / "NOTES2.DAT"), notes);
  }
}

// A write, or the shortening of a file, that fails at any point of an undo:
// the journal puts the files back as the import left them, and the undo can
// be made again.
TEST(Undo, AFailureAtEveryWriteOfAnUndoLeavesTheFilesAsTheImportLeftThem) {
  int points = 0;
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    Database db;
    recordImport(db.typed());
    Bytes indiv = readFile(db.dir / "INDIV2.DAT");
    Bytes notes = readFile(db.dir / "NOTES2.DAT");
    paf::IoHooks hooks;
    hooks.failWriteAt = n;
    bool failed = false;
    {
      paf::ScopedIoHooks installed(hooks);
      try {
        paf::undoLastImport(db.typed());
      } catch (const paf::Failure&) {
        failed = true;
      }
    }
    if (!failed) break;
    ++points;
    EXPECT_EQ(readFile(db.dir / "INDIV2.DAT"), indiv);
    EXPECT_EQ(readFile(db.dir / "NOTES2.DAT"), notes);
    EXPECT_FALSE(std::filesystem::exists(db.dir / "textloom.jnl"));
    EXPECT_EQ(paf::undoLastImport(db.typed()).kind, Kind::Undone);
    EXPECT_TRUE(db.asBefore());
  }
  EXPECT_EQ(points, 5);  // four units and the shortening of NOTES2.DAT
}

TEST(Crc64, KnownValue) { EXPECT_EQ(paf::crc64("123456789", 9), 0x995DC9BBDF1939FAull); }

}  // namespace
