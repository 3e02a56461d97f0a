#include "paf/journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "paf/coding.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/io_hooks.h"
#include "paf/journal_layout.h"

namespace paf {

namespace jl = journal;

namespace {

// The growth a group may make before the header must be written again.
constexpr uint64_t kReserve = 1 << 20;
// A group ends after this many individuals: four flushes per 5,000, well
// within one per 500.
constexpr int kIndividualsPerGroup = 5000;
// ... or when it holds back this many writes, or logs this much.
constexpr size_t kMostHeldBack = 64 * 1024;
constexpr uint64_t kMostLog = 16 << 20;
// A larger file of the journal's name is none.
constexpr uint64_t kLargestJournal = 256 << 20;
constexpr size_t kPathMax = 4096;
constexpr int kMostKeptNames = 99;

// The transaction in progress, for a signal handler: while its group holds
// no complete run, cutting the files back to these lengths undoes it.
char gJournalPath[kPathMax];
int gFds[jl::kSlots];
off_t gBases[jl::kSlots];
volatile sig_atomic_t gFdCount = 0;
volatile sig_atomic_t gUndoable = 0;

bool copyText(char* to, size_t size, const char* from) noexcept {
  size_t i = 0;
  for (; from[i] != '\0'; ++i) {
    if (i + 1 >= size) return false;
    to[i] = from[i];
  }
  to[i] = '\0';
  return true;
}

std::string baseName(const std::string& host) { return host.substr(host.find_last_of('/') + 1); }
std::string directoryOf(const std::string& host) { return host.substr(0, host.find_last_of('/') + 1); }

void writeAll(int fd, const std::string& path, std::span<const uint8_t> bytes, uint64_t offset,
              Operation op = Operation::WriteRecord) {
  writeAt(fd, bytes, offset, op, path);
  reportFileOp(FileOp::Kind::Write, path, offset, bytes);
}

void lockJournal(int fd, const std::string& path) {
  // The lock tells a journal of an import in progress from one that a dead
  // process left: only the second may be recovered by another process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    throw Failure(Operation::Open, path, errno, "cannot lock the journal");
}

// Creates the journal holding `header`, locked. Where the system allows it,
// the file is written and flushed before its name appears, so that no file
// of the journal's name is ever seen empty or torn.
int createJournal(const std::string& path, const std::string& dir, std::span<const uint8_t> header) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd >= 0) {
    try {
      lockJournal(fd, path);
      writeAt(fd, header, 0, Operation::WriteRecord, path);
      if (::fdatasync(fd) != 0) throw Failure(Operation::Sync, path, errno);
      std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        reportFileOp(FileOp::Kind::Create, path, 0, header);
        return fd;
      }
      if (errno != ENOENT && errno != EXDEV && errno != EPERM) throw Failure(Operation::Open, path, errno);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);  // no way to name it: the plain way below
  }
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) throw Failure(Operation::Open, path, errno);
  reportFileOp(FileOp::Kind::Create, path);
  try {
    lockJournal(fd, path);
    writeAll(fd, path, header, 0);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  return fd;
}

void readAll(int fd, const std::string& path, std::span<uint8_t> out, uint64_t offset) {
  const size_t done = readAt(fd, out, offset, Operation::ReadRecord, path);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), uint8_t{0});  // beyond the end
}

void syncFile(int fd, const std::string& path) {
  if (::fdatasync(fd) != 0) throw Failure(Operation::Sync, path, errno);
  reportFileOp(FileOp::Kind::Sync, path);
}

void truncateFile(int fd, const std::string& path, uint64_t length) {
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) throw Failure(Operation::WriteRecord, path, errno);
  reportFileOp(FileOp::Kind::Truncate, path, length);
}

void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Failure(Operation::Open, dir, errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL) throw Failure(Operation::Sync, dir, err);
  reportFileOp(FileOp::Kind::SyncDirectory, dir);
}

void removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw Failure(Operation::Delete, path, errno);
  reportFileOp(FileOp::Kind::Remove, path);
}

// The identity of the running system: after a restart, writes that were not
// flushed may be lost.
// Empty when the system does not tell.
std::string bootId() {
  if (IoHooks* hooks = ioHooks(); hooks && !hooks->bootId.empty())
    return hooks->bootId.substr(0, jl::kBootIdWidth);
  char id[jl::kBootIdWidth];
  int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = ::read(fd, id, sizeof id);
  ::close(fd);
  std::string text(id, n > 0 ? static_cast<size_t>(n) : 0);
  return text.substr(0, text.find_first_of("\n", 0));
}

int individualsPerGroup() {
  IoHooks* hooks = ioHooks();
  return hooks && hooks->individualsPerGroup > 0 ? hooks->individualsPerGroup : kIndividualsPerGroup;
}

// Bytes over a file's own, as runs that do not overlap.
class ByteOverlay {
 public:
  using Runs = std::map<uint64_t, std::vector<uint8_t>>;

