// The journal: an import into each individual is all or nothing, and
// recovery changes the files only when the journal is theirs and fits them.

#include "paf/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "app/recovery_notice.h"
#include "paf/coding.h"
#include "paf/file_access.h"
#include "paf/io_hooks.h"
#include "paf/journal_layout.h"
#include "paf/journal_reader.h"
#include "paf/recovery.h"
#include "support/temp_dir.h"

using paf::RecordFile;
using paf::Recovery;
using paf::Transaction;
using testing_support::Bytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using Outcome = paf::Recovery::Outcome;

namespace {

constexpr auto kOne = Transaction::Scope::OneIndividual;
constexpr auto kAll = Transaction::Scope::AllIndividuals;

struct Files {
  Bytes notes;
  Bytes indiv;
  friend bool operator==(const Files&, const Files&) = default;
};

// The journal as far as its log goes: the file is given room ahead of the
// log, which holds zeros.
Bytes logOf(const Bytes& file) {
  paf::journal::Journal j;
  j.bytes = file;
  if (!paf::journal::readJournal(j).empty()) return file;
  const uint64_t end = j.entries.empty() ? paf::journal::kLogOffset : j.entries.back().end;
  EXPECT_TRUE(
      std::all_of(file.begin() + static_cast<long>(end), file.end(), [](uint8_t b) { return b == 0; }));
  return Bytes(file.begin(), file.begin() + static_cast<long>(end));
}

struct JournalFixture : ::testing::Test {
  TempDir dir;
  Bytes notesBefore = Bytes(128 * 6, 0x11);
  Bytes indivBefore = Bytes(92 * 3, 0x22);

  void SetUp() override {
    for (size_t i = 0; i < notesBefore.size(); ++i) notesBefore[i] = static_cast<uint8_t>(i * 7);
    write(dir, {notesBefore, indivBefore});
  }
  static Files files(const TempDir& d) { return {readFile(d / "NOTES2.DAT"), readFile(d / "INDIV2.DAT")}; }
  static void write(const TempDir& d, const Files& f) {
    writeFile(d / "NOTES2.DAT", f.notes);
    writeFile(d / "INDIV2.DAT", f.indiv);
  }
  Files before() const { return {notesBefore, indivBefore}; }
  bool journalExists() const { return std::filesystem::exists(dir / "textloom.jnl"); }
  // Most tests here make the bytes a run appends reach the file at once,
  // after an entry of their own, as where the file system gives no room
  // ahead; those that hold them back say so.
  bool holdAppends = false;
  paf::TransactionOptions options() const {
    paf::TransactionOptions o;
    o.holdAppends = holdAppends;
    return o;
  }
  Recovery recover() const { return paf::recoverJournal(dir.typed()); }

  // Runs `body` in a child process that then dies without closing anything,
  // as a killed program would, and waits for it.
  template <typename Body>
  static void inProcessThatDies(Body body) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      body();
      ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
  }
  // Overwrites two records, rewrites one of them, extends NOTES2.DAT and
  // overwrites an INDIV2.DAT record.
  static void scribble(RecordFile& notes, RecordFile& indiv) {
    Bytes half(128, 0xEE), rec(92, 0xDD);
    notes.write(2, half);
    notes.write(5, half);
    half[0] = 0x01;
    notes.write(2, half);
    notes.write(9, half);  // beyond the end: extends the file
    indiv.write(2, rec);
  }
  static void coverAndScribble(Transaction& tx, RecordFile& notes, RecordFile& indiv) {
    tx.cover(notes);
    tx.cover(indiv);
    scribble(notes, indiv);
  }
  // The files as scribble() leaves them.
  Files scribbled() const {
    Files f = before();
    Bytes half(128, 0xEE);
    std::copy(half.begin(), half.end(), f.notes.begin() + 128 * 4);
    half[0] = 0x01;
    std::copy(half.begin(), half.end(), f.notes.begin() + 128);
    f.notes.resize(128 * 9, 0);
    std::copy(half.begin(), half.end(), f.notes.begin() + 128 * 8);
    std::fill_n(f.indiv.begin() + 92, 92, 0xDD);
    return f;
  }
  // An import to all of three that completes RIN 1, then dies half way
  // through RIN 2 after overwriting a record and appending two.
  void importThatDiesInRin2() {
    inProcessThatDies([&] {
      auto* tx = new Transaction(dir.typed(), kAll, 1, 3, options());
      {
        RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
        coverAndScribble(*tx, notes, indiv);
        tx->checkpoint(1);
      }
      RecordFile notes(dir.typed() + "notes2.dat", 128);
      tx->cover(notes);
      notes.write(4, Bytes(128, 0x77));
      notes.write(10, Bytes(128, 0x78));
      notes.write(11, Bytes(128, 0x79));
    });
  }
};

