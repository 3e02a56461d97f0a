// The history of imports: entries begun and ended as imports run, the undo
// records kept under their numbers within the limits, a damaged history
// kept aside and never trusted, the record of an earlier version taken in,
// and an undo that ended before it was marked put right by the files.

#include "paf/import_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "paf/file_access.h"
#include "paf/undo.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using paf::ImportEntry;
using testing_support::Bytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

struct Database {
  TempDir dir;
  Database() {
    writeFile(dir / "INDIV2.DAT", Bytes(92 * 4, 1));
    writeFile(dir / "NOTES2.DAT", Bytes(128 * 6, 2));
  }
  std::string typed() const { return dir.typed(); }
  fs::path folder() const { return dir / "textloom.history"; }
  Bytes notes() const { return readFile(dir / "NOTES2.DAT"); }

  // An import as the job makes it: its entry begun, a note record changed,
  // the record put in place, the entry ended.
  uint32_t import(long rin, uint8_t fill) {
    ImportEntry e;
    e.how = ImportEntry::How::Add;
    e.target = ImportEntry::Target::One;
    e.rin = rin;
    e.targets = 1;
    const uint32_t number = paf::beginImportEntry(typed(), e);
    {
      paf::UndoRecorder recorder(typed());
      paf::FileObservers seen{.undo = &recorder};
      paf::RecordFile notes(typed() + "notes2.dat", 128, paf::RecordFile::Access::ReadWrite, &seen);
      notes.write(rin, Bytes(128, fill));
      recorder.finish();
    }
    paf::endImportEntry(typed(), number, 1, 3, {rin});
    return number;
  }

  // Each entry of the listing as "number state", newest first; a "+" after
  // one that can be undone.
  std::string listing() const {
    std::string text;
    for (const auto& item : paf::listImportHistory(typed()).items) {
      static const char* kStates[] = {"begun", "done", "undone"};
      text += (text.empty() ? "" : " ") + std::to_string(item.entry.number) + " " +
              kStates[static_cast<int>(item.entry.state)] + (item.undoable ? "+" : "");
    }
    return text;
  }
};

TEST(ImportHistory, EachImportIsListedWithWhatItDidAndUndoneInTurn) {
  Database db;
  const Bytes original = db.notes();
  EXPECT_EQ(db.import(2, 7), 1u);
  const Bytes afterFirst = db.notes();
  EXPECT_EQ(db.import(3, 8), 2u);
  EXPECT_EQ(db.listing(), "2 done+ 1 done+");
  const paf::HistoryListing listing = paf::listImportHistory(db.typed());
  EXPECT_EQ(listing.items[0].entry.rins, std::vector<long>{3});
  EXPECT_EQ(listing.items[0].entry.lines, 3);

  EXPECT_EQ(paf::undoLastImport(db.typed()).number, 2u);
  EXPECT_EQ(db.notes(), afterFirst);
  EXPECT_EQ(db.listing(), "2 undone 1 done+");
  EXPECT_EQ(paf::undoLastImport(db.typed()).number, 1u);
  EXPECT_EQ(db.notes(), original);
  EXPECT_EQ(db.listing(), "2 undone 1 undone");
}

TEST(ImportHistory, KeepsTheNewestRecordsWithinTheLimitAndSaysWhichCanNoLongerBeUndone) {
  Database db;
  for (int i = 1; i <= 22; ++i)
    ASSERT_EQ(db.import(1 + i % 5, static_cast<uint8_t>(100 + i)), static_cast<uint32_t>(i));
  EXPECT_FALSE(fs::exists(testing_support::undoRecordOf(db.dir.path(), 2)));
  EXPECT_TRUE(fs::exists(testing_support::undoRecordOf(db.dir.path(), 3)));
  const paf::HistoryListing listing = paf::listImportHistory(db.typed());
  ASSERT_EQ(listing.items.size(), 22u);
  EXPECT_TRUE(listing.items[19].undoable);  // import 3
  EXPECT_FALSE(listing.items[20].undoable);
  EXPECT_FALSE(listing.items[21].undoable);
}

// An import that changed nothing leaves no entry; one that ended without a
// word (a signal, a crash) before its record was begun leaves none either.
TEST(ImportHistory, AnImportThatChangedNothingIsNotListed) {
  Database db;
  db.import(2, 7);
  const uint32_t nothing = paf::beginImportEntry(db.typed(), ImportEntry{});
  {
    paf::UndoRecorder recorder(db.typed());
    recorder.finish();
  }
  paf::endImportEntry(db.typed(), nothing, 0, 0, {});
  EXPECT_EQ(db.listing(), "1 done+");
  paf::beginImportEntry(db.typed(), ImportEntry{});  // and then the process died
  EXPECT_EQ(db.import(3, 9), 2u);
  EXPECT_EQ(db.listing(), "2 done+ 1 done+");
}

