#include "paf/journal.h"

#include <fcntl.h>
#include <isa-l/crc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "paf/byte_overlay.h"
#include "paf/coding.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/held_back.h"
#include "paf/io_hooks.h"
#include "paf/journal_detail.h"
#include "paf/journal_files.h"
#include "paf/journal_layout.h"
#include "paf/journal_signal.h"

namespace paf {

namespace jl = journal;
using jl::baseName;
using jl::directoryOf;
using jl::readAll;
using jl::syncDirectory;
using jl::syncFile;
using jl::truncateFile;
using jl::writeAll;

namespace {

// The growth a group may make before the header must be written again.
constexpr uint64_t kReserve = 1 << 20;
// The room a file is given on the disk ahead of the bytes appended to it.
constexpr uint64_t kRoomPiece = 256 << 10;
}  // namespace

uint32_t crc32(const void* data, size_t length, uint32_t crc) noexcept {
  return ::crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), length);
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(std::string_view dbDir, Scope scope, long firstRin, long lastRin,
                         TransactionOptions options)
    : options_(std::move(options)),
      scope_(scope == Scope::AllIndividuals ? jl::kScopeAll
             : scope == Scope::Undo         ? jl::kScopeUndo
                                            : jl::kScopeOne),
      groupFirstRin_(firstRin),
      lastRin_(lastRin),
      bootId_(jl::bootId()),
      logEnd_(jl::kLogOffset),
      lastDoneEnd_(jl::kLogOffset) {
  if (rlimit limit; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    fileSizeLimit_ = static_cast<uint64_t>(limit.rlim_cur);
  journalHost_ = hostPath(std::string(dbDir) + std::string(kJournalName));
  dirHost_ = directoryOf(journalHost_);
  if (journalHost_.size() >= jl::kSignalPathMax) throw Failure(Operation::Open, journalHost_, ENAMETOOLONG);
  fd_ = jl::createJournal(journalHost_, dirHost_, header(false));
  mapLog();
  jl::nameJournalForSignal(journalHost_);
  armSignalUndo();
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    rollback();
  } catch (...) {
    // The journal stays on disk and is recovered when the database is next
    // opened.
    finish();
  }
}

Transaction::Slot& Transaction::slotOf(const RecordFile& file) const {
  for (auto& slot : slots_)
    if (slot->file == &file) return *slot;
  throw Failure(Operation::Journal, file.host(), EINVAL, "the file is not covered");
}

void Transaction::cover(RecordFile& file) {
  const std::string name = baseName(file.host());
  Slot* slot = nullptr;
  for (auto& s : slots_)
    if (s->name == name) slot = s.get();
  if (!slot) {
    if (slots_.size() == jl::kSlots || name.size() > jl::kSlotNameWidth || name.empty())
      throw Failure(Operation::Journal, file.host(), EINVAL, "the journal cannot cover the file");
    auto s = std::make_unique<Slot>();
    s->index = static_cast<int>(slots_.size());
    s->name = name;
    s->host = file.host();
    s->fd = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (s->fd < 0) throw Failure(Operation::Open, file.host(), errno);
    s->base = s->partStart = s->length = s->diskLength = s->partDiskStart = file.length();
    s->limit = s->base + kReserve;
    s->room = s->base;
    s->group.reserve(2 * static_cast<size_t>(options_.individualsPerGroup));
    slots_.push_back(std::move(s));
    slot = slots_.back().get();
    // What the file holds before the import is on the disk before the
    // journal counts on it.
    jl::disarmSignalRollback();
    if (::fsync(slot->fd) != 0) throw Failure(Operation::Sync, file.host(), errno);
    reportFileOp(FileOp::Kind::Sync, slot->host);
    headerOnDisk_ = false;
    armSignalUndo();
  }
  if (slot->file && slot->file != &file) slot->file->setTransaction(nullptr);
  slot->file = &file;
  file.setTransaction(this);
}

