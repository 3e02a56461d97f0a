// The rollback journal: an import into one individual is all or nothing.

#include "paf/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "paf/file_access.h"
#include "support/temp_dir.h"

using paf::RecordFile;
using paf::Transaction;
using testing_support::Bytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

struct JournalFixture : ::testing::Test {
  TempDir dir;
  Bytes notesBefore = Bytes(128 * 6, 0x11);
  Bytes indivBefore = Bytes(92 * 3, 0x22);

  void SetUp() override {
    for (size_t i = 0; i < notesBefore.size(); ++i) notesBefore[i] = static_cast<uint8_t>(i * 7);
    writeFile(dir / "NOTES2.DAT", notesBefore);
    writeFile(dir / "INDIV2.DAT", indivBefore);
  }
  bool journalExists() const { return std::filesystem::exists(dir / "textloom.jnl"); }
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
  // Overwrites two records, rewrites one of them, and extends NOTES2.DAT.
  static void scribble(RecordFile& notes, RecordFile& indiv) {
    Bytes half(128, 0xEE), rec(92, 0xDD);
    notes.write(2, half);
    notes.write(5, half);
    half[0] = 0x01;
    notes.write(2, half);
    notes.write(9, half);  // beyond the end: extends the file
    indiv.write(2, rec);
  }
};

TEST_F(JournalFixture, RollbackRestoresBytesAndLength) {
  RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
  {
    Transaction tx(dir.typed(), Transaction::Durability::ProcessOnly);
    tx.cover(notes);
    tx.cover(indiv);
    scribble(notes, indiv);
    EXPECT_TRUE(journalExists());
    tx.rollback();
  }
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), notesBefore);
  EXPECT_EQ(readFile(dir / "INDIV2.DAT"), indivBefore);
  EXPECT_FALSE(journalExists());
}

TEST_F(JournalFixture, DestructionWithoutCommitRollsBack) {
  RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
  try {
    Transaction tx(dir.typed(), Transaction::Durability::Flushed);
    tx.cover(notes);
    tx.cover(indiv);
    scribble(notes, indiv);
    throw std::runtime_error("a failure half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), notesBefore);
  EXPECT_EQ(readFile(dir / "INDIV2.DAT"), indivBefore);
  EXPECT_FALSE(journalExists());
}

TEST_F(JournalFixture, CommitKeepsWritesAndRemovesJournal) {
  RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
  {
    Transaction tx(dir.typed(), Transaction::Durability::Flushed);
    tx.cover(notes);
    tx.cover(indiv);
    scribble(notes, indiv);
    tx.commit(true);
  }
  EXPECT_EQ(readFile(dir / "NOTES2.DAT").size(), 128u * 9);
  EXPECT_EQ(readFile(dir / "INDIV2.DAT")[92], 0xDD);
  EXPECT_FALSE(journalExists());
  // Writes after the commit are no longer journaled.
  Bytes half(128, 0x33);
  notes.write(1, half);
  EXPECT_FALSE(journalExists());
}

TEST_F(JournalFixture, JournalOfADeadProcessIsRolledBackOnRecovery) {
  inProcessThatDies([&] {
    RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
    auto* tx = new Transaction(dir.typed(), Transaction::Durability::ProcessOnly);
    tx->cover(notes);
    tx->cover(indiv);
    scribble(notes, indiv);
  });  // dies with the transaction open
  ASSERT_TRUE(journalExists());
  EXPECT_NE(readFile(dir / "NOTES2.DAT"), notesBefore);
  EXPECT_TRUE(paf::recoverJournal(dir.typed()));
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), notesBefore);
  EXPECT_EQ(readFile(dir / "INDIV2.DAT"), indivBefore);
  EXPECT_FALSE(journalExists());
  EXPECT_FALSE(paf::recoverJournal(dir.typed()));
}

