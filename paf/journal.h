#pragma once
// The rollback journal: makes the import into one individual all or
// nothing. Before any byte of a covered file is overwritten, its old bytes
// (and the file's old length) are appended to a journal file in the database
// directory; when the import has finished, the journal is removed. A failure,
// a signal, or a journal found after a process died rolls the files back to
// what they held before.
//
// Journal file (all integers little-endian):
//   "TLJRNL02"                          8-byte magic
//   generation    u64                   the part of the import in progress
//   then entries, each:
//     nameLength  u8                    file name within the database directory
//     name        nameLength bytes
//     generation  u64                   the part the entry belongs to
//     oldLength   u64                   the file's length before the part
//     offset      u64                   where the saved bytes belong
//     dataLength  u32                   0 for an entry that records only oldLength
//     data        dataLength bytes      the bytes before the import
//     crc         u32                   CRC-32 of everything above in the entry
// A checkpoint (the step from one individual to the next) raises the
// generation in the header; entries of an older generation are no longer
// restored, and the new ones are written over them from the first entry on.
// An entry is written (and, when durable, flushed) before the write it
// protects. A torn last entry therefore protects a write that never happened,
// and is ignored. Every saved range of a file is saved once, with the bytes it
// held before the import, so the entries may be restored in any order.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace paf {

class RecordFile;

// The journal's name in the database directory; PAF uses no such file.
inline constexpr std::string_view kJournalName = "textloom.jnl";

class Transaction {
 public:
  enum class Durability {
    Flushed,      // each entry reaches the disk before the write it protects
    ProcessOnly,  // protects against a process that dies, not a power failure
  };

  // Creates the journal in dbDir (as typed; empty = current directory).
  // A journal already there is a failure: recover it first.
  Transaction(std::string_view dbDir, Durability durability);
  // Rolls back unless committed; never throws.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Puts a file under the journal: from now on its writes are protected.
  void cover(RecordFile& file);
  // Called by RecordFile before it overwrites [offset, offset + length).
  void protect(RecordFile& file, int fd, const std::string& host, uint64_t offset, size_t length);
  // Tells the journal what record `record` of a covered file holds now, as
  // the caller has just read it, for a write to come: its entry goes to the
  // journal together with the next one that a write needs, and the write of
  // that record later needs no reading of its own.
  void saveKnown(RecordFile& file, int64_t record, std::span<const uint8_t> bytes);
  // Ends the transaction: flushes the covered files to disk when `syncFiles`,
  // then removes the journal. The files keep what was written.
  void commit(bool syncFiles);
  // Keeps what was written so far and goes on with an empty journal and no
  // covered files: the next part of an import (the next individual) is all or
  // nothing on its own, without a new journal file.
  void checkpoint();
  // Restores every covered file and removes the journal.
  void rollback();

 private:
  void journalRange(std::string& out, RecordFile& file, int fd, const std::string& host, uint64_t offset,
                    size_t length, const uint8_t* known);
  void append(const std::string& entry);
  void writeJournal(const std::string& bytes, long offset);
  void release();

  std::string journalHost_;
  std::string dirHost_;
  Durability durability_;
  int fd_ = -1;
  uint64_t generation_ = 1;
  uint64_t end_ = 0;     // where the next entry goes
  std::string pending_;  // entries of saveKnown, written before the next write
  bool done_ = false;
  std::map<std::string, RecordFile*> files_;          // by file name
  std::map<std::string, uint64_t> oldLengths_;        // each file's length before the part
  std::set<std::pair<std::string, uint64_t>> saved_;  // ranges already journaled
};

// Rolls back a journal that a process left in dbDir when it died. Returns
// true when it undid any write (an empty journal is only removed). The journal of an import still in progress
// in another process (it holds the journal's lock) is left alone. A journal that cannot be rolled back is a
// failure.
bool recoverJournal(std::string_view dbDir);

// Rolls back the journal of the transaction in progress, if any, using only
// async-signal-safe calls: for a signal handler that then ends the program.
void rollbackActiveTransactionNow() noexcept;

// CRC-32 (the IEEE polynomial) of the bytes.
uint32_t crc32(const void* data, size_t length, uint32_t crc = 0) noexcept;

}  // namespace paf