TEST(ImportHistory, ADamagedHistoryIsKeptAsideAndTheImportsListedFromTheirRecords) {
  struct Damage {
    const char* name;
    void (*change)(Bytes&);
  };
  const Damage cases[] = {
      {"a byte changed", [](Bytes& b) { b[25] ^= 0x01; }},
      {"cut short", [](Bytes& b) { b.resize(b.size() - 3); }},
      {"empty", [](Bytes& b) { b.clear(); }},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    db.import(2, 7);
    db.import(3, 8);
    Bytes history = readFile(db.folder() / "history");
    c.change(history);
    writeFile(db.folder() / "history", history);
    paf::HistoryListing listing = paf::listImportHistory(db.typed());
    EXPECT_TRUE(listing.damaged);
    ASSERT_EQ(listing.items.size(), 2u);
    EXPECT_EQ(listing.items[0].entry.how, ImportEntry::How::Unknown) << "nothing of it is trusted";

    EXPECT_EQ(db.import(4, 9), 3u);
    EXPECT_EQ(readFile(db.folder() / "history.damaged"), history);
    listing = paf::listImportHistory(db.typed());
    EXPECT_FALSE(listing.damaged);
    EXPECT_EQ(listing.keptAside, std::vector<std::string>{"history.damaged"});
    EXPECT_EQ(db.listing(), "3 done+ 2 done+ 1 done+");
    EXPECT_EQ(paf::undoLastImport(db.typed()).number, 3u);
  }
}

// The record of an earlier version, textloom.und, is the newest import:
// listed as such, and taken in by the first undo or import.
TEST(ImportHistory, TheRecordOfAnEarlierVersionIsTakenInAsTheNewestImport) {
  Database db;
  db.import(2, 7);
  const Bytes beforeEarlier = db.notes();
  db.import(3, 8);
  // As an earlier version left it: its one record beside the journal.
  fs::rename(testing_support::undoRecordOf(db.dir.path(), 2), db.dir / "textloom.und");
  // Listed before it is taken in, as the newest; the entry whose record
  // it was can no longer be undone.
  EXPECT_EQ(db.listing(), "3 done+ 2 done 1 done+");
  const paf::UndoOutcome undone = paf::undoLastImport(db.typed());
  EXPECT_EQ(undone.kind, paf::UndoOutcome::Kind::Undone);
  EXPECT_EQ(undone.number, 3u);
  EXPECT_EQ(db.notes(), beforeEarlier);
  EXPECT_FALSE(fs::exists(db.dir / "textloom.und"));
}

// The state an undo leaves when it ends after its journal was removed and
// before the history marked it; the same state after recovery has completed
// an undo from its journal.
struct UndoEndedUnmarked {
  Database db;
  Bytes original, afterFirst;
  UndoEndedUnmarked() {
    original = db.notes();
    db.import(2, 7);
    afterFirst = db.notes();
    db.import(3, 8);
    TempDir saved;
    fs::copy(db.folder(), saved.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    EXPECT_EQ(paf::undoLastImport(db.typed()).number, 2u);
    fs::remove_all(db.folder());
    fs::copy(saved.path(), db.folder(), fs::copy_options::recursive);
    paf::beginUndoOf(db.typed(), 2);
  }
};

TEST(ImportHistory, AnUndoThatEndedBeforeItWasMarkedIsMarkedByTheNext) {
  UndoEndedUnmarked s;
  EXPECT_EQ(s.db.notes(), s.afterFirst);
  const paf::UndoOutcome next = paf::undoLastImport(s.db.typed());
  EXPECT_EQ(next.kind, paf::UndoOutcome::Kind::Undone);
  EXPECT_EQ(next.number, 1u);
  EXPECT_EQ(s.db.notes(), s.original);
  EXPECT_EQ(s.db.listing(), "2 undone 1 undone");
}

TEST(ImportHistory, RecoveryThatCompletedAnUndoMarksItsImportUndone) {
  UndoEndedUnmarked s;
  paf::removeUndoRecord(s.db.typed());
  EXPECT_EQ(s.db.listing(), "2 undone 1 done+");
  EXPECT_EQ(paf::undoLastImport(s.db.typed()).number, 1u);
  EXPECT_EQ(s.db.notes(), s.original);
}

// An undo named and then rolled back from its journal: the import is as it
// was, and the next undo takes it back.
TEST(ImportHistory, AnUndoRolledBackLeavesItsImportToBeUndone) {
  Database db;
  db.import(2, 7);
  const Bytes afterFirst = db.notes();
  db.import(3, 8);
  paf::beginUndoOf(db.typed(), 2);
  EXPECT_EQ(paf::undoLastImport(db.typed()).number, 2u);
  EXPECT_EQ(db.notes(), afterFirst);
  EXPECT_EQ(db.listing(), "2 undone 1 done+");
}

TEST(ImportHistory, RinsAreHeldAsRanges) {
  struct Case {
    std::vector<long> rins;
    const char* text;
  };
  const Case cases[] = {{{}, ""}, {{7}, "7"}, {{1, 2, 3}, "1-3"}, {{1, 2, 3, 7, 9, 10}, "1-3,7,9-10"}};
  for (const Case& c : cases) {
    EXPECT_EQ(paf::rinRanges(c.rins), c.text);
    EXPECT_EQ(paf::rinsOfRanges(c.text), c.rins) << c.text;
  }
  for (const char* refused : {"0", "3-1", "1,,2", "x", "1-", "-4"})
    EXPECT_FALSE(paf::rinsOfRanges(refused)) << refused;
}

}  // namespace