void Transaction::release(RecordFile& file) noexcept {
  for (auto& slot : slots_)
    if (slot->file == &file) slot->file = nullptr;
  file.setTransaction(nullptr);
}

void Transaction::saveKnown(RecordFile& file, int64_t record, std::span<const uint8_t> bytes) {
  Slot& slot = slotOf(file);
  uint64_t offset = static_cast<uint64_t>(record - 1) * file.recordLength();
  slot.known.push_back({offset, slot.knownBytes.size(), bytes.size()});
  slot.knownBytes.insert(slot.knownBytes.end(), bytes.begin(), bytes.end());
}

// Makes sure that the disk has room for the file to grow to `end`, so that
// the appended bytes held back until the group ends can be written then: a
// full disk or a file too large fails the write that asks for the room, as
// it would fail a write made at once. False where the file system gives no
// room ahead.
bool Transaction::makeRoom(Slot& slot, const RecordFile& file, uint64_t end) {
  if (end > fileSizeLimit_) throw Failure(Operation::WriteRecord, file.path(), EFBIG);
  if (end <= slot.room) return true;
  const uint64_t ahead = (end / kRoomPiece + 1) * kRoomPiece;
  int error = 0;
  for (uint64_t want : {std::min(ahead, std::max(end, fileSizeLimit_)), end}) {
    error = jl::allocate(slot.fd, FALLOC_FL_KEEP_SIZE, slot.room, want);
    if (error == 0) {
      slot.roomTried = true;
      slot.room = want;
      return true;
    }
    if ((error == EOPNOTSUPP || error == ENOSYS) && !slot.roomTried) {
      slot.roomTried = true;
      slot.holdsAppends = false;
      return false;
    }
    if (error != ENOSPC && error != EDQUOT) break;
  }
  throw Failure(Operation::WriteRecord, file.path(), error);
}

size_t Transaction::stage(RecordFile& file, uint64_t offset, std::span<const uint8_t> data) {
  Slot& slot = slotOf(file);
  if (slot.truncated)
    throw Failure(Operation::WriteRecord, slot.host, EINVAL,
                  "a write after the file was shortened in the group");
  const uint64_t end = offset + data.size();
  // Beyond the length the run found, held back too where the disk has room.
  if (end > slot.partStart && options_.holdAppends && slot.holdsAppends && makeRoom(slot, file, end)) {
    slot.part.put(offset, data);
    slot.length = std::max(slot.length, end);
    slot.limit = std::max(slot.limit, end);
    return data.size();
  }
  const uint64_t heldEnd = std::clamp(slot.partStart, offset, end);
  const size_t held = static_cast<size_t>(heldEnd - offset);
  if (held > 0) slot.part.put(offset, data.first(held));
  if (heldEnd == end) return held;
  // Beyond the length the run found: written now, after its entry. The
  // header that bounds the growth is on the disk first.
  if (end > slot.limit) {
    slot.limit = end + kReserve;
    headerOnDisk_ = false;
  }
  if (!headerOnDisk_) flushHeader();
  std::vector<uint8_t>& entry = entry_;
  entry.assign(jl::kEntryPayloadOffset + jl::kWriteBytesOffset, 0);
  entry[jl::kEntryPayloadOffset + jl::kWriteSlotOffset] = static_cast<uint8_t>(slot.index);
  putUint64(&entry[jl::kEntryPayloadOffset + jl::kWriteOffsetOffset], heldEnd);
  entry.insert(entry.end(), data.begin() + static_cast<long>(held), data.end());
  appendEntry(jl::kWriteEntry, entry);
  slot.length = std::max(slot.length, end);
  slot.diskLength = std::max(slot.diskLength, end);
  slot.written = true;
  return held;
}