TEST_F(JournalFixture, RollbackRestoresBytesAndLength) {
  RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
  {
    Transaction tx(dir.typed(), kOne, 1, 1, options());
    coverAndScribble(tx, notes, indiv);
    EXPECT_TRUE(journalExists());
    tx.rollback();
  }
  EXPECT_EQ(files(dir), before());
  EXPECT_FALSE(journalExists());
}

TEST_F(JournalFixture, ReadsSeeTheWritesHeldBack) {
  for (bool hold : {false, true}) {
    write(dir, before());
    holdAppends = hold;
    const std::string mode = hold ? "appends held back" : "appends made at once";
    RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
    Transaction tx(dir.typed(), kOne, 1, 1, options());
    coverAndScribble(tx, notes, indiv);
    Files expected = scribbled();
    Bytes got(128);
    for (int64_t r = 1; r <= 10; ++r) {
      notes.read(r, got);
      Bytes want(128, 0);
      if (static_cast<size_t>(r * 128) <= expected.notes.size())
        want.assign(expected.notes.begin() + (r - 1) * 128, expected.notes.begin() + r * 128);
      EXPECT_EQ(got, want) << mode << ", record " << r;
    }
    EXPECT_EQ(notes.length(), 128u * 9) << mode;
    Bytes person(92);
    indiv.read(2, person);
    EXPECT_EQ(person, Bytes(92, 0xDD)) << mode;
    // Held back, nothing is in the files yet; else only what lies beyond
    // the old end.
    EXPECT_EQ(readFile(dir / "NOTES2.DAT").size(), hold ? notesBefore.size() : 128u * 9) << mode;
    EXPECT_EQ(readFile(dir / "INDIV2.DAT"), indivBefore) << mode;
    tx.checkpoint(1);
    tx.commit();
    EXPECT_EQ(files(dir), scribbled()) << mode;
  }
}

