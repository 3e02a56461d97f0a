#pragma once
// Writes kept in memory, for a dry run of the real engine.
//
// Every RecordFile opened for reading and writing with a WriteOverlay among
// its observers (file_access.h) opens its file for reading only and keeps
// what is written to it in the overlay: its reads see those writes, its
// length grows with them, and nothing on the disk changes. No file is
// created, written, truncated or removed: a missing file reads as empty, and
// the small files of the system (line output, deletion) given the same
// observers are refused. A file that the overlay has kept
// writes for is the same file for every RecordFile opened on it later, also
// under a name spelt in other capitals.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace paf {

class WriteOverlay {
 public:
  // The writes kept for one file.
  class File {
   public:
    explicit File(uint64_t diskLength) : length_(diskLength) {}
    // The length with the writes kept.
    uint64_t length() const { return length_; }
    // REQUIRES: `out` holds the file's bytes on the disk from `offset`, zero
    // beyond its end. Lays the writes kept over them.
    void read(uint64_t offset, std::span<uint8_t> out) const;
    // Keeps `data` at `offset`. `fd` is the file on the disk, open for
    // reading, or -1 when it does not exist. A failure to read it is a
    // Failure of the write, named by `path`.
    void write(uint64_t offset, std::span<const uint8_t> data, int fd, const std::string& path);
    // The number of bytes held, for tests of the memory a dry run takes.
    size_t bytesHeld() const { return pages_.size() * kPageSize; }

   private:
    static constexpr size_t kPageSize = 256;
    using Page = std::array<uint8_t, kPageSize>;
    uint64_t length_;
    // Only pages that differ from the disk are held.
    std::map<uint64_t, Page> pages_;
  };

  WriteOverlay() = default;
  WriteOverlay(const WriteOverlay&) = delete;
  WriteOverlay& operator=(const WriteOverlay&) = delete;

  // The writes kept for the file at `host` (a path on this system), which
  // holds `diskLength` bytes on the disk.
  File& file(const std::string& host, uint64_t diskLength);

 private:
  std::map<std::string, File> files_;
};

}  // namespace paf