void Transaction::overlay(const RecordFile& file, uint64_t offset, std::span<uint8_t> out) const {
  for (const auto& slot : slots_) {
    if (slot->file != &file) continue;
    // The group's writes are read back from the journal, unless the last run
    // holds them in memory.
    if (!slot->lastPart.covers(offset, out.size()))
      slot->group.forEachOver(offset, out.size(), [&](const LogSpan& span) {
        uint64_t from = std::max(offset, span.offset);
        uint64_t to = std::min(offset + out.size(), span.offset + span.length);
        readLog(out.subspan(from - offset, to - from), span.pos + (from - span.offset));
      });
    slot->lastPart.copyOnto(offset, out);
    slot->part.copyOnto(offset, out);
    // Beyond a length that a held-back truncation gives the file, nothing.
    if (offset + out.size() > slot->length)
      std::fill(out.begin() + static_cast<long>(std::max(slot->length, offset) - offset), out.end(),
                uint8_t{0});
  }
}

uint64_t Transaction::lengthOf(const RecordFile& file) const { return slotOf(file).length; }

void Transaction::truncate(RecordFile& file, uint64_t newLength) {
  Slot& slot = slotOf(file);
  if (newLength >= slot.length) return;
  slot.length = newLength;
  slot.part.cut(newLength);
  slot.lastPart.cut(newLength);
  slot.group.cut(newLength);
  slot.truncated = true;
  slot.written = true;
}

// The bytes [from, from + n) as the run found them, when the records it
// read there (saveKnown) cover them one after the other.
bool Transaction::knownBefore(const Slot& slot, uint64_t from, size_t n, std::vector<uint8_t>& old) {
  old.clear();
  while (old.size() < n) {
    const uint64_t at = from + old.size();
    auto k =
        std::find_if(slot.known.rbegin(), slot.known.rend(), [&](const Known& r) { return r.offset == at; });
    if (k == slot.known.rend() || k->length == 0) return false;
    const auto bytes = slot.knownBytes.begin() + static_cast<long>(k->at);
    old.insert(old.end(), bytes, bytes + static_cast<long>(k->length));
  }
  old.resize(n);
  return true;
}

// The region whose bytes end `entry_`, from `at` on, as the run wrote them
// at `from` of the slot's file: its head is filled in and true returned,
// unless it writes the bytes already there.
bool Transaction::closeRegion(Slot& slot, size_t at, uint64_t from) {
  std::vector<uint8_t>& entry = entry_;
  const size_t n = entry.size() - at - jl::kRegionBytesOffset;
  const std::span<const uint8_t> now(&entry[at + jl::kRegionBytesOffset], n);
  const bool checked = from < slot.base;
  uint32_t oldCrc = 0;
  if (checked) {
    const bool heldBefore = slot.group.overlaps(from, n);
    auto cached = heldBefore ? slot.oldCrcs.find({from, n}) : slot.oldCrcs.end();
    if (cached != slot.oldCrcs.end()) {
      oldCrc = cached->second;
    } else {
      std::vector<uint8_t>& old = old_;
      if (heldBefore || !knownBefore(slot, from, n, old)) {
        old.resize(n);
        readAll(slot.fd, slot.host, old, from);
      }
      // A write of the bytes already there changes nothing.
      if (!heldBefore && std::equal(old.begin(), old.end(), now.begin())) return false;
      oldCrc = crc32(old.data(), old.size());
      if (heldBefore) slot.oldCrcs[{from, n}] = oldCrc;
    }
  }
  uint8_t* head = &entry[at];
  head[jl::kRegionSlotOffset] = static_cast<uint8_t>(slot.index);
  putUint64(head + jl::kRegionOffsetOffset, from);
  putUint32(head + jl::kRegionLengthOffset, static_cast<uint32_t>(n));
  putUint32(head + jl::kRegionOldCrcOffset, oldCrc);
  head[jl::kRegionCheckedOffset] = checked ? 1 : 0;
  return true;
}