  void put(uint64_t offset, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    const uint64_t end = offset + bytes.size();
    auto it = runs_.lower_bound(offset);
    if (it != runs_.begin()) {
      // A run that begins before the new bytes keeps its head, and its tail
      // beyond them.
      auto& [start, run] = *std::prev(it);
      const uint64_t runEnd = start + run.size();
      if (runEnd > offset) {
        if (runEnd > end)
          insert(end, std::vector<uint8_t>(run.begin() + static_cast<long>(end - start), run.end()));
        bytes_ -= run.size() - (offset - start);
        run.resize(offset - start);
      }
    }
    for (it = runs_.lower_bound(offset); it != runs_.end() && it->first < end;) {
      const uint64_t runEnd = it->first + it->second.size();
      std::vector<uint8_t> tail;
      if (runEnd > end)
        tail.assign(it->second.begin() + static_cast<long>(end - it->first), it->second.end());
      bytes_ -= it->second.size();
      it = runs_.erase(it);
      if (!tail.empty()) insert(end, std::move(tail));
    }
    insert(offset, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  void copyOnto(uint64_t offset, std::span<uint8_t> out) const {
    if (runs_.empty()) return;
    const uint64_t end = offset + out.size();
    auto it = runs_.upper_bound(offset);
    if (it != runs_.begin()) --it;
    for (; it != runs_.end() && it->first < end; ++it) {
      uint64_t from = std::max(offset, it->first);
      uint64_t to = std::min(end, it->first + it->second.size());
      if (from < to)
        std::memcpy(out.data() + (from - offset), it->second.data() + (from - it->first), to - from);
    }
  }

  // True when one run holds every byte of [offset, offset + length).
  bool covers(uint64_t offset, uint64_t length) const {
    auto it = runs_.upper_bound(offset);
    if (it == runs_.begin()) return false;
    --it;
    return it->first + it->second.size() >= offset + length;
  }

  bool overlaps(uint64_t offset, uint64_t length) const {
    auto it = runs_.upper_bound(offset);
    if (it != runs_.begin()) --it;
    for (; it != runs_.end() && it->first < offset + length; ++it)
      if (it->first + it->second.size() > offset) return true;
    return false;
  }

  // Forgets every byte from `length` on.
  void cut(uint64_t length) {
    auto it = runs_.lower_bound(length);
    if (it != runs_.begin()) {
      auto& [start, run] = *std::prev(it);
      if (start + run.size() > length) {
        bytes_ -= start + run.size() - length;
        run.resize(length - start);
      }
    }
    for (; it != runs_.end(); it = runs_.erase(it)) bytes_ -= it->second.size();
  }

  const Runs& runs() const { return runs_; }
  size_t bytes() const { return bytes_; }
  void clear() {
    runs_.clear();
    bytes_ = 0;
  }

 private:
  void insert(uint64_t offset, std::vector<uint8_t> bytes) {
    bytes_ += bytes.size();
    runs_[offset] = std::move(bytes);
  }
  Runs runs_;
  size_t bytes_ = 0;
};

// Where a held-back write's bytes are: `length` bytes of the file from
// `offset`, kept in the journal from `pos`.
struct LogSpan {
  uint64_t offset;
  uint32_t pos;
  uint32_t length;
};

// Lays `newer` over `spans`, in place: the spans of both, where they overlap
// those of `newer`; both sorted by offset and disjoint, as the result is.
// Each span of `newer` adds at most itself and a piece of the one it splits,
// so the older spans, moved up by twice as many places, are never overwritten
// before they are read.
void layOver(std::vector<LogSpan>& spans, const std::vector<LogSpan>& newer) {
  const size_t older = spans.size(), gap = 2 * newer.size();
  spans.resize(older + gap);
  std::move_backward(spans.begin(), spans.begin() + static_cast<long>(older), spans.end());
  size_t w = 0;          // where the next span of the result goes
  size_t j = 0;          // the first span of `newer` not yet in the result
  uint64_t covered = 0;  // those in the result end here
  auto advance = [](LogSpan& a, uint64_t to) {
    a.pos += static_cast<uint32_t>(to - a.offset);
    a.length -= static_cast<uint32_t>(to - a.offset);
    a.offset = to;
  };
  for (size_t r = gap; r < gap + older; ++r) {
    LogSpan a = spans[r];
    if (covered >= a.offset + a.length) continue;
    if (covered > a.offset) advance(a, covered);
    for (; a.length > 0 && j < newer.size() && newer[j].offset < a.offset + a.length; ++j) {
      const LogSpan& b = newer[j];
      if (b.offset > a.offset) spans[w++] = {a.offset, a.pos, static_cast<uint32_t>(b.offset - a.offset)};
      spans[w++] = b;
      covered = b.offset + b.length;
      advance(a, std::clamp(covered, a.offset, a.offset + a.length));
    }
    if (a.length > 0) spans[w++] = a;
  }
  for (; j < newer.size(); ++j) spans[w++] = newer[j];
  spans.resize(w);
}

// The writes a group holds back, as spans of the journal: 16 bytes a write,
// whatever its length. The spans of the latest runs are kept apart and laid
// over the rest a few dozen runs at a time.
class HeldBack {
 public:
  // The spans of one run (sorted, disjoint), newer than all before.
  void add(std::vector<LogSpan> spans) {
    if (spans.empty()) return;
    recent_.push_back(std::move(spans));
    if (recent_.size() >= kRecentRuns) merge();
  }
  // Calls fn for each span over [offset, offset + length), the newest last.
  template <typename Fn>
  void forEachOver(uint64_t offset, uint64_t length, Fn fn) const {
    auto over = [&](const std::vector<LogSpan>& spans) {
      auto it = std::upper_bound(spans.begin(), spans.end(), offset,
                                 [](uint64_t o, const LogSpan& span) { return o < span.offset; });
      if (it != spans.begin()) --it;
      for (; it != spans.end() && it->offset < offset + length; ++it)
        if (it->offset + it->length > offset) fn(*it);
    };
    over(spans_);
    for (const auto& run : recent_) over(run);
  }
  bool overlaps(uint64_t offset, uint64_t length) const {
    bool found = false;
    forEachOver(offset, length, [&](const LogSpan&) { found = true; });
    return found;
  }
  // All spans, sorted and disjoint.
  const std::vector<LogSpan>& merged() {
    merge();
    return spans_;
  }
  // Forgets every byte from `length` on.
  void cut(uint64_t length) {
    merge();
    while (!spans_.empty() && spans_.back().offset >= length) spans_.pop_back();
    if (!spans_.empty() && spans_.back().offset + spans_.back().length > length)
      spans_.back().length = static_cast<uint32_t>(length - spans_.back().offset);
  }
  size_t size() const { return spans_.size() + recent_.size(); }
  void reserve(size_t spans) { spans_.reserve(spans); }
  void clear() {
    spans_ = {};
    recent_.clear();
  }

 private:
  static constexpr size_t kRecentRuns = 16;
  void merge() {
    std::vector<LogSpan> newer;
    for (const auto& run : recent_) layOver(newer, run);
    if (!newer.empty()) layOver(spans_, newer);
    recent_.clear();
  }
  std::vector<LogSpan> spans_;
  std::vector<std::vector<LogSpan>> recent_;
};

void putBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
template <int Bytes>
void putNumber(std::vector<uint8_t>& out, uint64_t value) {
  static_assert(Bytes == 4 || Bytes == 8);
  uint8_t field[Bytes];
  if constexpr (Bytes == 4)
    putUint32(field, static_cast<uint32_t>(value));
  else
    putUint64(field, value);
  putBytes(out, field);
}

}  // namespace

uint32_t crc32(const void* data, size_t length, uint32_t crc) noexcept {
  return reflectedCrc<uint32_t, 0xEDB88320u>(data, length, crc);
}

// ---------------------------------------------------------------- Transaction

struct Transaction::Slot {
  int index = 0;     // in the header
  std::string name;  // in the database directory
  std::string host;
  int fd = -1;  // the journal's own descriptor of the file
  RecordFile* file = nullptr;
  uint64_t base = 0;                               // the length at the group's start
  uint64_t limit = 0;                              // the most the group may extend it to
  uint64_t partStart = 0;                          // the length at the start of the run in progress
  uint64_t length = 0;                             // the length as the runs leave it
  uint64_t diskLength = 0;                         // the length the writes made at once leave
  uint64_t partDiskStart = 0;                      // diskLength at the start of the run
  bool truncated = false;                          // a run of the group has shortened the file
  HeldBack group;                                  // held back by the runs complete in the group
  ByteOverlay lastPart;                            // the bytes of those of the last of them
  ByteOverlay part;                                // held back by the run in progress
  std::map<uint64_t, std::vector<uint8_t>> known;  // saveKnown, for the run in progress
  // The CRC-32 of the bytes before the group of each region that more than
  // one run of the group writes (the notes' header).
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> oldCrcs;
  bool written = false;  // the group has written the file
};

Transaction::Transaction(std::string_view dbDir, Scope scope, long firstRin, long lastRin)
    : scope_(scope == Scope::AllIndividuals ? jl::kScopeAll
             : scope == Scope::Undo         ? jl::kScopeUndo
                                            : jl::kScopeOne),
      groupFirstRin_(firstRin),
      lastRin_(lastRin),
      bootId_(bootId()),
      logEnd_(jl::kLogOffset),
      lastDoneEnd_(jl::kLogOffset) {
  journalHost_ = hostPath(std::string(dbDir) + std::string(kJournalName));
  dirHost_ = directoryOf(journalHost_);
  if (journalHost_.size() >= sizeof gJournalPath) throw Failure(Operation::Open, journalHost_, ENAMETOOLONG);
  fd_ = createJournal(journalHost_, dirHost_, header(false));
  copyText(gJournalPath, sizeof gJournalPath, journalHost_.c_str());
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

void Transaction::appendEntry(uint8_t kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> entry;
  entry.reserve(jl::kEntryOverhead + payload.size());
  entry.push_back(kind);
  putNumber<8>(entry, generation_);
  putNumber<4>(entry, payload.size());
  putBytes(entry, payload);
  putNumber<4>(entry, crc32(entry.data(), entry.size()));
  writeAll(fd_, journalHost_, entry, logEnd_);
  logEnd_ += entry.size();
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
    s->group.reserve(2 * static_cast<size_t>(individualsPerGroup()));
    slots_.push_back(std::move(s));
    slot = slots_.back().get();
    // What the file holds before the import is on the disk before the
    // journal counts on it.
    gUndoable = 0;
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
  slot.known[offset].assign(bytes.begin(), bytes.end());
}

size_t Transaction::stage(RecordFile& file, uint64_t offset, std::span<const uint8_t> data) {
  Slot& slot = slotOf(file);
  if (slot.truncated)
    throw Failure(Operation::WriteRecord, slot.host, EINVAL,
                  "a write after the file was shortened in the group");
  const uint64_t end = offset + data.size();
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
  std::vector<uint8_t> payload;
  payload.push_back(static_cast<uint8_t>(slot.index));
  putNumber<8>(payload, heldEnd);
  putBytes(payload, data.subspan(held));
  appendEntry(jl::kWriteEntry, payload);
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
        readAll(fd_, journalHost_, out.subspan(from - offset, to - from), span.pos + (from - span.offset));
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

void Transaction::checkpoint(long rin) {
  std::vector<uint8_t> payload;
  putNumber<4>(payload, static_cast<uint64_t>(rin));
  for (int i = 0; i < jl::kSlots; ++i)
    putNumber<8>(payload, i < static_cast<int>(slots_.size()) ? slots_[i]->length : 0);
  const size_t countAt = payload.size();
  putNumber<4>(payload, 0);
  uint32_t regions = 0;
  // Where each region's bytes will be in the journal.
  const uint64_t payloadAt = logEnd_ + jl::kEntryPayloadOffset;
  std::vector<std::vector<LogSpan>> spans(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = *slots_[i];
    // The run's writes as regions: adjacent ones joined, each wholly below
    // the group's base or wholly above it. Below, the bytes there before the
    // group are on the disk and recovery checks them; above, the group's own
    // appended bytes are written again whatever they hold.
    struct Region {
      uint64_t offset;
      std::vector<uint8_t> bytes;
    };
    std::vector<Region> written;
    for (const auto& [start, bytes] : slot.part.runs()) {
      for (uint64_t from = start; from < start + bytes.size();) {
        const uint64_t to =
            from < slot.base ? std::min(start + bytes.size(), slot.base) : start + bytes.size();
        const auto piece = bytes.begin() + static_cast<long>(from - start);
        if (!written.empty() && written.back().offset + written.back().bytes.size() == from &&
            from != slot.base)
          written.back().bytes.insert(written.back().bytes.end(), piece,
                                      piece + static_cast<long>(to - from));
        else
          written.push_back({from, std::vector<uint8_t>(piece, piece + static_cast<long>(to - from))});
        from = to;
      }
    }
    for (const Region& region : written) {
      const uint64_t from = region.offset;
      const bool checked = from < slot.base;
      std::span<const uint8_t> now(region.bytes);
      uint32_t oldCrc = 0;
      if (checked) {
        const bool heldBefore = slot.group.overlaps(from, now.size());
        auto cached = heldBefore ? slot.oldCrcs.find({from, now.size()}) : slot.oldCrcs.end();
        if (cached != slot.oldCrcs.end()) {
          oldCrc = cached->second;
        } else {
          std::vector<uint8_t> old;
          auto k = slot.known.find(from);
          if (k != slot.known.end() && k->second.size() == now.size() && !heldBefore) {
            old = k->second;
          } else {
            old.resize(now.size());
            readAll(slot.fd, slot.host, old, from);
          }
          // A write of the bytes already there changes nothing.
          if (!heldBefore && std::equal(old.begin(), old.end(), now.begin())) continue;
          oldCrc = crc32(old.data(), old.size());
          if (heldBefore) slot.oldCrcs[{from, now.size()}] = oldCrc;
        }
      }
      payload.push_back(static_cast<uint8_t>(i));
      putNumber<8>(payload, from);
      putNumber<4>(payload, now.size());
      putNumber<4>(payload, oldCrc);
      payload.push_back(checked ? 1 : 0);
      spans[i].push_back(
          {from, static_cast<uint32_t>(payloadAt + payload.size()), static_cast<uint32_t>(now.size())});
      putBytes(payload, now);
      ++regions;
    }
  }
  putUint32(&payload[countAt], regions);
  appendEntry(jl::kDoneEntry, payload);
  lastDoneEnd_ = logEnd_;
  ++doneInGroup_;
  gUndoable = 0;  // the journal now holds a run to finish
  size_t heldBack = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = *slots_[i];
    if (!spans[i].empty()) slot.written = true;
    slot.group.add(std::move(spans[i]));
    slot.lastPart = std::move(slot.part);
    slot.part.clear();
    slot.known.clear();
    slot.partStart = slot.length;
    slot.partDiskStart = slot.diskLength;
    heldBack += slot.group.size();
    if (slot.file) slot.file->setTransaction(nullptr);
    slot.file = nullptr;
  }
  if (doneInGroup_ >= individualsPerGroup() || heldBack >= kMostHeldBack || logEnd_ >= kMostLog)
    endGroup(false, rin + 1);
}

// Makes the writes the group held back, read back from the journal, joined
// where they are adjacent in the file.
void Transaction::applyGroup() {
  constexpr size_t kStretch = 32 * 1024;
  std::vector<uint8_t> stretch;
  for (auto& slot : slots_) {
    uint64_t start = 0;
    auto flush = [&] {
      if (!stretch.empty()) writeAll(slot->fd, slot->host, stretch, start, Operation::WriteRecord);
      stretch.clear();
    };
    for (const LogSpan& span : slot->group.merged()) {
      if (!stretch.empty() && (start + stretch.size() != span.offset || stretch.size() >= kStretch)) flush();
      if (stretch.empty()) start = span.offset;
      stretch.resize(stretch.size() + span.length);
      readAll(fd_, journalHost_, std::span<uint8_t>(stretch).last(span.length), span.pos);
    }
    flush();
  }
}

// Seals the group, makes its held-back writes and flushes them; then opens
// the next group, or, for the last, removes the journal.
void Transaction::endGroup(bool last, long nextFirstRin) {
  gUndoable = 0;
  if (doneInGroup_ > 0) {
    writeHeader(true);
    syncFile(fd_, journalHost_);
    if (!directorySynced_) syncDirectory(dirHost_);
    directorySynced_ = true;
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
    removeFile(journalHost_);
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
    slot->group.reserve(2 * static_cast<size_t>(individualsPerGroup()));
    slot->lastPart.clear();
    slot->oldCrcs.clear();
    slot->written = false;
  }
  logEnd_ = lastDoneEnd_ = jl::kLogOffset;
  doneInGroup_ = 0;
  flushHeader();
  armSignalUndo();
}

// Cuts the files back to the lengths the run in progress found, and forgets
// what it held back.
void Transaction::undoPart() {
  for (auto& slot : slots_) {
    slot->part.clear();
    slot->known.clear();
    slot->length = slot->partStart;
    slot->truncated = false;
    if (slot->diskLength > slot->partDiskStart) {
      truncateFile(slot->fd, slot->host, slot->partDiskStart);
      slot->diskLength = slot->partDiskStart;
    }
  }
  logEnd_ = lastDoneEnd_;
}

void Transaction::commit() {
  if (done_) return;
  undoPart();  // a run not kept by checkpoint() is not part of the import
  endGroup(true, 0);
}

void Transaction::rollback() {
  if (done_) return;
  gUndoable = 0;
  undoPart();
  endGroup(true, 0);
}

void Transaction::finish() noexcept {
  done_ = true;
  gUndoable = 0;
  gFdCount = 0;
  for (auto& slot : slots_) {
    if (slot->file) slot->file->setTransaction(nullptr);
    slot->file = nullptr;
    if (slot->fd >= 0) ::close(slot->fd);
    slot->fd = -1;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Transaction::armSignalUndo() noexcept {
  gUndoable = 0;
  int n = 0;
  for (auto& slot : slots_) {
    gFds[n] = slot->fd;
    gBases[n] = static_cast<off_t>(slot->base);
    ++n;
  }
  gFdCount = n;
  // Once the import holds a complete run, the journal is left for recovery,
  // which also finishes the undo record of what the import keeps.
  gUndoable = doneInGroup_ == 0 && generation_ == 1 ? 1 : 0;
}

bool rollbackActiveTransactionNow() noexcept {
  if (!gUndoable) return false;
  gUndoable = 0;
  for (int i = 0; i < gFdCount; ++i) {
    if (::ftruncate(gFds[i], gBases[i]) != 0) return false;
    if (::fsync(gFds[i]) != 0) return false;
  }
  ::unlink(gJournalPath);
  return true;
}

// ------------------------------------------------------------------- recovery

namespace {

struct Entry {
  uint8_t kind;
  uint64_t end;  // offset after the entry in the journal
  std::span<const uint8_t> payload;
};

struct Region {
  int slot;
  uint64_t offset;
  std::span<const uint8_t> bytes;
  uint32_t oldCrc;
  bool checked;     // below the group's base: oldCrc is checked
  bool madeAtOnce;  // an 'E' entry: written when it was made
};

struct SlotInfo {
  std::string name;
  uint64_t base = 0, limit = 0, target = 0;
};

// A journal file as read, checked only in itself.
struct Journal {
  std::vector<uint8_t> bytes;
  uint64_t generation = 0;
  bool sealed = false;
  Transaction::Scope scope = Transaction::Scope::OneIndividual;
  long groupFirstRin = 0, lastRin = 0;
  uint64_t logLength = 0;
  std::string bootId;
  std::vector<SlotInfo> slots;  // by slot number; unnamed slots are empty
  std::vector<Entry> entries;   // the whole entries of the group, in order
};

// Why the bytes are no journal, or empty when they are one.
std::string readJournal(Journal& j) {
  const std::vector<uint8_t>& b = j.bytes;
  if (b.size() < jl::kHeaderSize) return b.empty() ? "it is empty" : "it is too short";
  if (!std::equal(jl::kMagic.begin(), jl::kMagic.end(), b.begin() + jl::kMagicOffset))
    return "no journal magic";
  if (getUint32(&b[jl::kHeaderCrcOffset]) != crc32(b.data(), jl::kHeaderCrcOffset)) return "a damaged header";
  j.generation = getUint64(&b[jl::kGenerationOffset]);
  uint32_t state = getUint32(&b[jl::kStateOffset]);
  uint32_t scope = getUint32(&b[jl::kScopeOffset]);
  if (state > jl::kStateSealed || scope < jl::kScopeOne || scope > jl::kScopeUndo) return "an unknown state";
  j.sealed = state == jl::kStateSealed;
  j.scope = scope == jl::kScopeAll    ? Transaction::Scope::AllIndividuals
            : scope == jl::kScopeUndo ? Transaction::Scope::Undo
                                      : Transaction::Scope::OneIndividual;
  j.groupFirstRin = getUint32(&b[jl::kGroupFirstRinOffset]);
  j.lastRin = getUint32(&b[jl::kLastRinOffset]);
  j.logLength = getUint64(&b[jl::kLogLengthOffset]);
  const char* id = reinterpret_cast<const char*>(&b[jl::kBootIdOffset]);
  j.bootId.assign(id, strnlen(id, jl::kBootIdWidth));
  j.slots.resize(jl::kSlots);
  for (int i = 0; i < jl::kSlots; ++i) {
    const uint8_t* s = &b[jl::kSlotsOffset + i * jl::kSlotSize];
    const char* name = reinterpret_cast<const char*>(s + jl::kSlotNameOffset);
    j.slots[i].name.assign(name, strnlen(name, jl::kSlotNameWidth));
    if (j.slots[i].name.find('/') != std::string::npos) return "a file name with a directory";
    j.slots[i].base = getUint64(s + jl::kSlotBaseOffset);
    j.slots[i].limit = getUint64(s + jl::kSlotLimitOffset);
    j.slots[i].target = getUint64(s + jl::kSlotTargetOffset);
  }
  // The entries of the group, up to the first that is torn or of another.
  for (uint64_t at = jl::kLogOffset; at + jl::kEntryOverhead <= b.size();) {
    const uint8_t* e = &b[at];
    uint64_t n = getUint32(e + jl::kEntryPayloadLengthOffset);
    if (n > b.size() - at - jl::kEntryOverhead) break;
    uint64_t end = at + jl::kEntryOverhead + n;
    if (getUint32(&b[end - jl::kEntryCrcSize]) != crc32(e, end - at - jl::kEntryCrcSize)) break;
    if (getUint64(e + jl::kEntryGenerationOffset) != j.generation) break;
    uint8_t kind = e[jl::kEntryKindOffset];
    if (kind != jl::kWriteEntry && kind != jl::kDoneEntry) break;
    j.entries.push_back({kind, end, std::span<const uint8_t>(e + jl::kEntryPayloadOffset, n)});
    at = end;
  }
  return {};
}

// The regions of a 'D' entry; false when it does not parse.
bool regionsOf(const Entry& e, const Journal& j, std::vector<Region>& out) {
  std::span<const uint8_t> p = e.payload;
  if (p.size() < jl::kDoneRegionsOffset) return false;
  uint32_t count = getUint32(&p[jl::kDoneRegionCountOffset]);
  size_t at = jl::kDoneRegionsOffset;
  for (uint32_t r = 0; r < count; ++r) {
    if (p.size() - at < jl::kRegionBytesOffset) return false;
    const uint8_t* q = &p[at];
    Region region{q[jl::kRegionSlotOffset],
                  getUint64(q + jl::kRegionOffsetOffset),
                  {},
                  getUint32(q + jl::kRegionOldCrcOffset),
                  q[jl::kRegionCheckedOffset] == 1,
                  false};
    uint64_t n = getUint32(q + jl::kRegionLengthOffset);
    if (region.slot >= jl::kSlots || j.slots[region.slot].name.empty()) return false;
    if (n > p.size() - at - jl::kRegionBytesOffset) return false;
    region.bytes = p.subspan(at + jl::kRegionBytesOffset, n);
    out.push_back(region);
    at += jl::kRegionBytesOffset + n;
  }
  return at == p.size();
}

bool writeOf(const Entry& e, const Journal& j, Region& out) {
  std::span<const uint8_t> p = e.payload;
  if (p.size() < jl::kWriteBytesOffset) return false;
  out = Region{p[jl::kWriteSlotOffset],
               getUint64(&p[jl::kWriteOffsetOffset]),
               p.subspan(jl::kWriteBytesOffset),
               0,
               false,
               true};
  return out.slot < jl::kSlots && !j.slots[out.slot].name.empty();
}

class KeptAside : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DataFile {
  std::string path;
  int fd = -1;
  uint64_t length = 0;
  ~DataFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::vector<uint8_t> bytesAt(const DataFile& f, uint64_t offset, size_t n) {
  std::vector<uint8_t> out(n);
  readAll(f.fd, f.path, out, offset);
  return out;
}

// Gives the journal a name that no file has and returns it.
std::string keepAside(const std::string& journal) {
  for (int n = 1; n <= kMostKeptNames; ++n) {
    std::string name = journal + "." + std::to_string(n);
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0) continue;
    if (errno != ENOENT) break;
    if (::rename(journal.c_str(), name.c_str()) != 0)
      throw Failure(Operation::Journal, journal, errno, "the journal could not be kept aside");
    return baseName(name);
  }
  throw Failure(Operation::Journal, journal, EEXIST, "no free name to keep the journal aside");
}

Recovery recover(std::string_view dbDir, bool dryRun) {
  Recovery result;
  const std::string journalPath = hostPath(std::string(dbDir) + std::string(kJournalName));
  const std::string dir = directoryOf(journalPath);
  struct stat st;
  if (::lstat(journalPath.c_str(), &st) != 0) return result;

  auto keep = [&](const std::string& why, bool notAJournal) {
    result = Recovery{};
    result.outcome = Recovery::Outcome::KeptAside;
    result.notAJournal = notAJournal;
    result.reason = why;
    if (!dryRun) result.keptAs = keepAside(journalPath);
    return result;
  };
  OpenedFile opened = openRegular(journalPath.c_str(), (dryRun ? O_RDONLY : O_RDWR) | O_NOFOLLOW);
  // Not a file that a journal can be (a FIFO, a device): refused, untouched.
  if (opened.notRegular) failOpen(opened, Operation::Open, journalPath);
  if (opened.fd < 0) {
    if (opened.error == ENOENT) return result;
    failOpen(opened, Operation::Open, journalPath);
  }
  const int jfd = opened.fd;
  DataFile journalFile{journalPath, jfd, 0};
  if (::flock(jfd, (dryRun ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    result.outcome = Recovery::Outcome::InUse;
    return result;  // an import of another program is in progress
  }
  if (opened.size > kLargestJournal) return keep("it is too large", true);
  Journal j;
  j.bytes = bytesAt(journalFile, 0, static_cast<size_t>(opened.size));
  if (std::string why = readJournal(j); !why.empty()) return keep(why, true);
  result.scope = j.scope;
  result.lastRin = j.lastRin;

  try {
    // The runs complete in the journal, and the writes of the one in
    // progress.
    size_t complete = 0;
    for (size_t i = 0; i < j.entries.size(); ++i)
      if (j.entries[i].kind == jl::kDoneEntry && (!j.sealed || j.entries[i].end <= j.logLength))
        complete = i + 1;
    // A seal counts once the log it takes in is on the disk with it, which
    // is before any held-back write is made; a seal whose log is torn never
    // was, and the group is still open.
    if (j.sealed && (complete ? j.entries[complete - 1].end : jl::kLogOffset) != j.logLength) {
      j.sealed = false;
      complete = 0;
      for (size_t i = 0; i < j.entries.size(); ++i)
        if (j.entries[i].kind == jl::kDoneEntry) complete = i + 1;
    }
    std::vector<Region> kept;  // in the order of the log: writes made at once, then held back
    std::vector<Region> heldBack;
    std::vector<Region> inProgress;
    long lastDoneRin = 0;
    std::vector<uint64_t> targets(jl::kSlots);
    for (int s = 0; s < jl::kSlots; ++s) targets[s] = j.sealed ? j.slots[s].target : j.slots[s].base;
    for (size_t i = 0; i < j.entries.size(); ++i) {
      const Entry& e = j.entries[i];
      if (e.kind == jl::kWriteEntry) {
        Region w;
        if (!writeOf(e, j, w)) throw KeptAside("an entry that does not parse");
        (i < complete ? kept : inProgress).push_back(w);
      } else if (i < complete) {
        std::vector<Region> regions;
        if (!regionsOf(e, j, regions)) throw KeptAside("an entry that does not parse");
        for (const Region& r : regions) {
          kept.push_back(r);
          heldBack.push_back(r);
        }
        lastDoneRin = static_cast<long>(getUint32(&e.payload[jl::kDoneRinOffset]));
        if (!j.sealed)
          for (int s = 0; s < jl::kSlots; ++s)
            targets[s] = getUint64(&e.payload[jl::kDoneLengthsOffset + 8 * s]);
      }
    }

    // Nothing written or flushed since the group began can have been lost
    // when the system has not restarted: then every length and byte is
    // known exactly.
    const bool exact = !j.sealed && !j.bootId.empty() && j.bootId == bootId();
    std::vector<DataFile> files(jl::kSlots);
    bool changes = complete > 0;
    for (int s = 0; s < jl::kSlots; ++s) {
      const SlotInfo& info = j.slots[s];
      if (info.name.empty()) continue;
      DataFile& f = files[s];
      f.path = dir + info.name;
      OpenedFile data = openRegular(f.path.c_str(), (dryRun ? O_RDONLY : O_RDWR) | O_NOFOLLOW);
      if (data.notRegular) failOpen(data, Operation::Open, f.path);
      if (data.fd < 0) throw KeptAside(info.name + " cannot be opened");
      f.fd = data.fd;
      f.length = data.size;
      if (f.length != targets[s]) changes = true;
      if (exact) {
        // The lengths the runs can have left, write by write: what the
        // complete runs wrote at once, then each write of the one in
        // progress.
        uint64_t length = info.base;
        for (const Region& w : kept)
          if (w.madeAtOnce && w.slot == s) length = std::max(length, w.offset + w.bytes.size());
        std::set<uint64_t> lengths{length};
        for (const Region& w : inProgress)
          if (w.slot == s) lengths.insert(length = std::max(length, w.offset + w.bytes.size()));
        if (!lengths.count(f.length))
          throw KeptAside(info.name + " has a length the import cannot have left");
      } else if (f.length < std::min(info.base, targets[s]) || f.length > std::max(info.limit, targets[s])) {
        throw KeptAside(info.name + " has a length the import cannot have left");
      }
    }
    // The bytes each kept write leaves, for the checks.
    std::vector<ByteOverlay> madeAtOnce(jl::kSlots), after(jl::kSlots);
    for (const Region& r : kept) {
      after[r.slot].put(r.offset, r.bytes);
      if (r.madeAtOnce) madeAtOnce[r.slot].put(r.offset, r.bytes);
    }
    for (const Region& r : heldBack) {
      if (!r.checked) continue;
      if (r.offset + r.bytes.size() > files[r.slot].length)
        throw KeptAside(j.slots[r.slot].name + " is shorter than the import left it");
      std::vector<uint8_t> now = bytesAt(files[r.slot], r.offset, r.bytes.size());
      bool old = crc32(now.data(), now.size()) == r.oldCrc;
      std::vector<uint8_t> final(now.size());
      std::copy(now.begin(), now.end(), final.begin());
      after[r.slot].copyOnto(r.offset, final);
      if (!old && !(j.sealed && now == final))
        throw KeptAside(j.slots[r.slot].name + " does not hold the bytes the import found");
    }
    if (exact) {
      // The appended bytes of the complete runs are all there.
      for (int s = 0; s < jl::kSlots; ++s)
        for (const auto& [offset, bytes] : madeAtOnce[s].runs())
          if (offset + bytes.size() > files[s].length || bytesAt(files[s], offset, bytes.size()) != bytes)
            throw KeptAside(j.slots[s].name + " does not hold the bytes the import wrote");
    }

    if (complete == 0) {
      result.firstRinUndone = j.groupFirstRin;
    } else {
      result.firstRinUndone = lastDoneRin + 1;
    }
    result.outcome = !changes                               ? Recovery::Outcome::Nothing
                     : lastDoneRin >= j.lastRin && complete ? Recovery::Outcome::Completed
                                                            : Recovery::Outcome::Undone;
    if (dryRun) {
      // Any journal that fits is that of an unfinished import.
      if (result.outcome == Recovery::Outcome::Nothing) result.outcome = Recovery::Outcome::Undone;
      return result;
    }
    if (changes) {
      // Sealed first: a recovery that stops half way is finished by the next.
      std::vector<uint8_t> header(j.bytes.begin(), j.bytes.begin() + jl::kHeaderSize);
      putUint32(&header[jl::kStateOffset], jl::kStateSealed);
      putUint64(&header[jl::kLogLengthOffset], complete ? j.entries[complete - 1].end : jl::kLogOffset);
      for (int s = 0; s < jl::kSlots; ++s)
        putUint64(&header[jl::kSlotsOffset + s * jl::kSlotSize + jl::kSlotTargetOffset], targets[s]);
      putUint32(&header[jl::kHeaderCrcOffset], crc32(header.data(), jl::kHeaderCrcOffset));
      writeAll(jfd, journalPath, header, 0);
      syncFile(jfd, journalPath);
      for (const Region& r : kept)
        writeAll(files[r.slot].fd, files[r.slot].path, r.bytes, r.offset, Operation::WriteRecord);
      for (int s = 0; s < jl::kSlots; ++s) {
        if (files[s].fd < 0) continue;
        if (files[s].length != targets[s]) truncateFile(files[s].fd, files[s].path, targets[s]);
        if (::fsync(files[s].fd) != 0) throw Failure(Operation::Sync, files[s].path, errno);
      }
    }
    removeFile(journalPath);
    syncDirectory(dir);
    return result;
  } catch (const KeptAside& k) {
    return keep(k.what(), false);
  }
}

}  // namespace

Recovery recoverJournal(std::string_view dbDir) { return recover(dbDir, false); }

Recovery inspectJournal(std::string_view dbDir) { return recover(dbDir, true); }

std::string recoveryNotice(const Recovery& r) {
  using Scope = Transaction::Scope;
  switch (r.outcome) {
    case Recovery::Outcome::Nothing:
    case Recovery::Outcome::InUse:
      return {};
    case Recovery::Outcome::Undone:
      if (r.scope == Scope::Undo) return "An unfinished undo was rolled back; the import stays as it was.";
      if (r.scope == Scope::AllIndividuals && r.firstRinUndone < r.lastRin)
        return "An unfinished import was undone; RINs " + std::to_string(r.firstRinUndone) + " to " +
               std::to_string(r.lastRin) + " are as before.";
      return "An unfinished import was undone; RIN " + std::to_string(r.firstRinUndone) +
             " has its notes as before.";
    case Recovery::Outcome::Completed:
      if (r.scope == Scope::Undo) return "An unfinished undo was completed from its journal.";
      if (r.scope == Scope::AllIndividuals)
        return "An unfinished import to all was completed from its journal.";
      return "An unfinished import of RIN " + std::to_string(r.lastRin) + " was completed from its journal.";
    case Recovery::Outcome::KeptAside:
      if (r.notAJournal)
        return std::string(kJournalName) + " is not a journal; it was kept as " + r.keptAs + ".";
      return "Nothing undone: the journal does not fit; kept as " + r.keptAs + ".";
  }
  return {};
}

}  // namespace paf