TEST_F(JournalFixture, DestructionWithoutCommitRollsBack) {
  RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
  try {
    Transaction tx(dir.typed(), kOne, 1, 1, options());
    coverAndScribble(tx, notes, indiv);
    throw std::runtime_error("a failure half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(files(dir), before());
  EXPECT_FALSE(journalExists());
}

TEST_F(JournalFixture, CommitKeepsWritesAndRemovesJournal) {
  RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
  {
    Transaction tx(dir.typed(), kOne, 1, 1, options());
    coverAndScribble(tx, notes, indiv);
    tx.checkpoint(1);
    tx.commit();
  }
  EXPECT_EQ(files(dir), scribbled());
  EXPECT_FALSE(journalExists());
  // Writes after the commit are no longer journaled.
  Bytes half(128, 0x33);
  notes.write(1, half);
  EXPECT_FALSE(journalExists());
  EXPECT_EQ(readFile(dir / "NOTES2.DAT")[0], 0x33);
}

TEST_F(JournalFixture, JournalOfADeadProcessIsRolledBackOnRecovery) {
  inProcessThatDies([&] {
    RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
    auto* tx = new Transaction(dir.typed(), kOne, 2, 2, options());
    coverAndScribble(*tx, notes, indiv);
  });  // dies with the transaction open
  ASSERT_TRUE(journalExists());
  EXPECT_NE(files(dir), before());
  Recovery r = recover();
  EXPECT_EQ(r.outcome, Outcome::Undone);
  EXPECT_EQ(app::recoveryNotice(r), "An unfinished import was undone; RIN 2 has its notes as before.");
  EXPECT_EQ(files(dir), before());
  EXPECT_FALSE(journalExists());
  EXPECT_EQ(recover().outcome, Outcome::Nothing);
}

TEST_F(JournalFixture, CheckpointKeepsEarlierPartsAndUndoesOnlyThePartInProgress) {
  importThatDiesInRin2();
  ASSERT_EQ(readFile(dir / "NOTES2.DAT").size(), 128u * 11) << "the second part has appended";
  Recovery r = recover();
  EXPECT_EQ(r.outcome, Outcome::Undone);
  EXPECT_EQ(app::recoveryNotice(r), "An unfinished import was undone; RINs 2 to 3 are as before.");
  EXPECT_EQ(files(dir), scribbled());  // the first part stays, whole
  EXPECT_FALSE(journalExists());
}

// A process that dies right after an individual's run was kept: the run is
// finished from the journal; the import is complete when it was the last.
TEST_F(JournalFixture, ARunKeptBeforeTheDeathIsFinished) {
  const struct {
    Transaction::Scope scope;
    long firstRin, lastRin;
    Outcome outcome;
    const char* notice;
  } cases[] = {
      {kAll, 1, 3, Outcome::Undone, "An unfinished import was undone; RINs 2 to 3 are as before."},
      {kOne, 7, 7, Outcome::Completed, "An unfinished import of RIN 7 was completed from its journal."},
  };
  for (const auto& c : cases) {
    write(dir, before());
    inProcessThatDies([&] {
      RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
      auto* tx = new Transaction(dir.typed(), c.scope, c.firstRin, c.lastRin, options());
      coverAndScribble(*tx, notes, indiv);
      tx->checkpoint(c.firstRin);
    });
    Recovery r = recover();
    EXPECT_EQ(r.outcome, c.outcome) << c.notice;
    EXPECT_EQ(app::recoveryNotice(r), c.notice);
    EXPECT_EQ(files(dir), scribbled()) << c.notice;
    EXPECT_FALSE(journalExists()) << c.notice;
  }
}

TEST_F(JournalFixture, TornLastEntryIsIgnored) {
  inProcessThatDies([&] {
    RecordFile notes(dir.typed() + "notes2.dat", 128);
    auto* tx = new Transaction(dir.typed(), kOne, 1, 1, options());
    tx->cover(notes);
    notes.write(8, Bytes(128, 0xEE));  // beyond the end
  });
  // A torn entry after the valid one: as if the process died while writing it.
  Bytes journal = logOf(readFile(dir / "textloom.jnl"));
  Bytes torn = journal;
  torn.insert(torn.end(), journal.end() - 60, journal.end() - 20);
  writeFile(dir / "textloom.jnl", torn);
  EXPECT_EQ(recover().outcome, Outcome::Undone);
  EXPECT_EQ(files(dir), before());
}

TEST_F(JournalFixture, CorruptEntryIsRefusedAndKeptAside) {
  // The entry of a write that was made does not read: the journal does not
  // account for the file's length, and nothing is changed.
  inProcessThatDies([&] {
    RecordFile notes(dir.typed() + "notes2.dat", 128);
    auto* tx = new Transaction(dir.typed(), kOne, 1, 1, options());
    tx->cover(notes);
    notes.write(8, Bytes(128, 0xEE));
  });
  Bytes journal = logOf(readFile(dir / "textloom.jnl"));
  journal[journal.size() - 10] ^= 0xFF;  // inside the saved bytes
  writeFile(dir / "textloom.jnl", journal);
  const Files left = files(dir);
  Recovery r = recover();
  EXPECT_EQ(r.outcome, Outcome::KeptAside);
  EXPECT_EQ(app::recoveryNotice(r), "Nothing undone: the journal does not fit; kept as textloom.jnl.1.");
  EXPECT_EQ(files(dir), left);
  EXPECT_FALSE(journalExists());
  EXPECT_EQ(readFile(dir / "textloom.jnl.1"), journal);
}

TEST_F(JournalFixture, JournalOfAnImportInProgressIsLeftAlone) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
    auto* tx = new Transaction(dir.typed(), kOne, 1, 1, options());
    coverAndScribble(*tx, notes, indiv);
    char done = 1;
    if (::write(ready[1], &done, 1) != 1) ::_exit(1);
    ::pause();  // an import still running in another program
    ::_exit(0);
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  Files during = files(dir);
  EXPECT_EQ(recover().outcome, Outcome::InUse);
  EXPECT_EQ(paf::inspectJournal(dir.typed()).outcome, Outcome::InUse);
  EXPECT_EQ(files(dir), during);
  EXPECT_TRUE(journalExists());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(paf::inspectJournal(dir.typed()).outcome, Outcome::Undone);
  EXPECT_EQ(files(dir), during) << "inspecting changes nothing";
  EXPECT_EQ(recover().outcome, Outcome::Undone);  // now its program is dead
  EXPECT_EQ(files(dir), before());
  ::close(ready[0]);
  ::close(ready[1]);
}

// Writes of every length at every place over many runs, some beyond the end
// of the file: every read sees the latest bytes; the file ends up exactly so
// after a commit, and exactly as after the last complete run when the
// process dies half way through the next.
TEST_F(JournalFixture, OverlappingWritesOverManyRunsReadBackAndLandExactly) {
  constexpr long kRuns = 40;
  // Runs the import (all of it, or dying during run `dieIn`) and gives the
  // file as each complete run leaves it.
  auto import = [&](long dieIn) {
    std::mt19937 random(7);
    std::vector<Bytes> afterRun{notesBefore};
    Bytes model = notesBefore;
    auto* tx = new Transaction(dir.typed(), kAll, 1, kRuns, options());
    for (long rin = 1; rin <= kRuns; ++rin) {
      RecordFile notes(dir.typed() + "notes2.dat", 1);
      tx->cover(notes);
      for (int w = 0; w < 6; ++w) {
        const size_t offset = random() % (model.size() + 64), length = 1 + random() % 200;
        Bytes data(length);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        if (rin == dieIn && w == 3) ::_exit(0);
        notes.writeRecords(static_cast<int64_t>(offset) + 1, data);
        if (model.size() < offset + length) model.resize(offset + length, 0);
        std::copy(data.begin(), data.end(), model.begin() + static_cast<long>(offset));
        const size_t from = random() % model.size(),
                     n = 1 + random() % std::min<size_t>(300, model.size() - from);
        Bytes got(n);
        notes.readRecords(static_cast<int64_t>(from) + 1, n, got);
        EXPECT_EQ(got,
                  Bytes(model.begin() + static_cast<long>(from), model.begin() + static_cast<long>(from + n)))
            << "run " << rin << ", write " << w;
      }
      EXPECT_EQ(notes.length(), model.size());
      tx->checkpoint(rin);
      afterRun.push_back(model);
    }
    tx->commit();
    delete tx;
    return afterRun;
  };
  const std::vector<Bytes> afterRun = import(0);
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), afterRun.back());
  EXPECT_FALSE(journalExists());

  write(dir, before());
  inProcessThatDies([&] { import(31); });
  Recovery r = recover();
  EXPECT_EQ(r.outcome, Outcome::Undone);
  EXPECT_EQ(r.firstRinUndone, 31);
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), afterRun[30]);
}

