// The journal file itself: its header, its log, and the group's held-back
// writes made from it (journal.h).
#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "paf/coding.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/journal_detail.h"
#include "paf/journal_files.h"
#include "paf/journal_layout.h"

namespace paf {

namespace jl = journal;
using jl::readAll;
using jl::syncDirectory;
using jl::syncFile;
using jl::writeAll;

std::array<uint8_t, jl::kHeaderSize> Transaction::header(bool sealed) const {
  std::array<uint8_t, jl::kHeaderSize> h{};
  std::copy(jl::kMagic.begin(), jl::kMagic.end(), h.begin() + jl::kMagicOffset);
  putUint64(&h[jl::kGenerationOffset], generation_);
  putUint32(&h[jl::kStateOffset], sealed ? jl::kStateSealed : jl::kStateOpen);
  putUint32(&h[jl::kScopeOffset], scope_);
  putUint32(&h[jl::kGroupFirstRinOffset], static_cast<uint32_t>(groupFirstRin_));
  putUint32(&h[jl::kLastRinOffset], static_cast<uint32_t>(lastRin_));
  putUint64(&h[jl::kLogLengthOffset], sealed ? lastDoneEnd_ : 0);
  std::copy_n(bootId_.begin(), std::min(bootId_.size(), jl::kBootIdWidth), h.begin() + jl::kBootIdOffset);
  for (size_t i = 0; i < slots_.size(); ++i) {
    uint8_t* s = &h[jl::kSlotsOffset + i * jl::kSlotSize];
    const Slot& slot = *slots_[i];
    std::copy(slot.name.begin(), slot.name.end(), s + jl::kSlotNameOffset);
    putUint64(s + jl::kSlotBaseOffset, slot.base);
    putUint64(s + jl::kSlotLimitOffset, slot.limit);
    putUint64(s + jl::kSlotTargetOffset, slot.partStart);
  }
  putUint32(&h[jl::kHeaderCrcOffset], crc32(h.data(), jl::kHeaderCrcOffset));
  return h;
}

void Transaction::writeHeader(bool sealed) { writeAll(fd_, journalHost_, header(sealed), 0); }

// The header, with every covered file, on the disk; and the journal's name,
// the first time.
void Transaction::flushHeader() {
  writeHeader(false);
  syncFile(fd_, journalHost_);
  if (!directorySynced_) syncDirectory(dirHost_);
  directorySynced_ = true;
  headerOnDisk_ = true;
}

// Closes the entry that `entry` holds (its fields from kEntryPayloadOffset
// on, with room before them for the entry's head) and appends it to the log.
void Transaction::appendEntry(uint8_t kind, std::vector<uint8_t>& entry) {
  const size_t payload = entry.size() - jl::kEntryPayloadOffset;
  entry[jl::kEntryKindOffset] = kind;
  putUint64(&entry[jl::kEntryGenerationOffset], generation_);
  putUint32(&entry[jl::kEntryPayloadLengthOffset], static_cast<uint32_t>(payload));
  const uint32_t crc = crc32(entry.data(), entry.size());
  entry.resize(entry.size() + jl::kEntryCrcSize);
  putUint32(&entry[entry.size() - jl::kEntryCrcSize], crc);
  if (mapped(logEnd_ + entry.size())) {
    // In the page cache at once, as a write would be, without a call.
    std::memcpy(map_ + logEnd_, entry.data(), entry.size());
    reportFileOp(FileOp::Kind::Write, journalHost_, logEnd_, entry);
  } else {
    writeAll(fd_, journalHost_, entry, logEnd_);
  }
  logEnd_ += entry.size();
}

// True when the log up to `end` can be written through the mapping: the
// file is given its room first, as a write that makes it longer would be,
// so that a full disk or the file size limit fails here.
bool Transaction::mapped(uint64_t end) {
  if (!map_ || end > kMapBytes) return false;
  if (end <= room_) return true;
  int error = 0;
  for (uint64_t want : {std::min(kMapBytes, (end / kRoomAhead + 1) * kRoomAhead), end}) {
    error = jl::allocate(fd_, 0, room_, want);
    if (error == 0) {
      room_ = want;
      reportFileOp(FileOp::Kind::Truncate, journalHost_, room_);
      return true;
    }
    if (error == EOPNOTSUPP || error == ENOSYS) {
      unmap();  // written as the file system allows
      return false;
    }
    if (error != ENOSPC && error != EDQUOT && error != EFBIG) break;
  }
  throw Failure(Operation::WriteRecord, journalHost_, error);
}

// The log is written through a mapping of the journal: no call for each
// entry. Where the system maps no such file, with writes.
void Transaction::mapLog() noexcept {
  room_ = jl::kHeaderSize;
  void* map = ::mmap(nullptr, kMapBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  map_ = map == MAP_FAILED ? nullptr : static_cast<uint8_t*>(map);
}

void Transaction::unmap() noexcept {
  if (map_) ::munmap(map_, kMapBytes);
  map_ = nullptr;
}

void Transaction::resetLog(uint64_t end) { logEnd_ = end; }

void Transaction::readLog(std::span<uint8_t> out, uint64_t pos) const {
  if (map_ && pos + out.size() <= std::min(logEnd_, room_)) {
    std::memcpy(out.data(), map_ + pos, out.size());
    return;
  }
  readAll(fd_, journalHost_, out, pos);
}

// Makes the writes the group held back, read back from the journal, joined
// where they are adjacent in the file or close: the bytes between two that
// are close are written again as the file holds them, read in large pieces.
void Transaction::applyGroup() {
  // A stretch that grows long is written up to a sector's start, so that no
  // region the journal checks is split between two writes.
  constexpr size_t kStretch = 32 * 1024;
  constexpr uint64_t kGap = 4096;
  constexpr size_t kDiskPiece = 64 * 1024;
  std::vector<uint8_t> stretch;
  std::vector<uint8_t> disk;  // the file's bytes from diskStart
  for (auto& slot : slots_) {
    uint64_t start = 0;
    uint64_t diskStart = 0;
    disk.clear();
    auto flush = [&](size_t n) {
      if (n > 0) writeAll(slot->fd, slot->host, std::span<const uint8_t>(stretch).first(n), start);
      stretch.erase(stretch.begin(), stretch.begin() + static_cast<long>(n));
      start += n;
    };
    // Fills the stretch up to `to` with the file's bytes; false when the
    // file does not hold them.
    auto fillGap = [&](uint64_t to) {
      const uint64_t from = start + stretch.size();
      if (from < diskStart || to > diskStart + disk.size()) {
        disk.resize(kDiskPiece);
        disk.resize(readAt(slot->fd, disk, from, Operation::ReadRecord, slot->host));
        diskStart = from;
        if (to > diskStart + disk.size()) return false;
      }
      stretch.insert(stretch.end(), disk.begin() + static_cast<long>(from - diskStart),
                     disk.begin() + static_cast<long>(to - diskStart));
      return true;
    };
    for (const LogSpan& span : slot->group.merged()) {
      if (!stretch.empty() && start + stretch.size() != span.offset &&
          (span.offset - (start + stretch.size()) > kGap || !fillGap(span.offset)))
        flush(stretch.size());
      if (stretch.empty()) start = span.offset;
      stretch.resize(stretch.size() + span.length);
      readLog(std::span<uint8_t>(stretch).last(span.length), span.pos);
      if (stretch.size() >= kStretch)
        flush((start + stretch.size()) / jl::kSectorSize * jl::kSectorSize - start);
    }
    flush(stretch.size());
  }
}

}  // namespace paf
