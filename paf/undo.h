#pragma once
// The undo record: what an import changed in INDIV2.DAT and NOTES2.DAT of a
// database, so that an undo can put both files back exactly as they were
// before it, the note file check's tidying and every individual of an
// import to all included. The records of the newest imports are kept in the
// history of imports (paf/import_history.h), each under its import's
// number; an undo takes back the newest and removes it, the next undo the
// one before.
//
// Every write to one of its two files through a RecordFile that has the
// recorder among its observers (file_access.h) first saves, once, the bytes
// it overwrites of what the file held when the recorder started, unit by unit
// (a unit is a record of the first file handle that writes the file); a unit
// whose bytes a write leaves as they were needs nothing, and what lies beyond
// the old end of the file needs nothing either: the old length undoes it.
//
// The record of the import in progress is textloom.und.new. It is begun
// before the import's first write, and what has been saved is made durable
// (makeDurable) before any write over the files' old bytes can reach the
// disk: the journal asks for it before it seals a group of individuals, and
// a write that no journal holds back (the note file check's) makes it so
// itself before it is made. So whatever ends the import, the old bytes under
// every write that can last are on the disk. When the import has ended,
// finish() adds the old and the new lengths and a CRC-64 of each whole file
// as it now is, and puts the record in place in the history's folder in one
// rename, before the journal is removed. After a crash, recovery resumes the
// record, saves what it will itself write over, and finishes it. An undo
// refuses, writing nothing, when either file is not byte for byte as the
// import left it. The layout is in paf/undo_layout.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace paf {

class RecordFile;

// A file as it stands: whether it exists, its length, the CRC-64 of its bytes.
struct FileState {
  bool exists = false;
  uint64_t length = 0;
  uint64_t crc = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};
// INDIV2.DAT and NOTES2.DAT of `dbDir` (as typed) as they are now.
std::array<FileState, 2> undoFileStates(std::string_view dbDir);

// The name of the one record that earlier versions kept beside the journal
// (taken into the history when it is first written), and the name of the
// record of the import in progress.
inline constexpr std::string_view kUndoRecordName = "textloom.und";
inline constexpr std::string_view kUndoInProgressName = "textloom.und.new";

// CRC-64 (the polynomial of ECMA-182, reflected, as in xz) of the bytes.
uint64_t crc64(const void* data, size_t length, uint64_t crc = 0) noexcept;

class UndoRecorder {
 public:
  // Starts recording the writes to INDIV2.DAT and NOTES2.DAT of `dbDir` (as
  // typed), which hold what is to be restored. Nothing is written to the
  // disk before begin() or makeDurable().
  explicit UndoRecorder(std::string_view dbDir);
  // The record in progress that an import left in `dbDir` when it did not
  // end, up to its last whole chunk, for recovery to finish; nothing when
  // there is none or it has no whole header.
  static std::unique_ptr<UndoRecorder> resume(std::string_view dbDir);
  // Without finish(), what was recorded is dropped, the record in progress
  // removed, and the undo record that was there before stays.
  ~UndoRecorder();
  UndoRecorder(const UndoRecorder&) = delete;
  UndoRecorder& operator=(const UndoRecorder&) = delete;

  // Begins the record in progress on the disk, so that a record that cannot
  // be made refuses the import before it writes anything.
  void begin();
  bool begun() const { return fd_ >= 0; }

  // Called by RecordFile before it writes `data` at `offset` of `file`
  // (open as `fd`). The bytes to save are taken from what the file handle
  // knows, or else read.
  void beforeWrite(const RecordFile& file, int fd, uint64_t offset, const uint8_t* data, size_t length);

  // For a resumed record: saves the bytes [offset, offset + length) of file
  // 0 (INDIV2.DAT) or 1 (NOTES2.DAT) as the file holds them now, where they
  // lie below the file's old length and the record holds none of them yet.
  void saveFromFile(int file, uint64_t offset, uint64_t length);

  // Everything saved so far is on the disk.
  void makeDurable();

  // Keeps ready what finish() would write if the files stayed as they are
  // now, for settleUndoRecordNow(): for a signal that rolls the import back
  // to where it began. Called once the record has begun.
  void armSignalFinish();
  void disarmSignalFinish() noexcept;

