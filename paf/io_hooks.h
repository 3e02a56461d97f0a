#pragma once
// Test hooks of the file-access layer: every record read and write of the
// system passes here, so a test can record the order of writes and make the
// n-th read or write fail; every change that reaches a file (a write, a
// truncation, a flush, a creation, a rename or a removal, a directory made)
// is reported, so that a test can tell what a power cut at any moment would
// have left on the disk. In normal use nothing is installed and the hooks
// cost one pointer test.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace paf {

struct WriteEvent {
  std::string file;  // lower-cased file name without directory
  int64_t record;    // 1-based record number
  size_t recordLength;
  friend bool operator==(const WriteEvent&, const WriteEvent&) = default;
};

// One transfer of a record file as the system made it, for a program that
// repeats the same calls and nothing else (the floor of a benchmark).
struct Transfer {
  std::string file;  // lower-cased file name without directory
  uint64_t offset;
  size_t length;
  bool write;
};

// A change made to a file, or a flush of it to the disk, as the system made it.
struct FileOp {
  enum class Kind {
    Create,         // a new name in the directory, not yet on the disk, for a file that
                    // holds `bytes` on the disk
    Write,          // bytes at offset
    Truncate,       // the length becomes offset
    Sync,           // the file's bytes and length are on the disk
    Remove,         // the name leaves the directory
    SyncDirectory,  // the directory's names are on the disk
    Rename,         // the file takes the name `to`, in place of any file of that name; not
                    // yet on the disk
    MakeDirectory,  // a new, empty directory of that name, not yet on the disk
  };
  Kind kind;
  std::string path;  // the path on this system (the directory's, for SyncDirectory)
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
  std::string to;  // Rename: the new path
};

struct IoHooks {
  std::vector<WriteEvent> writes;  // every record write, in order
  bool keepTransfers = false;      // when set, `transfers` gets every read and write
  std::vector<Transfer> transfers;
  int64_t readCount = 0;
  int64_t writeCount = 0;
  int64_t failReadAt = 0;   // the n-th read (1-based) fails; 0 = never
  int64_t failWriteAt = 0;  // the n-th write fails; 0 = never
  // Called before the n-th write is made (for a crash at that write).
  std::function<void(int64_t)> beforeWrite;
  // Called after each change to a file and each flush (never from a signal
  // handler).
  std::function<void(const FileOp&)> fileOp;
  // When not empty, the identity of the running system that the journal
  // records and compares (a different one stands for a restart).
  std::string bootId;
  // When above 0, the journal's group of individuals ends after this many.
  int individualsPerGroup = 0;
  // When set, the journal writes the bytes a run appends at once, as on a
  // file system that gives no room ahead.
  bool appendsAtOnce = false;
};

// The installed hooks, or nullptr.
IoHooks* ioHooks();
// Reports a change to the installed hooks, if any.
void reportFileOp(FileOp::Kind kind, const std::string& path, uint64_t offset = 0,
                  std::span<const uint8_t> bytes = {});
void reportRename(const std::string& from, const std::string& to);
// Installs hooks for the lifetime of the guard.
class ScopedIoHooks {
 public:
  explicit ScopedIoHooks(IoHooks& hooks);
  ~ScopedIoHooks();
  ScopedIoHooks(const ScopedIoHooks&) = delete;
  ScopedIoHooks& operator=(const ScopedIoHooks&) = delete;

 private:
  IoHooks* previous_;
};

}  // namespace paf