// A run's writes go into its entry as regions: adjacent ones joined, each
// wholly below the group's base or wholly above it. Below, the bytes there
// before the group are on the disk and recovery checks them, so no region
// there spans two sectors: a write torn at a sector leaves each region old
// or new. Above, the group's own appended bytes are written again whatever
// they hold.
void Transaction::checkpoint(long rin) {
  std::vector<uint8_t>& entry = entry_;
  entry.assign(jl::kEntryPayloadOffset + jl::kDoneRegionsOffset, 0);
  putUint32(&entry[jl::kEntryPayloadOffset + jl::kDoneRinOffset], static_cast<uint32_t>(rin));
  for (size_t i = 0; i < slots_.size(); ++i)
    putUint64(&entry[jl::kEntryPayloadOffset + jl::kDoneLengthsOffset + 8 * i], slots_[i]->length);
  uint32_t regions = 0;
  std::vector<std::vector<LogSpan>> spans(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = *slots_[i];
    size_t open = 0;  // where the region being built begins in the entry; 0: none
    uint64_t openFrom = 0, openEnd = 0;
    auto close = [&] {
      if (open == 0) return;
      if (closeRegion(slot, open, openFrom)) {
        // Where the region's bytes will be in the journal.
        spans[i].push_back({openFrom, static_cast<uint32_t>(logEnd_ + open + jl::kRegionBytesOffset),
                            static_cast<uint32_t>(openEnd - openFrom)});
        ++regions;
      } else {
        entry.resize(open);
      }
      open = 0;
    };
    slot.part.forEachRun([&](uint64_t start, std::span<const uint8_t> bytes) {
      const uint64_t end = start + bytes.size();
      for (uint64_t from = start; from < end;) {
        const uint64_t to = from < slot.base
                                ? std::min({end, slot.base, (from / jl::kSectorSize + 1) * jl::kSectorSize})
                                : end;
        const bool joins = open != 0 && openEnd == from && from != slot.base &&
                           !(from < slot.base && from % jl::kSectorSize == 0);
        if (!joins) {
          close();
          open = entry.size();
          openFrom = from;
          entry.resize(open + jl::kRegionBytesOffset);
        }
        const auto piece = bytes.begin() + static_cast<long>(from - start);
        entry.insert(entry.end(), piece, piece + static_cast<long>(to - from));
        openEnd = from = to;
      }
    });
    close();
  }
  putUint32(&entry[jl::kEntryPayloadOffset + jl::kDoneRegionCountOffset], regions);
  // The entry names its files by their slots: the header that names them is
  // on the disk first.
  if (!headerOnDisk_ && !slots_.empty()) flushHeader();
  appendEntry(jl::kDoneEntry, entry);
  lastDoneEnd_ = logEnd_;
  ++doneInGroup_;
  jl::disarmSignalRollback();  // the journal now holds a run to finish
  size_t heldBack = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = *slots_[i];
    if (!spans[i].empty()) slot.written = true;
    slot.group.add(std::move(spans[i]));
    // The buffers go round, kept for the next run.
    std::swap(slot.lastPart, slot.part);
    slot.part.clear();
    slot.known.clear();
    slot.knownBytes.clear();
    slot.partStart = slot.length;
    slot.partDiskStart = slot.diskLength;
    heldBack += slot.group.size();
    if (slot.file) slot.file->setTransaction(nullptr);
    slot.file = nullptr;
  }
  if (doneInGroup_ >= options_.individualsPerGroup || heldBack >= options_.mostHeldBack ||
      logEnd_ >= options_.mostLog)
    endGroup(false, rin + 1);
}

