#pragma once
// The journal: makes the import into each individual all or nothing, after a
// failure, a signal, a process that dies or a power cut, and proves that it
// belongs to the files before recovery changes them.
//
// Writes are grouped: an import to all individuals is cut into groups of
// individuals, and an import into one individual is a group of one. While a
// group runs, every write is held back in memory (reads see it); one that
// makes a file longer first has the disk give the file room for it
// (fallocate), so that a full disk fails that write as it would fail a write
// made at once. Where the file system gives no room ahead, a write beyond
// the length the individual's run found is made at once, after a journal
// entry that holds its bytes. When an individual's run is complete, one
// entry holds the writes it held back, each with the CRC-32 of the bytes
// there before the group, and each file's length. When the group ends, the
// journal is sealed and flushed, each file given the length the group leaves
// it, the held-back writes made in runs, the files flushed, and the journal
// opened for the next group (or removed at the end of the import): four
// flushes per group, none in between.
//
// The log is written through a mapping of the journal file, which is given
// room on the disk ahead of it (zeros, which end the log for its reader), so
// that an entry costs no call and a full disk fails the entry that needs the
// room.
//
// So the disk never holds a held-back write before the journal that can
// finish it, and after a power cut the files differ from the last flushed
// group only by appended bytes, or by the length the seal gave them, which
// the journal bounds. Recovery finishes
// every individual whose run is complete in the journal and cuts off what the
// others appended, and does so only when every file's length is one the
// import can have left and every region it would write holds the bytes it
// held before the group (or, in a sealed group, those or its new ones).
// Anything else, or a file that is no journal, is kept aside under another
// name and nothing is changed (paf/recovery.h). The layout is in
// paf/journal_layout.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paf/journal_layout.h"

namespace paf {

class RecordFile;

// The journal's name in the database directory; PAF uses no such file.
inline constexpr std::string_view kJournalName = "textloom.jnl";

// How a transaction groups its individuals.
struct TransactionOptions {
  // A group ends after this many individuals: four flushes per 5,000, well
  // within one per 500 ...
  int individualsPerGroup = 5000;
  // ... or when it holds back this many writes, or logs this many bytes.
  size_t mostHeldBack = 64 * 1024;
  uint64_t mostLog = 16 << 20;
  // Bytes a run appends are held back like the rest (the disk given room
  // for them first) and written with the group's other writes; false, or on
  // a file system that gives no room ahead, they are written at once, each
  // write after an entry that holds its bytes.
  bool holdAppends = true;
  // Called at the end of each group that holds a complete run, before the
  // seal is written: what must be on the disk with the group is flushed now.
  // A paf::Failure it throws fails the call that ended the group.
  std::function<void()> beforeSeal;
  // Called when a group that is not the last has ended: every run complete
  // so far is on the disk.
  std::function<void()> afterGroup;
  // Called once the last group's writes are on the disk, before the journal
  // is removed. A paf::Failure it throws leaves the journal for recovery and
  // fails the commit or rollback.
  std::function<void()> beforeRemoving;
};

class Transaction {
 public:
  enum class Scope { OneIndividual, AllIndividuals, Undo };

  // Creates the journal in dbDir (as typed; empty = current directory) for
  // an import from firstRin to lastRin. A journal already there is a
  // failure: recover it first.
  Transaction(std::string_view dbDir, Scope scope, long firstRin, long lastRin,
              TransactionOptions options = {});
  // Rolls back unless committed; never throws.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Puts a file under the journal for the individual in progress.
  void cover(RecordFile& file);
  // Tells the journal what record `record` of a covered file holds now, as
  // the caller has just read it, so that the journal need not read it again.
  void saveKnown(RecordFile& file, int64_t record, std::span<const uint8_t> bytes);
  // Called by RecordFile for a write of `data` at `offset`: returns how many
  // of the leading bytes the journal holds back; the caller writes the rest.
  size_t stage(RecordFile& file, uint64_t offset, std::span<const uint8_t> data);
  // Called by RecordFile after reading `out` from `offset`: puts the bytes
  // held back over it.
  void overlay(const RecordFile& file, uint64_t offset, std::span<uint8_t> out) const;
  // Called by RecordFile for its length, and to shorten it: the journal
  // holds the truncation back until the group ends. A run that shortens a
  // file is the last of its group to write it.
  uint64_t lengthOf(const RecordFile& file) const;
  void truncate(RecordFile& file, uint64_t newLength);
  // A covered file is going away.
  void release(RecordFile& file) noexcept;

  // The run for `rin` is complete: it is kept, and the covered files are
  // released (the next run covers them again).
  void checkpoint(long rin);
  // The import is complete: every kept run reaches the files and the disk,
  // and the journal is removed.
  void commit();
  // Undoes the run in progress; the runs kept before it reach the files and
  // the disk, and the journal is removed.
  void rollback();
  // Committed or rolled back, and the journal removed from the disk.
  bool removed() const { return removed_; }

 private:
  struct Known;
  struct Slot;
  Slot& slotOf(const RecordFile& file) const;
  static bool knownBefore(const Slot& slot, uint64_t from, size_t n, std::vector<uint8_t>& old);
  bool makeRoom(Slot& slot, const RecordFile& file, uint64_t end);
  bool closeRegion(Slot& slot, size_t at, uint64_t from);
  std::array<uint8_t, journal::kHeaderSize> header(bool sealed) const;
  void writeHeader(bool sealed);
  void flushHeader();
  void appendEntry(uint8_t kind, std::vector<uint8_t>& entry);
  void mapLog() noexcept;
  bool mapped(uint64_t end);
  void unmap() noexcept;
  void resetLog(uint64_t end);
  void readLog(std::span<uint8_t> out, uint64_t pos) const;
  void applyGroup();
  void endGroup(bool last, long nextFirstRin);
  void undoPart();
  void finish() noexcept;
  void armSignalUndo() noexcept;

  TransactionOptions options_;
  std::string journalHost_;
  std::string dirHost_;
  uint32_t scope_;
  long groupFirstRin_;
  long lastRin_;
  std::string bootId_;
  int fd_ = -1;
  uint64_t generation_ = 1;
  uint64_t logEnd_;       // where the next entry goes
  uint64_t lastDoneEnd_;  // the end of the last individual's entry
  int doneInGroup_ = 0;   // individuals complete in the group
  bool headerOnDisk_ = false;
  bool directorySynced_ = false;
  bool done_ = false;
  bool removed_ = false;
  std::vector<std::unique_ptr<Slot>> slots_;
  uint64_t fileSizeLimit_ = UINT64_MAX;  // RLIMIT_FSIZE
  std::vector<uint8_t> entry_;           // the entry being built
  std::vector<uint8_t> old_;             // the bytes under a region before the group
  // The journal mapped from its start, kMapBytes long; the file is
  // allocated up to room_, kRoomAhead at a time.
  uint8_t* map_ = nullptr;
  uint64_t room_ = 0;
  static constexpr uint64_t kMapBytes = 64 << 20;
  static constexpr uint64_t kRoomAhead = 256 << 10;
};

// Undoes the journal of the transaction in progress where that needs no more
// than cutting the files back, using only async-signal-safe calls: for a
// signal handler that then ends the program. A journal that holds a complete
// run, in this group or an earlier one, is left for recovery. True when the
// files are back as the transaction found them.
bool rollbackActiveTransactionNow() noexcept;

// CRC-32 (the IEEE polynomial) of the bytes.
uint32_t crc32(const void* data, size_t length, uint32_t crc = 0) noexcept;

}  // namespace paf