// The end of each group that holds a complete run is told before the seal:
// the journal on the disk is still open and the held-back writes are not on
// the files yet.
TEST_F(JournalFixture, TheEndOfEachGroupIsToldBeforeItsSeal) {
  std::vector<std::pair<uint32_t, Files>> told;  // the journal's state and the files, at each call
  paf::TransactionOptions options;
  options.individualsPerGroup = 2;
  options.beforeSeal = [&] {
    told.push_back({paf::getUint32(&readFile(dir / "textloom.jnl")[paf::journal::kStateOffset]), files(dir)});
  };
  Files afterRin[4] = {before()};
  {
    Transaction tx(dir.typed(), kAll, 1, 3, options);
    for (long rin = 1; rin <= 3; ++rin) {
      RecordFile notes(dir.typed() + "notes2.dat", 128);
      tx.cover(notes);
      notes.write(rin, Bytes(128, static_cast<uint8_t>(0xA0 + rin)));
      tx.checkpoint(rin);
      afterRin[rin] = afterRin[rin - 1];
      std::fill_n(afterRin[rin].notes.begin() + (rin - 1) * 128, 128, static_cast<uint8_t>(0xA0 + rin));
    }
    tx.commit();
  }
  ASSERT_EQ(told.size(), 2u) << "RINs 1 and 2, then RIN 3 at the commit";
  EXPECT_EQ(told[0].first, paf::journal::kStateOpen);
  EXPECT_EQ(told[0].second, before());
  EXPECT_EQ(told[1].first, paf::journal::kStateOpen);
  EXPECT_EQ(told[1].second, afterRin[2]);
  EXPECT_EQ(files(dir), afterRin[3]);
}