// Seals the group, makes its held-back writes and flushes them; then opens
// the next group, or, for the last, removes the journal.
void Transaction::endGroup(bool last, long nextFirstRin) {
  jl::disarmSignalRollback();
  if (doneInGroup_ > 0) {
    if (options_.beforeSeal) options_.beforeSeal();
    writeHeader(true);
    syncFile(fd_, journalHost_);
    if (!directorySynced_) syncDirectory(dirHost_);
    directorySynced_ = true;
    // A file the runs appended to has its new length before their bytes are
    // written: a cut leaves it as long as the seal finds it or as the group
    // leaves it, nothing in between.
    for (auto& slot : slots_)
      if (slot->partStart > slot->diskLength) {
        truncateFile(slot->fd, slot->host, slot->partStart);
        slot->diskLength = slot->partStart;
      }
    applyGroup();
  }
  for (auto& slot : slots_) {
    // A truncation held back is made last.
    if (slot->diskLength > slot->partStart) truncateFile(slot->fd, slot->host, slot->partStart);
    slot->diskLength = slot->length = slot->partStart;
  }
  for (auto& slot : slots_) {
    if (!slot->written) continue;
    if (::fsync(slot->fd) != 0) throw Failure(Operation::Sync, slot->host, errno);
    reportFileOp(FileOp::Kind::Sync, slot->host);
  }
  if (last) {
    if (options_.beforeRemoving) {
      try {
        options_.beforeRemoving();
      } catch (...) {
        finish();  // the journal stays on the disk
        throw;
      }
    }
    jl::removeFile(journalHost_);
    removed_ = true;
    if (directorySynced_) syncDirectory(dirHost_);
    finish();
    return;
  }
  ++generation_;
  groupFirstRin_ = nextFirstRin;
  for (auto& slot : slots_) {
    slot->base = slot->partStart = slot->partDiskStart = slot->length;
    slot->limit = slot->base + kReserve;
    slot->truncated = false;
    slot->group.clear();
    slot->group.reserve(2 * static_cast<size_t>(options_.individualsPerGroup));
    slot->lastPart.clear();
    slot->oldCrcs.clear();
    slot->written = false;
  }
  resetLog(jl::kLogOffset);
  lastDoneEnd_ = jl::kLogOffset;
  doneInGroup_ = 0;
  flushHeader();
  armSignalUndo();
  if (options_.afterGroup) options_.afterGroup();
}

// Cuts the files back to the lengths the run in progress found, and forgets
// what it held back.
void Transaction::undoPart() {
  for (auto& slot : slots_) {
    // What the file's handle knows of the run's writes is gone with them.
    if (slot->file) slot->file->forgetRecent();
    slot->part.clear();
    slot->known.clear();
    slot->knownBytes.clear();
    slot->length = slot->partStart;
    slot->truncated = false;
    if (slot->diskLength > slot->partDiskStart) {
      truncateFile(slot->fd, slot->host, slot->partDiskStart);
      slot->diskLength = slot->partDiskStart;
    }
  }
  resetLog(lastDoneEnd_);
}

void Transaction::commit() {
  if (done_) return;
  undoPart();  // a run not kept by checkpoint() is not part of the import
  endGroup(true, 0);
}

void Transaction::rollback() {
  if (done_) return;
  jl::disarmSignalRollback();
  undoPart();
  endGroup(true, 0);
}

void Transaction::finish() noexcept {
  done_ = true;
  jl::disarmSignalRollback();
  for (auto& slot : slots_) {
    // Once the journal is gone, the room given ahead and not used goes back
    // to the disk; the file's length and bytes are as they are.
    if (removed_ && slot->fd >= 0 && slot->room > slot->diskLength)
      (void)::fallocate(slot->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                        static_cast<off_t>(slot->diskLength),
                        static_cast<off_t>(slot->room - slot->diskLength));
    if (slot->file) slot->file->setTransaction(nullptr);
    slot->file = nullptr;
    if (slot->fd >= 0) ::close(slot->fd);
    slot->fd = -1;
  }
  unmap();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Transaction::armSignalUndo() noexcept {
  int fds[jl::kSlots];
  off_t bases[jl::kSlots];
  int n = 0;
  for (auto& slot : slots_) {
    fds[n] = slot->fd;
    bases[n] = static_cast<off_t>(slot->base);
    ++n;
  }
  // Once the import holds a complete run, the journal is left for recovery,
  // which also finishes the undo record of what the import keeps.
  if (doneInGroup_ == 0 && generation_ == 1)
    jl::armSignalRollback({fds, static_cast<size_t>(n)}, {bases, static_cast<size_t>(n)});
  else
    jl::disarmSignalRollback();
}

}  // namespace paf