  // The import has ended: makes what was recorded the newest undo record of
  // the database, the files as they are now being the ones an undo starts
  // from. The record is flushed and renamed
  // into the history under the number of the import begun there (or a new
  // one), and the oldest records past the history's limits are removed.
  // When both files are byte for byte as the recorder found them, the
  // record in progress is removed and the records before stay.
  // Failures raise paf::Failure.
  void finish();

  // The import's journal stays on the disk for recovery, which finishes the
  // record: it is left as it is.
  void leaveForRecovery() noexcept;

  // For a resumed record that no journal is left to finish: when both files
  // have the lengths it found and some unit it saved no longer holds what it
  // held (the note file check's writes, made before the journal began,
  // lasted), it is put in place as finish() does, and true is returned. Otherwise
  // nothing is done.
  bool finishWhatLasted();

 private:
  UndoRecorder() = default;
  struct Tracked {
    std::string host;
    bool existed = false;
    uint64_t oldLength = 0;
    size_t unit = 0;          // 0 until the file is first written
    std::vector<bool> saved;  // by unit below oldLength
    // A resumed record: the ranges it holds (start to end).
    std::map<uint64_t, uint64_t> held;
  };
  // A handle that writes came through, as identified: its path on this
  // system then, and which tracked file it writes (-1 for neither).
  struct KnownHandle {
    const RecordFile* handle = nullptr;
    std::string host;
    int file = -1;
  };
  int fileOf(const RecordFile& handle);
  void locate(std::string_view dbDir);
  bool asFoundNow(const std::array<FileState, 2>& now);
  std::string endBytes(const std::array<FileState, 2>& now) const;
  void save(int file, uint64_t offset, const uint8_t* bytes, size_t length);
  void writeOut();
  void putInPlace(const std::array<FileState, 2>& now);
  void release() noexcept;

  std::string dirHost_;
  std::string dbDir_;       // as typed
  std::string recordHost_;  // where finish() puts the record
  std::string newHost_;     // the record in progress
  std::array<Tracked, 2> files_;
  std::string pending_;  // bytes of the record not yet written to it
  std::array<KnownHandle, 2> handles_;
  size_t nextHandle_ = 0;          // the entry of handles_ that a new handle takes
  std::vector<uint8_t> oldBytes_;  // the old bytes under a write, read from its file
  int fd_ = -1;
  uint64_t written_ = 0;   // bytes of the record in progress written
  uint32_t crc_ = 0;       // of every byte of it
  uint32_t chunkCrc_ = 0;  // of the units since the last chunk end
  bool unitsSinceChunk_ = false;
  bool dirSynced_ = false;
  bool live_ = false;  // recording this process's import (not resumed)
};

// Puts in place the record that armSignalFinish() kept ready (or removes the
// record in progress, when it would leave the files as found), with
// async-signal-safe calls only: for a signal handler, once the files are
// back as they were when it was armed. Nothing when none is armed.
void settleUndoRecordNow() noexcept;

// A record in progress that no import or recovery can finish any more (no
// journal is left beside it): put in place when it undoes what lasted of
// the note file check's writes (UndoRecorder::finishWhatLasted), else
// removed. True when one was removed.
bool removeUnfinishedUndoRecord(std::string_view dbDir);

struct UndoOutcome {
  enum class Kind {
    Undone,         // both files are as before the import; the record is removed
    NothingToUndo,  // no undo record (never an import, or it was undone)
    FileChanged,    // `file` is not as the import left it; nothing written
  };
  Kind kind = Kind::NothingToUndo;
  std::string file;     // FileChanged: "INDIV2.DAT" or "NOTES2.DAT"
  uint32_t number = 0;  // the import's number in the history (Undone, FileChanged)
  size_t unitsRestored = 0;
};

// Undoes the newest import into `dbDir` (as typed) not yet undone, from its
// undo record, under the rollback journal, so that a crash during the undo
// is rolled back or completed like a crash during an import. The history
// names the import before the undo's first write and marks it undone, its
// record removed, once the undo is complete; an undo that ended between the
// two is marked by the next from what the files hold.
// REQUIRES: no journal of a crashed process is left in dbDir (the caller has
// recovered it), and the database is not being written by another program.
// Failures raise paf::Failure.
UndoOutcome undoLastImport(std::string_view dbDir);

// For recovery, once it has completed an undo from its journal: the import
// that undo took back (the newest not yet undone) is marked undone and its
// record removed. REQUIRES: the database locked alone.
void removeUndoRecord(std::string_view dbDir);

}  // namespace paf
