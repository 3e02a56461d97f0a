#pragma once
// Test hooks of the file-access layer: every record read and write of the
// system passes here, so a test can record the order of writes and make the
// n-th read or write fail. In normal use nothing is installed and the hooks
// cost one pointer test.

#include <cstdint>
#include <functional>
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
};

// The installed hooks, or nullptr.
IoHooks* ioHooks();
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