TEST_F(JournalFixture, CheckpointKeepsEarlierPartsAndUndoesOnlyThePartInProgress) {
  inProcessThatDies([&] {
    auto* tx = new Transaction(dir.typed(), Transaction::Durability::ProcessOnly);
    {
      // The first individual: several entries, then a checkpoint.
      RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
      tx->cover(notes);
      tx->cover(indiv);
      scribble(notes, indiv);
      tx->checkpoint();
    }
    // The second: one entry, written over the first part's, then death.
    RecordFile notes(dir.typed() + "notes2.dat", 128);
    tx->cover(notes);
    notes.write(4, Bytes(128, 0x77));
  });
  Bytes left = readFile(dir / "NOTES2.DAT");
  ASSERT_EQ(left[128 * 3], 0x77);
  EXPECT_TRUE(paf::recoverJournal(dir.typed()));
  Bytes expected = left;
  std::copy_n(notesBefore.begin() + 128 * 3, 128, expected.begin() + 128 * 3);
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), expected);  // the first part stays
  EXPECT_EQ(readFile(dir / "INDIV2.DAT")[92], 0xDD);
  EXPECT_FALSE(journalExists());
}

TEST_F(JournalFixture, CheckpointThenDeathBeforeAnyWriteUndoesNothing) {
  inProcessThatDies([&] {
    RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
    auto* tx = new Transaction(dir.typed(), Transaction::Durability::ProcessOnly);
    tx->cover(notes);
    tx->cover(indiv);
    scribble(notes, indiv);
    tx->checkpoint();
  });
  Bytes left = readFile(dir / "NOTES2.DAT");
  EXPECT_FALSE(paf::recoverJournal(dir.typed()));
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), left);
  EXPECT_FALSE(journalExists());
}

TEST_F(JournalFixture, TornLastEntryIsIgnored) {
  inProcessThatDies([&] {
    RecordFile notes(dir.typed() + "notes2.dat", 128);
    auto* tx = new Transaction(dir.typed(), Transaction::Durability::ProcessOnly);
    tx->cover(notes);
    Bytes half(128, 0xEE);
    notes.write(3, half);
  });
  // A torn entry after the valid one: as if the process died while writing it.
  Bytes journal = readFile(dir / "textloom.jnl");
  Bytes torn = journal;
  torn.insert(torn.end(), journal.begin() + 8, journal.begin() + 40);
  writeFile(dir / "textloom.jnl", torn);
  EXPECT_TRUE(paf::recoverJournal(dir.typed()));
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), notesBefore);
}

TEST_F(JournalFixture, CorruptEntryStopsTheRestoreThere) {
  // An entry whose checksum fails protected a write that never happened, and
  // nothing after it can have been written either.
  inProcessThatDies([&] {
    RecordFile notes(dir.typed() + "notes2.dat", 128);
    auto* tx = new Transaction(dir.typed(), Transaction::Durability::ProcessOnly);
    tx->cover(notes);
    notes.write(3, Bytes(128, 0xEE));
  });
  Bytes journal = readFile(dir / "textloom.jnl");
  journal[journal.size() - 10] ^= 0xFF;  // inside the saved bytes
  writeFile(dir / "textloom.jnl", journal);
  // Nothing is undone: the record stays as the dead process left it, and the
  // journal is gone.
  EXPECT_FALSE(paf::recoverJournal(dir.typed()));
  EXPECT_EQ(readFile(dir / "NOTES2.DAT")[256], 0xEE);
  EXPECT_FALSE(journalExists());
}

TEST_F(JournalFixture, JournalOfAnImportInProgressIsLeftAlone) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordFile notes(dir.typed() + "notes2.dat", 128), indiv(dir.typed() + "indiv2.dat", 92);
    auto* tx = new Transaction(dir.typed(), Transaction::Durability::ProcessOnly);
    tx->cover(notes);
    tx->cover(indiv);
    scribble(notes, indiv);
    char done = 1;
    if (::write(ready[1], &done, 1) != 1) ::_exit(1);
    ::pause();  // an import still running in another program
    ::_exit(0);
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  Bytes during = readFile(dir / "NOTES2.DAT");
  EXPECT_FALSE(paf::recoverJournal(dir.typed()));
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), during);
  EXPECT_TRUE(journalExists());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(paf::recoverJournal(dir.typed()));  // now its program is dead
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), notesBefore);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(JournalFixture, SecondTransactionWhileAJournalExistsIsRefused) {
  Transaction first(dir.typed(), Transaction::Durability::ProcessOnly);
  EXPECT_THROW(Transaction(dir.typed(), Transaction::Durability::ProcessOnly), paf::Failure);
}

TEST(Crc32, KnownValue) { EXPECT_EQ(paf::crc32("123456789", 9), 0xCBF43926u); }

}  // namespace