// Recovery tells what it will write over the files' old bytes before it
// writes anything, and the final lengths before it removes the journal; an
// observer that fails leaves the journal for a later recovery.
TEST_F(JournalFixture, RecoveryTellsWhatItWritesBeforeWritingIt) {
  struct Observer : paf::RecoveryObserver {
    JournalFixture& f;
    bool fail = false;
    std::vector<paf::FileRange> ranges;
    std::vector<paf::FileLength> lengths;
    Files filesAtStart, filesAtEnd;
    bool sealed = true, journalAtEnd = false;
    explicit Observer(JournalFixture& fixture) : f(fixture) {}
    void beforeWriting(bool wasSealed, const std::vector<paf::FileRange>& overOld) override {
      sealed = wasSealed;
      ranges = overOld;
      filesAtStart = files(f.dir);
      if (fail) throw paf::Failure(paf::Operation::WriteRecord, "textloom.und", EIO);
    }
    void beforeRemovingJournal(const std::vector<paf::FileLength>& l) override {
      lengths = l;
      filesAtEnd = files(f.dir);
      journalAtEnd = f.journalExists();
    }
  };
  importThatDiesInRin2();
  const Files left = files(dir);
  Observer failing(*this);
  failing.fail = true;
  EXPECT_THROW(paf::recoverJournal(dir.typed(), &failing), paf::Failure);
  EXPECT_EQ(files(dir), left);
  EXPECT_TRUE(journalExists());

  Observer observer(*this);
  Recovery r = paf::recoverJournal(dir.typed(), &observer);
  EXPECT_EQ(r.outcome, Outcome::Undone);
  EXPECT_FALSE(observer.sealed);
  EXPECT_EQ(observer.filesAtStart, left);
  std::sort(observer.ranges.begin(), observer.ranges.end(), [](const auto& a, const auto& b) {
    return std::tie(a.file, a.offset) < std::tie(b.file, b.offset);
  });
  // RIN 1 overwrote NOTES2.DAT's records 2 and 5 and INDIV2.DAT's record 2.
  const std::vector<paf::FileRange> overOld = {
      {"INDIV2.DAT", 92, 92}, {"NOTES2.DAT", 128, 128}, {"NOTES2.DAT", 512, 128}};
  EXPECT_EQ(observer.ranges, overOld);
  const std::vector<paf::FileLength> lengths = {{"NOTES2.DAT", 128 * 9}, {"INDIV2.DAT", 92 * 3}};
  EXPECT_EQ(observer.lengths, lengths);
  EXPECT_EQ(observer.filesAtEnd, scribbled());
  EXPECT_TRUE(observer.journalAtEnd);
  EXPECT_FALSE(journalExists());
}

// An individual's run that only overwrites (nothing made at once, so no
// earlier entry flushed the header): its entry names the files by slots the
// header on the disk already names.
TEST_F(JournalFixture, ARunThatOnlyOverwritesIsFinishedFromItsJournal) {
  Files after = before();
  std::fill_n(after.notes.begin() + 128, 128, 0x44);
  std::fill_n(after.indiv.begin(), 92, 0x45);
  inProcessThatDies([&] {
    RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
    auto* tx = new Transaction(dir.typed(), kAll, 1, 3, options());
    tx->cover(notes);
    tx->cover(indiv);
    notes.write(2, Bytes(128, 0x44));
    indiv.write(1, Bytes(92, 0x45));
    tx->checkpoint(1);
  });
  Recovery r = recover();
  EXPECT_EQ(r.outcome, Outcome::Undone) << r.reason;
  EXPECT_EQ(r.firstRinUndone, 2);
  EXPECT_EQ(files(dir), after);
}

// Kills the process that runs `body` after its n-th change to a file (1-based),
// as reported to the test hooks; true when it got that far.
template <typename Body>
bool diesAfterChange(size_t n, Body body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    paf::IoHooks hooks;
    size_t changes = 0;
    hooks.fileOp = [&](const paf::FileOp&) {
      if (++changes == n) {
        char died = 1;
        if (::write(pipeFds[1], &died, 1) != 1) ::_exit(2);
        ::_exit(0);
      }
    };
    paf::ScopedIoHooks installed(hooks);
    body();
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char died = 0;
  const bool got = ::read(pipeFds[0], &died, 1) == 1;
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  return got;
}

