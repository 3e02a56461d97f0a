#include "paf/undo.h"

#include <fcntl.h>
#include <isa-l/crc64.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "paf/coding.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/import_history.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/journal_files.h"
#include "paf/name_changes.h"
#include "paf/undo_detail.h"
#include "paf/undo_layout.h"

namespace paf {

namespace ul = undo;

namespace {

// Saved units gathered in memory before they go to the record's file.
constexpr size_t kFlushAt = 256 * 1024;

// A write that reaches its file at once saves the units that follow it too,
// up to this many bytes from its first, so that the note file check's
// writes, made one after another, need a flush of the record only now and
// then.
constexpr uint64_t kSaveAhead = 256 * 1024;

std::string directoryOf(const std::string& host) { return host.substr(0, host.find_last_of('/') + 1); }

// The same directory, and the same name without regard to case.
bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  size_t slash = a.find_last_of('/') + 1;
  return a.size() == b.size() && a.compare(0, slash, b, 0, slash) == 0 &&
         std::equal(a.begin() + static_cast<std::ptrdiff_t>(slash), a.end(),
                    b.begin() + static_cast<std::ptrdiff_t>(slash),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The record's flushes of names; its writes, flushes and truncations go
// through the journal's file operations (paf/journal_files.h), and its
// changes of names through paf/name_changes.h, each reported as the change
// it makes to the disk.
void syncDirectory(const std::string& dirHost) { flushNames(dirHost); }

// A saved unit as the record holds it.
struct UnitView {
  int file;
  uint64_t offset;
  std::string_view bytes;
};

// The units of `bytes` (a run of units and chunk ends, as the record holds
// them after its header), in order. With `chunks`, only the units of whole
// chunks whose chunkCrc matches, up to the first that is not; returns where
// the last of them ends. Otherwise every whole unit, chunk ends passed over.
size_t forEachUnit(std::string_view bytes, bool chunks, const std::function<void(const UnitView&)>& fn) {
  size_t at = 0, good = 0;
  uint32_t chunkCrc = 0;
  std::vector<UnitView> chunk;
  while (at < bytes.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    const size_t left = bytes.size() - at;
    if (p[0] == ul::kChunkMark) {
      if (left < ul::kChunkEndSize || (chunks && getUint32(p + 1) != chunkCrc)) break;
      for (const UnitView& u : chunk) fn(u);
      chunk.clear();
      chunkCrc = 0;
      good = at += ul::kChunkEndSize;
      continue;
    }
    if (p[0] > 1 || left < ul::kUnitHeaderSize) break;
    const uint32_t length = getUint32(p + ul::kUnitLengthOffset);
    if (length == 0 || length > ul::kMaxUnit || length > left - ul::kUnitHeaderSize) break;
    UnitView u{p[0], getUint64(p + ul::kUnitOffsetOffset), bytes.substr(at + ul::kUnitHeaderSize, length)};
    chunkCrc = crc32(p, ul::kUnitHeaderSize + length, chunkCrc);
    at += ul::kUnitHeaderSize + length;
    if (chunks) {
      chunk.push_back(u);
    } else {
      fn(u);
      good = at;
    }
  }
  return good;
}

// Whether each of the saved units is again what its file holds at its place.
bool unitsHoldAgain(std::string_view units, const std::array<std::string, 2>& hosts) {
  bool same = true;
  std::string held;
  forEachUnit(units, false, [&](const UnitView& u) {
    if (!same) return;
    const std::string& host = hosts[static_cast<size_t>(u.file)];
    const OpenedFile opened = openRegular(host.c_str(), O_RDONLY);
    if (opened.fd < 0) failOpen(opened, Operation::Open, host);
    held.resize(u.bytes.size());
    size_t got = 0;
    try {
      got = preadAll(opened.fd, reinterpret_cast<uint8_t*>(held.data()), held.size(), u.offset, host);
    } catch (...) {
      ::close(opened.fd);
      throw;
    }
    ::close(opened.fd);
    same = got == held.size() && held == u.bytes;
  });
  return same;
}

std::string headerBytes(const std::array<bool, 2>& existed, const std::array<uint64_t, 2>& oldLength) {
  std::string h(ul::kHeaderSize, '\0');
  auto* b = reinterpret_cast<uint8_t*>(h.data());
  std::copy(ul::kMagic.begin(), ul::kMagic.end(), h.begin());
  for (size_t i = 0; i < 2; ++i) {
    uint8_t* f = b + ul::kHeaderFilesOffset + i * ul::kHeaderFileSize;
    f[0] = existed[i] ? 1 : 0;
    putUint64(f + 1, oldLength[i]);
  }
  putUint32(b + ul::kHeaderCrcOffset, crc32(b, ul::kHeaderCrcOffset));
  return h;
}

}  // namespace

// The typed path of a file of the database.
std::string typedPath(std::string_view dbDir, int file) {
  std::string name(kUndoFileNames[static_cast<size_t>(file)]);
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return std::string(dbDir) + name;
}

std::string recordPath(std::string_view dbDir, std::string_view name) {
  return hostPath(std::string(dbDir) + std::string(name), NameMatch::Exact);
}

size_t preadAll(int fd, uint8_t* to, size_t n, uint64_t offset, const std::string& path) {
  return readAt(fd, {to, n}, offset, Operation::ReadRecord, path);
}

FileState stateOf(const std::string& host) {
  FileState s;
  const OpenedFile opened = openRegular(host.c_str(), O_RDONLY);
  const int fd = opened.fd;
  if (fd < 0) {
    if (opened.error == ENOENT) return s;
    failOpen(opened, Operation::Open, host);
  }
  s.exists = true;
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kUndoTransfer);
  try {
    for (size_t n; (n = preadAll(fd, buffer.get(), kUndoTransfer, s.length, host)) > 0; s.length += n)
      s.crc = crc64(buffer.get(), n, s.crc);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return s;
}

uint64_t crc64(const void* data, size_t length, uint64_t crc) noexcept {
  return ::crc64_ecma_refl(crc, static_cast<const unsigned char*>(data), length);
}

std::array<FileState, 2> undoFileStates(std::string_view dbDir) {
  return {stateOf(hostPath(typedPath(dbDir, 0))), stateOf(hostPath(typedPath(dbDir, 1)))};
}

// ------------------------------------------------------------ the recorder

void UndoRecorder::locate(std::string_view dbDir) {
  for (size_t i = 0; i < files_.size(); ++i) files_[i].host = hostPath(typedPath(dbDir, static_cast<int>(i)));
  dirHost_ = directoryOf(files_[0].host);
  dbDir_ = std::string(dbDir);
  newHost_ = recordPath(dbDir, kUndoInProgressName);
}

UndoRecorder::UndoRecorder(std::string_view dbDir) {
  locate(dbDir);
  for (Tracked& t : files_) {
    struct stat st;
    t.existed = ::stat(t.host.c_str(), &st) == 0;
    t.oldLength = t.existed ? static_cast<uint64_t>(st.st_size) : 0;
  }
  live_ = true;
}

std::unique_ptr<UndoRecorder> UndoRecorder::resume(std::string_view dbDir) {
  std::unique_ptr<UndoRecorder> r(new UndoRecorder);
  r->locate(dbDir);
  const OpenedFile opened = openRegular(r->newHost_.c_str(), O_RDWR | O_NOFOLLOW);
  if (opened.fd < 0) {
    if (opened.error == ENOENT) return nullptr;
    failOpen(opened, Operation::Open, r->newHost_);
  }
  r->fd_ = opened.fd;
  if (::flock(r->fd_, LOCK_EX | LOCK_NB) != 0) return nullptr;  // its import is running
  std::string bytes(static_cast<size_t>(opened.size), '\0');
  const size_t got = preadAll(r->fd_, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0, r->newHost_);
  bytes.resize(got);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < ul::kHeaderSize || bytes.compare(0, ul::kMagicSize, ul::kMagic) != 0 ||
      getUint32(b + ul::kHeaderCrcOffset) != crc32(b, ul::kHeaderCrcOffset))
    return nullptr;  // begun, but its header never reached the disk whole
  for (size_t i = 0; i < 2; ++i) {
    const uint8_t* f = b + ul::kHeaderFilesOffset + i * ul::kHeaderFileSize;
    r->files_[i].existed = f[0] == 1;
    r->files_[i].oldLength = getUint64(f + 1);
  }
  const size_t good =
      ul::kHeaderSize +
      forEachUnit(std::string_view(bytes).substr(ul::kHeaderSize), true, [&](const UnitView& u) {
        r->files_[static_cast<size_t>(u.file)].held[u.offset] = u.offset + u.bytes.size();
      });
  // What follows the last whole chunk never was.
  if (good < bytes.size()) journal::truncateFile(r->fd_, r->newHost_, good);
  r->written_ = good;
  r->crc_ = crc32(bytes.data(), good);
  r->dirSynced_ = true;
  return r;
}

UndoRecorder::~UndoRecorder() {
  disarmSignalFinish();
  if (fd_ >= 0) {
    ::close(fd_);
    if (live_) removeName(newHost_);
  }
  release();
}

void UndoRecorder::release() noexcept { live_ = false; }

void UndoRecorder::begin() {
  if (fd_ >= 0) return;
  // The name the finished record will take must be free for it: the number
  // of the import begun in the history. Nothing is made for it yet: a
  // refusal leaves the directory as it was.
  recordHost_ = undoRecordDestination(dbDir_, false);
  struct stat st;
  if (::lstat(recordHost_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw Failure(Operation::WriteRecord, recordHost_, S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
  // A new file: what a crash left under the name goes first, so that no
  // other name of a file there (a hard link) has its bytes replaced.
  if (!removeName(newHost_) && errno != ENOENT) throw Failure(Operation::Delete, newHost_, errno);
  const OpenedFile opened = openRegular(newHost_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (opened.fd < 0) failOpen(opened, Operation::Open, newHost_);
  reportFileOp(FileOp::Kind::Create, newHost_);
  fd_ = opened.fd;
  // Held while the import runs: a record whose lock is free belongs to no
  // running import.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  pending_.insert(
      0, headerBytes({files_[0].existed, files_[1].existed}, {files_[0].oldLength, files_[1].oldLength}));
  makeDurable();
}

// Which tracked file a handle writes, found by name once for each handle: a
// write names its handle again, and only the two last handles are kept.
int UndoRecorder::fileOf(const RecordFile& handle) {
  const std::string& host = handle.host();
  for (const KnownHandle& k : handles_)
    if (k.handle == &handle && k.host == host) return k.file;
  KnownHandle& k = handles_[nextHandle_];
  nextHandle_ = (nextHandle_ + 1) % handles_.size();
  k.handle = &handle;
  k.host = host;
  k.file = sameFile(host, files_[0].host) ? 0 : sameFile(host, files_[1].host) ? 1 : -1;
  return k.file;
}

void UndoRecorder::beforeWrite(const RecordFile& fileHandle, int fd, uint64_t offset, const uint8_t* data,
                               size_t length) {
  const std::string& host = fileHandle.host();
  const size_t recordLength = fileHandle.recordLength();
  const int file = fileOf(fileHandle);
  if (file < 0) return;
  Tracked& t = files_[static_cast<size_t>(file)];
  if (offset >= t.oldLength || length == 0) return;  // beyond the old end: its length undoes it
  if (t.unit == 0) {
    t.unit = std::clamp<size_t>(recordLength, 1, ul::kMaxUnit);
    t.saved.assign(static_cast<size_t>((t.oldLength + t.unit - 1) / t.unit), false);
  }
  const uint64_t u = t.unit;
  const uint64_t end = offset + length;
  uint64_t first = offset / u;
  uint64_t last = std::min<uint64_t>((end + u - 1) / u, t.saved.size());  // one past
  while (first < last && t.saved[first]) ++first;
  while (last > first && t.saved[last - 1]) --last;
  if (first >= last) return;
  // A write that no journal holds back (the note file check's) may reach the
  // disk at once: the old bytes under it are on the disk first, with those
  // of the units that follow.
  const bool atOnce = fd_ >= 0 && !fileHandle.journaled();
  if (atOnce)
    last = std::max(last, std::min<uint64_t>(first + std::max<uint64_t>(kSaveAhead / u, 1), t.saved.size()));
  // What the units hold now is what they held before the import: no write
  // has changed them since the recorder started.
  const uint64_t from = first * u;
  const uint64_t to = std::min(last * u, t.oldLength);
  // Read in place where the handle knows the bytes.
  size_t got = to - from;
  const uint8_t* old = fileHandle.knownBytes(from, got);
  if (!old) {
    if (oldBytes_.size() < got) oldBytes_.resize(got);
    got = preadAll(fd, oldBytes_.data(), got, from, host);
    old = oldBytes_.data();
  }
  for (uint64_t k = first; k < last; ++k) {
    if (t.saved[k]) continue;
    const uint64_t unitStart = k * u;
    const uint64_t unitEnd = std::min(unitStart + u, from + got);
    if (unitEnd <= unitStart) break;
    const uint64_t a = std::max(offset, unitStart);
    const uint64_t b = std::min(end, unitEnd);
    if (a < b && std::memcmp(old + (a - from), data + (a - offset), b - a) == 0) continue;
    save(file, unitStart, old + (unitStart - from), unitEnd - unitStart);
    t.saved[k] = true;
  }
  if (atOnce) makeDurable();
}

void UndoRecorder::saveFromFile(int file, uint64_t offset, uint64_t length) {
  Tracked& t = files_[static_cast<size_t>(file)];
  uint64_t end = std::min(offset + length, t.oldLength);
  std::vector<std::pair<uint64_t, uint64_t>> gaps;
  uint64_t at = offset;
  auto it = t.held.upper_bound(at);
  if (it != t.held.begin()) --it;
  for (; at < end && it != t.held.end(); ++it) {
    if (it->second <= at) continue;
    if (it->first >= end) break;
    if (it->first > at) gaps.emplace_back(at, it->first);
    at = std::max(at, it->second);
  }
  if (at < end) gaps.emplace_back(at, end);
  if (gaps.empty()) return;
  const OpenedFile opened = openRegular(t.host.c_str(), O_RDONLY);
  if (opened.fd < 0) failOpen(opened, Operation::Open, t.host);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{opened.fd};
  std::vector<uint8_t> old;
  for (auto [from, to] : gaps) {
    for (uint64_t piece = from; piece < to; piece += ul::kMaxUnit) {
      old.assign(static_cast<size_t>(std::min<uint64_t>(to - piece, ul::kMaxUnit)), 0);
      const size_t got = preadAll(opened.fd, old.data(), old.size(), piece, t.host);
      if (got == 0) break;
      save(file, piece, old.data(), got);
    }
    t.held[from] = to;
  }
}

void UndoRecorder::save(int file, uint64_t offset, const uint8_t* bytes, size_t length) {
  uint8_t header[ul::kUnitHeaderSize];
  header[ul::kUnitFileOffset] = static_cast<uint8_t>(file);
  putUint64(header + ul::kUnitOffsetOffset, offset);
  putUint32(header + ul::kUnitLengthOffset, static_cast<uint32_t>(length));
  chunkCrc_ = crc32(header, sizeof header, chunkCrc_);
  chunkCrc_ = crc32(bytes, length, chunkCrc_);
  unitsSinceChunk_ = true;
  pending_.append(reinterpret_cast<const char*>(header), sizeof header);
  pending_.append(reinterpret_cast<const char*>(bytes), length);
  if (pending_.size() >= kFlushAt && fd_ >= 0) writeOut();
}

// Writes what is pending at the end of the record. A write that fails part
// way is written again, whole, at the same place.
void UndoRecorder::writeOut() {
  if (pending_.empty()) return;
  journal::writeAll(fd_, newHost_, {reinterpret_cast<const uint8_t*>(pending_.data()), pending_.size()},
                    written_);
  crc_ = crc32(pending_.data(), pending_.size(), crc_);
  written_ += pending_.size();
  pending_.clear();
}

void UndoRecorder::makeDurable() {
  if (fd_ < 0) return begin();
  if (unitsSinceChunk_) {
    uint8_t end[ul::kChunkEndSize];
    end[0] = ul::kChunkMark;
    putUint32(end + 1, chunkCrc_);
    pending_.append(reinterpret_cast<const char*>(end), sizeof end);
    chunkCrc_ = 0;
    unitsSinceChunk_ = false;
  }
  if (pending_.empty() && dirSynced_) return;
  writeOut();
  journal::syncFile(fd_, newHost_);
  if (!dirSynced_) syncDirectory(dirHost_);
  dirSynced_ = true;
}

// Whether both files are byte for byte as the recorder found them.
bool UndoRecorder::asFoundNow(const std::array<FileState, 2>& now) {
  for (size_t i = 0; i < files_.size(); ++i)
    if (now[i].exists != files_[i].existed || now[i].length != files_[i].oldLength) return false;
  // Every unit saved: those written to the record, then those pending.
  std::string units;
  if (fd_ >= 0 && written_ > ul::kHeaderSize) {
    units.resize(static_cast<size_t>(written_ - ul::kHeaderSize));
    preadAll(fd_, reinterpret_cast<uint8_t*>(units.data()), units.size(), ul::kHeaderSize, newHost_);
  }
  units += pending_;
  return unitsHoldAgain(units, {files_[0].host, files_[1].host});
}

// The end of the record and its crc, for the files as `now` gives them.
// REQUIRES: nothing pending.
std::string UndoRecorder::endBytes(const std::array<FileState, 2>& now) const {
  std::string end(1, static_cast<char>(ul::kEndMark));
  for (size_t i = 0; i < files_.size(); ++i) {
    const Tracked& t = files_[i];
    uint8_t e[ul::kFileEndSize];
    e[ul::kFileEndExistedOffset] = t.existed ? 1 : 0;
    putUint64(e + ul::kFileEndOldLengthOffset, t.oldLength);
    putUint64(e + ul::kFileEndNewLengthOffset, now[i].length);
    putUint64(e + ul::kFileEndNewCrcOffset, now[i].crc);
    end.append(reinterpret_cast<const char*>(e), sizeof e);
  }
  uint8_t crc[ul::kCrcSize];
  putUint32(crc, crc32(end.data(), end.size(), crc_));
  end.append(reinterpret_cast<const char*>(crc), sizeof crc);
  return end;
}

void UndoRecorder::finish() {
  disarmSignalFinish();
  std::array<FileState, 2> now;
  for (size_t i = 0; i < files_.size(); ++i) now[i] = stateOf(files_[i].host);
  // An import that wrote nothing, or wrote back what was there (refused
  // before its first change, or at the line limit already), is no import to
  // undo: the record of the one before it stays, still true of the files.
  if (asFoundNow(now)) {
    pending_.clear();
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
      removeName(newHost_);
      syncDirectory(dirHost_);
    }
    release();
    return;
  }
  putInPlace(now);
}

bool UndoRecorder::finishWhatLasted() {
  std::array<FileState, 2> now;
  for (size_t i = 0; i < files_.size(); ++i) {
    now[i] = stateOf(files_[i].host);
    if (now[i].exists != files_[i].existed || now[i].length != files_[i].oldLength) return false;
  }
  if (asFoundNow(now)) return false;
  putInPlace(now);
  return true;
}

void UndoRecorder::putInPlace(const std::array<FileState, 2>& now) {
  // Where the record goes, known before anything of its end is written.
  recordHost_ = undoRecordDestination(dbDir_);
  makeDurable();
  pending_ = endBytes(now);
  writeOut();
  journal::syncFile(fd_, newHost_);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Failure(Operation::Close, newHost_, errno);
  if (!renameFile(newHost_, recordHost_)) {
    int err = errno;
    removeName(newHost_);
    throw Failure(Operation::WriteRecord, recordHost_, err);
  }
  syncDirectory(dirHost_);
  syncDirectory(directoryOf(recordHost_));
  release();
  undoRecordPlaced(dbDir_, recordHost_);
}

void UndoRecorder::leaveForRecovery() noexcept {
  disarmSignalFinish();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  release();
}

bool removeUnfinishedUndoRecord(std::string_view dbDir) {
  const std::string host = recordPath(dbDir, kUndoInProgressName);
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    // The record of an import that is running (a program waiting at a
    // prompt between its note file check and its import) is not stale.
    const OpenedFile opened = openRegular(host.c_str(), O_RDONLY | O_NOFOLLOW);
    if (opened.fd >= 0) {
      const bool running = ::flock(opened.fd, LOCK_EX | LOCK_NB) != 0;
      ::close(opened.fd);
      if (running) return false;
    }
    // What the note file check wrote before the import's journal began is
    // undone by the record, when the files are otherwise as it found them.
    if (auto record = UndoRecorder::resume(dbDir); record && record->finishWhatLasted()) return false;
  }
  if (!removeName(host)) throw Failure(Operation::Delete, host, errno);
  syncDirectory(directoryOf(host));
  return true;
}

void removeUndoRecord(std::string_view dbDir) {
  // The undo that began names its import; an undo of an earlier version
  // took back the newest.
  std::optional<uint32_t> number = undoInProgress(dbDir);
  if (!number) {
    std::optional<UndoRecordFile> newest = newestUndoRecord(dbDir);
    if (!newest) return;
    number = newest->number;
  }
  markUndone(dbDir, *number);
}

}  // namespace paf
