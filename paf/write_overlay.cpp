#include "paf/write_overlay.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "paf/file_access.h"

namespace paf {

namespace {

// A file's name matched without regard to case: the directory as it stands,
// the name in small letters.
std::string keyOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  std::string key = host;
  for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < key.size(); ++i)
    key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
  return key;
}

}  // namespace

void WriteOverlay::File::read(uint64_t offset, std::span<uint8_t> out) const {
  const uint64_t end = offset + out.size();
  // The page that holds `offset`, then the ones after it.
  auto it = pages_.lower_bound(offset / kPageSize * kPageSize);
  for (; it != pages_.end() && it->first < end; ++it) {
    uint64_t from = std::max(offset, it->first);
    uint64_t to = std::min(end, it->first + kPageSize);
    std::memcpy(out.data() + (from - offset), it->second.data() + (from - it->first), to - from);
  }
}

void WriteOverlay::File::write(uint64_t offset, std::span<const uint8_t> data, int fd,
                               const std::string& path) {
  if (data.empty()) return;
  const uint64_t end = offset + data.size();
  const uint64_t firstPage = offset / kPageSize * kPageSize;
  const uint64_t lastEnd = (end + kPageSize - 1) / kPageSize * kPageSize;
  // The disk's bytes of every page the write touches, in one read.
  std::vector<uint8_t> disk(lastEnd - firstPage, 0);
  if (fd >= 0) readAt(fd, disk, firstPage, Operation::WriteRecord, path);
  for (uint64_t page = firstPage; page < lastEnd; page += kPageSize) {
    const uint8_t* onDisk = disk.data() + (page - firstPage);
    auto [it, added] = pages_.try_emplace(page);
    if (added) std::memcpy(it->second.data(), onDisk, kPageSize);
    uint64_t from = std::max(offset, page);
    uint64_t to = std::min(end, page + kPageSize);
    std::memcpy(it->second.data() + (from - page), data.data() + (from - offset), to - from);
    if (added && std::memcmp(it->second.data(), onDisk, kPageSize) == 0) pages_.erase(it);
  }
  length_ = std::max(length_, end);
}

WriteOverlay::File& WriteOverlay::file(const std::string& host, uint64_t diskLength) {
  return files_.try_emplace(keyOf(host), diskLength).first->second;
}

}  // namespace paf