// Recovery killed after each of its changes to the files, then run again:
// the second reaches exactly what one recovery alone does, for a journal of
// an open group and for one whose seal was on the disk.
TEST_F(JournalFixture, ARecoveryKilledAtEachOfItsWritesIsFinishedByTheNext) {
  const struct {
    const char* name;
    std::function<void(JournalFixture&)> die;
  } journals[] = {
      {"an open group", [](JournalFixture& f) { f.importThatDiesInRin2(); }},
      {"an open group in which two runs rewrite a record",
       [](JournalFixture& f) {
         inProcessThatDies([&] {
           auto* tx = new Transaction(f.dir.typed(), kAll, 1, 3, f.options());
           {
             RecordFile n(f.dir.typed() + "notes2.dat", 128), i(f.dir.typed() + "indiv2.dat", 92);
             coverAndScribble(*tx, n, i);
             tx->checkpoint(1);
           }
           RecordFile n(f.dir.typed() + "notes2.dat", 128);
           tx->cover(n);
           Bytes twice(128, 0xEE);
           twice[0] = 0x01;  // record 2 as RIN 1 left it, but for its last byte
           twice[127] = 0x02;
           n.write(2, twice);
           tx->checkpoint(2);
           tx->cover(n);
           n.write(12, Bytes(128, 0x79));  // RIN 3 dies after appending
         });
       }},
      {"a sealed group",
       [](JournalFixture& f) {
         // The import dies at the first write of its seal's held-back bytes.
         inProcessThatDies([&] {
           size_t syncs = 0;
           paf::IoHooks hooks;
           hooks.fileOp = [&](const paf::FileOp& op) {
             if (op.kind == paf::FileOp::Kind::Sync && op.path.ends_with("textloom.jnl") && ++syncs == 2)
               ::_exit(0);
           };
           paf::ScopedIoHooks installed(hooks);
           auto* tx = new Transaction(f.dir.typed(), kAll, 1, 3, f.options());
           RecordFile n(f.dir.typed() + "notes2.dat", 128), i(f.dir.typed() + "indiv2.dat", 92);
           coverAndScribble(*tx, n, i);
           tx->checkpoint(1);
           tx->commit();
         });
       }},
  };
  for (const auto& journal : journals) {
    write(dir, before());
    std::filesystem::remove(dir / "textloom.jnl");
    journal.die(*this);
    ASSERT_TRUE(journalExists()) << journal.name;
    const Files left = files(dir);
    const Bytes jnl = readFile(dir / "textloom.jnl");
    // One recovery alone.
    TempDir once;
    write(once, left);
    writeFile(once / "textloom.jnl", jnl);
    const Recovery alone = paf::recoverJournal(once.typed());
    ASSERT_EQ(alone.outcome, Outcome::Undone) << journal.name << ": " << alone.reason;
    const Files expected = files(once);
    Files twice = scribbled();
    twice.notes[128 + 127] = 0x02;
    EXPECT_TRUE(expected == scribbled() || (alone.firstRinUndone == 3 && expected == twice)) << journal.name;
    int points = 0;
    for (size_t n = 1;; ++n) {
      TempDir db;
      write(db, left);
      writeFile(db / "textloom.jnl", jnl);
      if (!diesAfterChange(n, [&] { paf::recoverJournal(db.typed()); })) break;
      ++points;
      const Recovery again = paf::recoverJournal(db.typed());
      EXPECT_NE(again.outcome, Outcome::KeptAside)
          << journal.name << ", killed after change " << n << ": " << again.reason;
      EXPECT_EQ(files(db), expected) << journal.name << ", killed after change " << n;
      EXPECT_FALSE(std::filesystem::exists(db / "textloom.jnl"))
          << journal.name << ", killed after change " << n;
    }
    EXPECT_GE(points, 4) << journal.name;
    std::printf("%s: recovery killed at %d points, each finished by the next\n", journal.name, points);
  }
}

