#pragma once
// The undo record: what the last import changed in INDIV2.DAT and NOTES2.DAT
// of a database, so that an undo can put both files back exactly as they
// were before it, the note file check's tidying and every individual of an
// import to all included. One level: the record of an import replaces the
// one before, and an undo removes it.
//
// While an UndoRecorder is installed, every write to one of its two files
// first saves, once, the bytes it overwrites of what the file held when the
// recorder started, unit by unit (a unit is a record of the first file handle
// that writes the file); a unit whose bytes a write leaves as they were needs
// nothing, and what lies beyond the old end of the file needs nothing either:
// the old length undoes it. When the import has ended, finish() adds the old
// and the new lengths and a CRC-64 of each whole file as it now is, and puts
// the record in place in one rename. An undo refuses, writing nothing, when
// either file is not byte for byte as the import left it.
//
// The undo record, textloom.und in the database directory (integers
// little-endian, paf/coding.h):
//   offset  width  field
//        0      8  magic "TLUNDO01"
//   then any number of saved units, each:
//        0      1  file         0 = INDIV2.DAT, 1 = NOTES2.DAT
//        1      8  offset       where the bytes belong in the file
//        9      4  length       at most kMaxUnit
//       13      n  bytes        as they were before the import
//   then the end, once:
//        0      1  kEndMark
//   and for each of the two files, INDIV2.DAT first:
//        0      1  existed      1 when the file existed before the import
//        1      8  oldLength    its length before the import
//        9      8  newLength    its length as the import left it
//       17      8  newCrc       CRC-64 of its bytes as the import left it
//   and last:
//        0      4  crc          CRC-32 (journal.h) of every byte before it
// A record that is not whole or whose crc does not match is no record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace paf {

class RecordFile;

// The record's name in the database directory, beside the journal.
inline constexpr std::string_view kUndoRecordName = "textloom.und";

inline constexpr size_t kUndoMagicSize = 8;
inline constexpr size_t kUnitHeaderSize = 1 + 8 + 4;
inline constexpr size_t kFileEndSize = 1 + 8 + 8 + 8;
inline constexpr size_t kUndoCrcSize = 4;
inline constexpr uint8_t kEndMark = 0xFF;
inline constexpr size_t kMaxUnit = 64 * 1024;
static_assert(kUnitHeaderSize == 13 && kFileEndSize == 25);

// CRC-64 (the polynomial of ECMA-182, reflected, as in xz) of the bytes.
uint64_t crc64(const void* data, size_t length, uint64_t crc = 0) noexcept;

class UndoRecorder {
 public:
  // Starts recording the writes to INDIV2.DAT and NOTES2.DAT of `dbDir` (as
  // typed), which hold what is to be restored. Nothing is written to the
  // disk before the first unit is saved. REQUIRES: no other recorder is
  // installed.
  explicit UndoRecorder(std::string_view dbDir);
  // Uninstalls; without finish(), what was recorded is dropped and the undo
  // record that was there before stays.
  ~UndoRecorder();
  UndoRecorder(const UndoRecorder&) = delete;
  UndoRecorder& operator=(const UndoRecorder&) = delete;

  // Called by RecordFile before it writes `data` at `offset` of `file`
  // (open as `fd`). The bytes to save are taken from what the file handle
  // knows, or else read.
  void beforeWrite(const RecordFile& file, int fd, uint64_t offset, const uint8_t* data, size_t length);

  // The import has ended: makes what was recorded the undo record of the
  // database, the files as they are now being the ones an undo starts from,
  // and uninstalls the recorder. The record is written to a new file,
  // flushed and renamed over the old one. When both files are byte for byte
  // as the recorder found them, nothing is written and the record before
  // stays. Failures raise paf::Failure.
  void finish();

 private:
  struct Tracked {
    std::string host;
    bool existed = false;
    uint64_t oldLength = 0;
    size_t unit = 0;          // 0 until the file is first written
    std::vector<bool> saved;  // by unit below oldLength
  };
  void save(int file, uint64_t offset, const uint8_t* bytes, size_t length);
  void flush();
  void release() noexcept;

  std::string dirHost_;
  std::string recordHost_;
  std::string newHost_;  // the record while it is being written
  std::array<Tracked, 2> files_;
  std::string pending_;  // saved units not yet written to the new file
  int fd_ = -1;
  uint32_t crc_ = 0;
  bool installed_ = false;
};

// The recorder installed, or nullptr.
UndoRecorder* activeUndoRecorder();

struct UndoOutcome {
  enum class Kind {
    Undone,         // both files are as before the import; the record is removed
    NothingToUndo,  // no undo record (never an import, or it was undone)
    FileChanged,    // `file` is not as the import left it; nothing written
  };
  Kind kind = Kind::NothingToUndo;
  std::string file;  // FileChanged: "INDIV2.DAT" or "NOTES2.DAT"
  size_t unitsRestored = 0;
};

// Undoes the last import into `dbDir` (as typed) from its undo record, under
// the rollback journal, so that a crash during the undo is rolled back like
// a crash during an import. REQUIRES: no journal of a crashed process is left
// in dbDir (the caller has recovered it), and the database is not being
// written by another program. Failures raise paf::Failure.
UndoOutcome undoLastImport(std::string_view dbDir);

}  // namespace paf