// After the seal, on the same system, a file appended to or cut after the
// crash is refused untouched; after a restart, bytes within the group's
// reserved growth are what the import's own lost entries can leave, and are
// cut off.
TEST_F(JournalFixture, ASealedJournalKnowsEachFilesLength) {
  inProcessThatDies([&] {
    size_t syncs = 0;
    paf::IoHooks hooks;
    hooks.fileOp = [&](const paf::FileOp& op) {
      if (op.kind == paf::FileOp::Kind::Sync && op.path.ends_with("textloom.jnl") && ++syncs == 2) ::_exit(0);
    };
    paf::ScopedIoHooks installed(hooks);
    auto* tx = new Transaction(dir.typed(), kAll, 1, 3, options());
    RecordFile n(dir.typed() + "notes2.dat", 128), i(dir.typed() + "indiv2.dat", 92);
    coverAndScribble(*tx, n, i);
    tx->checkpoint(1);
    tx->commit();
  });
  ASSERT_TRUE(journalExists());
  ASSERT_EQ(paf::getUint32(&readFile(dir / "textloom.jnl")[paf::journal::kStateOffset]),
            paf::journal::kStateSealed);
  const Files left = files(dir);
  const Bytes jnl = readFile(dir / "textloom.jnl");
  const struct {
    const char* name;
    std::function<void(Files&)> change;
  } cases[] = {
      {"17 bytes appended to NOTES2.DAT", [](Files& f) { f.notes.resize(f.notes.size() + 17, 0x5A); }},
      {"a byte appended to INDIV2.DAT", [](Files& f) { f.indiv.push_back(0x5A); }},
      {"256 bytes cut from NOTES2.DAT", [](Files& f) { f.notes.resize(f.notes.size() - 256); }},
  };
  for (const auto& c : cases) {
    for (bool restarted : {false, true}) {
      TempDir db;
      Files changed = left;
      c.change(changed);
      write(db, changed);
      writeFile(db / "textloom.jnl", jnl);
      paf::IoHooks hooks;
      if (restarted) hooks.bootId = "the system after a restart";
      paf::ScopedIoHooks installed(hooks);
      Recovery r = paf::recoverJournal(db.typed());
      const std::string what = std::string(c.name) + (restarted ? ", after a restart" : ", same system");
      if (!restarted || changed.notes.size() < before().notes.size()) {
        EXPECT_EQ(r.outcome, Outcome::KeptAside) << what;
        EXPECT_EQ(files(db), changed) << what;
        EXPECT_EQ(readFile(db / "textloom.jnl.1"), jnl) << what;
      } else {
        EXPECT_EQ(r.outcome, Outcome::Undone) << what << ": " << r.reason;
        EXPECT_EQ(files(db), scribbled()) << what;
      }
    }
  }
}

TEST_F(JournalFixture, SecondTransactionWhileAJournalExistsIsRefused) {
  Transaction first(dir.typed(), kOne, 1, 1);
  EXPECT_THROW(Transaction(dir.typed(), kOne, 1, 1, options()), paf::Failure);
}

// A journal copied from another database: different lengths, or the same
// lengths with other bytes where the import wrote.
TEST_F(JournalFixture, AJournalOfAnotherDatabaseChangesNothing) {
  importThatDiesInRin2();
  const Bytes journal = readFile(dir / "textloom.jnl");
  Files longer = before();
  longer.notes.resize(128 * 14, 0x42);
  Files sameLengths = files(dir);
  sameLengths.notes[128 * 4 + 3] ^= 1;  // a record the first part changed
  sameLengths.notes[0] ^= 1;
  Files other = before();
  other.indiv[100] ^= 1;  // the individual record the first part changed
  other.notes.resize(128 * 11, 0);
  const struct {
    const char* name;
    Files files;
  } cases[] = {
      {"longer files", longer}, {"the same lengths", sameLengths}, {"another individual record", other}};
  for (const auto& c : cases) {
    TempDir db;
    write(db, c.files);
    writeFile(db / "textloom.jnl", journal);
    Recovery r = paf::recoverJournal(db.typed());
    EXPECT_EQ(r.outcome, Outcome::KeptAside) << c.name;
    EXPECT_FALSE(r.notAJournal) << c.name;
    EXPECT_EQ(files(db), c.files) << c.name;
    EXPECT_EQ(readFile(db / "textloom.jnl.1"), journal) << c.name;
    EXPECT_FALSE(std::filesystem::exists(db / "textloom.jnl")) << c.name;
  }
}

TEST_F(JournalFixture, BytesAppendedAfterTheCrashAreNeverCutOff) {
  importThatDiesInRin2();
  Files left = files(dir);
  for (size_t extra : {1u, 100u, 128u, 256u}) {
    TempDir db;
    Files appended = left;
    appended.notes.resize(appended.notes.size() + extra, 0x5A);
    write(db, appended);
    std::filesystem::copy_file(dir / "textloom.jnl", db / "textloom.jnl");
    Recovery r = paf::recoverJournal(db.typed());
    EXPECT_EQ(r.outcome, Outcome::KeptAside) << extra << " bytes";
    EXPECT_EQ(files(db), appended) << extra << " bytes";
  }
}

// Every length of the journal of an import that died: recovery either
// leaves the files exactly as before the import or exactly as after its
// complete part, and says which; or it refuses, changing nothing.
TEST_F(JournalFixture, AJournalTornAtEveryLengthIsFinishedOrRefused) {
  const struct {
    const char* name;
    std::function<void(JournalFixture&)> die;
  } deaths[] = {
      {"death half way through RIN 2", [](JournalFixture& f) { f.importThatDiesInRin2(); }},
      {"death right after RIN 1",
       [](JournalFixture& f) {
         inProcessThatDies([&] {
           RecordFile notes(f.dir.typed() + "notes2.dat", 128), indiv(f.dir.typed() + "indiv2.dat", 92);
           auto* tx = new Transaction(f.dir.typed(), kAll, 1, 3, f.options());
           coverAndScribble(*tx, notes, indiv);
           tx->checkpoint(1);
         });
       }},
  };
  for (const auto& death : deaths)
    for (bool hold : {false, true}) {
      write(dir, before());
      holdAppends = hold;
      death.die(*this);
      const Bytes journal = logOf(readFile(dir / "textloom.jnl"));
      const Files left = files(dir);
      std::filesystem::remove(dir / "textloom.jnl");
      int finished = 0, refused = 0;
      for (size_t length = 0; length <= journal.size(); ++length) {
        const std::string what = std::string(death.name) + ", journal torn at " + std::to_string(length) +
                                 " of " + std::to_string(journal.size());
        TempDir db(testing_support::memoryBackedDirectory());
        write(db, left);
        const Bytes torn(journal.begin(), journal.begin() + static_cast<long>(length));
        writeFile(db / "textloom.jnl", torn);
        Recovery r = paf::recoverJournal(db.typed());
        if (r.outcome == Outcome::KeptAside) {
          ++refused;
          EXPECT_EQ(files(db), left) << what;
          EXPECT_EQ(readFile(db / "textloom.jnl.1"), torn) << what;
          continue;
        }
        ++finished;
        EXPECT_FALSE(std::filesystem::exists(db / "textloom.jnl")) << what;
        if (r.outcome == Outcome::Nothing) {
          // Appends held back: a journal without a complete run finds the
          // files as they were.
          EXPECT_TRUE(hold && left == before() && length < journal.size()) << what;
          EXPECT_EQ(files(db), before()) << what;
          continue;
        }
        ASSERT_EQ(r.outcome, Outcome::Undone) << what;
        EXPECT_EQ(files(db), r.firstRinUndone == 2 ? scribbled() : before()) << what;
        EXPECT_EQ(r.firstRinUndone, length == journal.size() ? 2 : 1) << what;
        EXPECT_FALSE(std::filesystem::exists(db / "textloom.jnl")) << what;
      }
      EXPECT_GE(finished, 1) << death.name << ": the whole journal is finished";
      std::printf("%s, %s: of %zu torn journals %d finished, %d refused\n", death.name,
                  hold ? "appends held back" : "appends made at once", journal.size() + 1, finished, refused);
    }
}

TEST_F(JournalFixture, AFileThatIsNoJournalIsKeptAsideWithANotice) {
  std::mt19937 random(12);
  Bytes garbage(1000);
  for (auto& b : garbage) b = static_cast<uint8_t>(random());
  Bytes oldFormat(300, 0);
  std::string magic = "TLJRNL02";
  std::copy(magic.begin(), magic.end(), oldFormat.begin());
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}}, {"three bytes", {1, 2, 3}}, {"random bytes", garbage}, {"another format", oldFormat}};
  int n = 0;
  for (const auto& c : cases) {
    writeFile(dir / "textloom.jnl", c.bytes);
    Recovery r = recover();
    ++n;
    const std::string kept = "textloom.jnl." + std::to_string(n);
    EXPECT_EQ(r.outcome, Outcome::KeptAside) << c.name;
    EXPECT_TRUE(r.notAJournal) << c.name;
    EXPECT_EQ(app::recoveryNotice(r), "textloom.jnl is not a journal; it was kept as " + kept + ".")
        << c.name;
    EXPECT_EQ(readFile(dir / kept), c.bytes) << c.name;
    EXPECT_FALSE(journalExists()) << c.name;
    EXPECT_EQ(files(dir), before()) << c.name;
  }
}

TEST(Crc32, KnownValue) { EXPECT_EQ(paf::crc32("123456789", 9), 0xCBF43926u); }

}  // namespace
