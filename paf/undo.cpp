#include "paf/undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "paf/coding.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/journal.h"

namespace paf {

namespace {

constexpr char kMagic[kUndoMagicSize] = {'T', 'L', 'U', 'N', 'D', 'O', '0', '1'};
constexpr std::array<std::string_view, 2> kFileNames = {"INDIV2.DAT", "NOTES2.DAT"};
// Saved units gathered in memory before they go to the record's file.
constexpr size_t kFlushAt = 256 * 1024;
// Bytes moved per transfer when a whole file is read for its CRC, and when an
// undo writes its units under the journal.
constexpr size_t kTransfer = 256 * 1024;

UndoRecorder* gRecorder = nullptr;

std::string directoryOf(const std::string& host) { return host.substr(0, host.find_last_of('/') + 1); }

// The same directory, and the same name without regard to case.
bool sameFile(const std::string& a, const std::string& b) {
  size_t slash = a.find_last_of('/') + 1;
  return a.size() == b.size() && a.compare(0, slash, b, 0, slash) == 0 &&
         std::equal(a.begin() + static_cast<std::ptrdiff_t>(slash), a.end(),
                    b.begin() + static_cast<std::ptrdiff_t>(slash),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The typed path of a file of the database.
std::string typedPath(std::string_view dbDir, int file) {
  std::string name(kFileNames[static_cast<size_t>(file)]);
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return std::string(dbDir) + name;
}

size_t preadAll(int fd, uint8_t* to, size_t n, uint64_t offset, const std::string& path) {
  return readAt(fd, {to, n}, offset, Operation::ReadRecord, path);
}

void writeAll(int fd, const void* data, size_t n, const std::string& path) {
  auto p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw Failure(Operation::WriteRecord, path, put < 0 ? errno : ENOSPC);
    p += put;
    n -= static_cast<size_t>(put);
  }
}

void syncDirectory(const std::string& dirHost) {
  int fd = ::open(dirHost.empty() ? "." : dirHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A file as it stands: whether it exists, its length, the CRC-64 of its bytes.
struct FileState {
  bool exists = false;
  uint64_t length = 0;
  uint64_t crc = 0;
};

FileState stateOf(const std::string& host) {
  FileState s;
  const OpenedFile opened = openRegular(host.c_str(), O_RDONLY);
  const int fd = opened.fd;
  if (fd < 0) {
    if (opened.error == ENOENT) return s;
    failOpen(opened, Operation::Open, host);
  }
  s.exists = true;
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kTransfer);
  try {
    for (size_t n; (n = preadAll(fd, buffer.get(), kTransfer, s.length, host)) > 0; s.length += n)
      s.crc = crc64(buffer.get(), n, s.crc);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return s;
}

// Whether each of the saved units (as the record holds them) is again what
// its file holds at its place.
bool unitsHoldAgain(std::string_view units, const std::array<std::string, 2>& hosts) {
  std::string held;
  while (!units.empty()) {
    const auto* header = reinterpret_cast<const uint8_t*>(units.data());
    const std::string& host = hosts[header[0]];
    const size_t length = getUint32(header + 9);
    const OpenedFile opened = openRegular(host.c_str(), O_RDONLY);
    if (opened.fd < 0) failOpen(opened, Operation::Open, host);
    held.resize(length);
    size_t got = 0;
    try {
      got = preadAll(opened.fd, reinterpret_cast<uint8_t*>(held.data()), length, getUint64(header + 1), host);
    } catch (...) {
      ::close(opened.fd);
      throw;
    }
    ::close(opened.fd);
    if (got != length || units.substr(kUnitHeaderSize, length) != held) return false;
    units.remove_prefix(kUnitHeaderSize + length);
  }
  return true;
}

}  // namespace

uint64_t crc64(const void* data, size_t length, uint64_t crc) noexcept {
  return reflectedCrc<uint64_t, 0xC96C5795D7870F42ull>(data, length, crc);
}

// ------------------------------------------------------------ the recorder

UndoRecorder::UndoRecorder(std::string_view dbDir) {
  for (int i = 0; i < 2; ++i) {
    Tracked& t = files_[static_cast<size_t>(i)];
    t.host = hostPath(typedPath(dbDir, i));
    struct stat st;
    t.existed = ::stat(t.host.c_str(), &st) == 0;
    t.oldLength = t.existed ? static_cast<uint64_t>(st.st_size) : 0;
  }
  dirHost_ = directoryOf(files_[0].host);
  recordHost_ = hostPath(std::string(dbDir) + std::string(kUndoRecordName), NameMatch::Exact);
  newHost_ = recordHost_ + ".new";
  pending_.assign(kMagic, sizeof kMagic);
  gRecorder = this;
  installed_ = true;
}

UndoRecorder::~UndoRecorder() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(newHost_.c_str());
  }
  release();
}

void UndoRecorder::release() noexcept {
  if (installed_ && gRecorder == this) gRecorder = nullptr;
  installed_ = false;
}

void UndoRecorder::beforeWrite(const RecordFile& fileHandle, int fd, uint64_t offset, const uint8_t* data,
                               size_t length) {
  const std::string& host = fileHandle.host();
  const size_t recordLength = fileHandle.recordLength();
  int file = sameFile(host, files_[0].host) ? 0 : sameFile(host, files_[1].host) ? 1 : -1;
  if (file < 0) return;
  Tracked& t = files_[static_cast<size_t>(file)];
  if (offset >= t.oldLength || length == 0) return;  // beyond the old end: its length undoes it
  if (t.unit == 0) {
    t.unit = std::clamp<size_t>(recordLength, 1, kMaxUnit);
    t.saved.assign(static_cast<size_t>((t.oldLength + t.unit - 1) / t.unit), false);
  }
  const uint64_t u = t.unit;
  const uint64_t end = offset + length;
  uint64_t first = offset / u;
  uint64_t last = std::min<uint64_t>((end + u - 1) / u, t.saved.size());  // one past
  while (first < last && t.saved[first]) ++first;
  while (last > first && t.saved[last - 1]) --last;
  if (first >= last) return;
  // What the units hold now is what they held before the import: no write
  // has changed them since the recorder started.
  const uint64_t from = first * u;
  const uint64_t to = std::min(last * u, t.oldLength);
  std::string old(to - from, '\0');
  size_t got = old.size();
  if (const uint8_t* known = fileHandle.knownBytes(from, old.size()))
    std::copy_n(known, old.size(), old.data());
  else
    got = preadAll(fd, reinterpret_cast<uint8_t*>(old.data()), old.size(), from, host);
  old.resize(got);
  for (uint64_t k = first; k < last; ++k) {
    if (t.saved[k]) continue;
    const uint64_t unitStart = k * u;
    const uint64_t unitEnd = std::min(unitStart + u, from + got);
    if (unitEnd <= unitStart) break;
    const uint64_t a = std::max(offset, unitStart);
    const uint64_t b = std::min(end, unitEnd);
    if (a < b && std::memcmp(old.data() + (a - from), data + (a - offset), b - a) == 0) continue;
    save(file, unitStart, reinterpret_cast<const uint8_t*>(old.data()) + (unitStart - from),
         unitEnd - unitStart);
    t.saved[k] = true;
  }
}

void UndoRecorder::save(int file, uint64_t offset, const uint8_t* bytes, size_t length) {
  uint8_t header[kUnitHeaderSize];
  header[0] = static_cast<uint8_t>(file);
  putUint64(header + 1, offset);
  putUint32(header + 9, static_cast<uint32_t>(length));
  pending_.append(reinterpret_cast<const char*>(header), sizeof header);
  pending_.append(reinterpret_cast<const char*>(bytes), length);
  if (pending_.size() >= kFlushAt) flush();
}

void UndoRecorder::flush() {
  if (fd_ < 0) {
    // A new file: what a crash left under the name goes first, so that no
    // other name of a file there (a hard link) has its bytes replaced.
    if (::unlink(newHost_.c_str()) != 0 && errno != ENOENT) throw Failure(Operation::Delete, newHost_, errno);
    const OpenedFile opened = openRegular(newHost_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (opened.fd < 0) failOpen(opened, Operation::Open, newHost_);
    fd_ = opened.fd;
  }
  writeAll(fd_, pending_.data(), pending_.size(), newHost_);
  crc_ = crc32(pending_.data(), pending_.size(), crc_);
  pending_.clear();
}

void UndoRecorder::finish() {
  std::array<FileState, 2> now;
  for (size_t i = 0; i < files_.size(); ++i) now[i] = stateOf(files_[i].host);
  // An import that wrote nothing, or wrote back what was there (refused
  // before its first change, or at the line limit already), is no import to
  // undo: the record of the one before it stays, still true of the files.
  // (Saved units already written out to the new record, over 256 KiB of
  // them, are an import that changed a great deal.)
  bool asFound = fd_ < 0;
  for (size_t i = 0; i < files_.size(); ++i)
    asFound = asFound && now[i].exists == files_[i].existed && now[i].length == files_[i].oldLength;
  if (asFound &&
      unitsHoldAgain(std::string_view(pending_).substr(kUndoMagicSize), {files_[0].host, files_[1].host})) {
    pending_.clear();
    release();
    return;
  }
  pending_ += static_cast<char>(kEndMark);
  for (size_t i = 0; i < files_.size(); ++i) {
    const Tracked& t = files_[i];
    uint8_t end[kFileEndSize];
    end[0] = t.existed ? 1 : 0;
    putUint64(end + 1, t.oldLength);
    putUint64(end + 9, now[i].length);
    putUint64(end + 17, now[i].crc);
    pending_.append(reinterpret_cast<const char*>(end), sizeof end);
  }
  flush();
  uint8_t crc[kUndoCrcSize];
  putUint32(crc, crc_);
  writeAll(fd_, crc, sizeof crc, newHost_);
  if (::fsync(fd_) != 0) throw Failure(Operation::Sync, newHost_, errno);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Failure(Operation::Close, newHost_, errno);
  if (::rename(newHost_.c_str(), recordHost_.c_str()) != 0) {
    int err = errno;
    ::unlink(newHost_.c_str());
    throw Failure(Operation::WriteRecord, recordHost_, err);
  }
  syncDirectory(dirHost_);
  release();
}

UndoRecorder* activeUndoRecorder() { return gRecorder; }

// ------------------------------------------------------------ the undo

namespace {

// Reads the record from its start, keeping the CRC-32 of what it has read.
class RecordReader {
 public:
  RecordReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // False when the file ends first.
  bool read(uint8_t* to, size_t n) {
    for (size_t done = 0; done < n;) {
      if (pos_ == end_) {
        end_ = preadAll(fd_, buffer_.data(), buffer_.size(), offset_, path_);
        offset_ += end_;
        pos_ = 0;
        if (end_ == 0) return false;
      }
      size_t take = std::min(n - done, end_ - pos_);
      std::memcpy(to + done, buffer_.data() + pos_, take);
      crc_ = crc32(buffer_.data() + pos_, take, crc_);
      pos_ += take;
      done += take;
    }
    return true;
  }
  bool atEnd() {
    uint8_t probe;
    return pos_ == end_ && preadAll(fd_, &probe, 1, offset_, path_) == 0;
  }
  uint32_t crc() const { return crc_; }

 private:
  int fd_;
  std::string path_;
  std::array<uint8_t, 64 * 1024> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t offset_ = 0;
  uint32_t crc_ = 0;
};

struct FileEnd {
  bool existed = false;
  uint64_t oldLength = 0;
  uint64_t newLength = 0;
  uint64_t newCrc = 0;
};

struct Unit {
  int file = 0;
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

// The next saved unit; nothing at the end mark. False when the record is not
// well formed.
bool nextUnit(RecordReader& r, std::optional<Unit>& unit) {
  uint8_t header[kUnitHeaderSize];
  if (!r.read(header, 1)) return false;
  if (header[0] == kEndMark) {
    unit.reset();
    return true;
  }
  if (header[0] > 1 || !r.read(header + 1, kUnitHeaderSize - 1)) return false;
  uint32_t length = getUint32(header + 9);
  if (length == 0 || length > kMaxUnit) return false;
  unit.emplace();
  unit->file = header[0];
  unit->offset = getUint64(header + 1);
  unit->bytes.resize(length);
  return r.read(unit->bytes.data(), length);
}

// Checks the whole record; the ends of both files, or nothing when it is
// not a whole record.
std::optional<std::array<FileEnd, 2>> readEnds(int fd, const std::string& path) {
  auto r = std::make_unique<RecordReader>(fd, path);
  uint8_t magic[kUndoMagicSize];
  if (!r->read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return std::nullopt;
  for (std::optional<Unit> unit;;) {
    if (!nextUnit(*r, unit)) return std::nullopt;
    if (!unit) break;
  }
  std::array<FileEnd, 2> ends;
  for (FileEnd& e : ends) {
    uint8_t bytes[kFileEndSize];
    if (!r->read(bytes, sizeof bytes)) return std::nullopt;
    e = {bytes[0] == 1, getUint64(bytes + 1), getUint64(bytes + 9), getUint64(bytes + 17)};
  }
  uint32_t computed = r->crc();
  uint8_t crc[kUndoCrcSize];
  if (!r->read(crc, sizeof crc) || getUint32(crc) != computed || !r->atEnd()) return std::nullopt;
  return ends;
}

}  // namespace

UndoOutcome undoLastImport(std::string_view dbDir) {
  UndoOutcome outcome;
  const std::string recordHost =
      hostPath(std::string(dbDir) + std::string(kUndoRecordName), NameMatch::Exact);
  const OpenedFile opened = openRegular(recordHost.c_str(), O_RDONLY | O_NOFOLLOW);
  const int fd = opened.fd;
  if (fd < 0) {
    if (opened.error == ENOENT) return outcome;
    failOpen(opened, Operation::Open, recordHost);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  std::optional<std::array<FileEnd, 2>> ends = readEnds(fd, recordHost);
  if (!ends) return outcome;
  std::array<std::string, 2> hosts;
  for (int i = 0; i < 2; ++i) {
    hosts[static_cast<size_t>(i)] = hostPath(typedPath(dbDir, i));
    const FileEnd& e = (*ends)[static_cast<size_t>(i)];
    FileState now = stateOf(hosts[static_cast<size_t>(i)]);
    if (now.length != e.newLength || now.crc != e.newCrc) {
      outcome.kind = UndoOutcome::Kind::FileChanged;
      outcome.file = std::string(kFileNames[static_cast<size_t>(i)]);
      return outcome;
    }
  }

  // The undo's writes are all or nothing: the journal holds them back until
  // the undo is complete (journal.h).
  // The files outlive the journal, which rolls them back when it is left
  // uncommitted.
  std::array<std::unique_ptr<RecordFile>, 2> files;
  Transaction journal(dbDir, Transaction::Scope::Undo, 0, 0);
  for (int i = 0; i < 2; ++i) {
    files[static_cast<size_t>(i)] = std::make_unique<RecordFile>(typedPath(dbDir, i), 1);
    journal.cover(*files[static_cast<size_t>(i)]);
  }
  RecordReader r(fd, recordHost);
  uint8_t magic[kUndoMagicSize];
  r.read(magic, sizeof magic);
  std::vector<Unit> batch;
  size_t batchBytes = 0;
  auto writeBatch = [&] {
    for (const Unit& u : batch)
      files[static_cast<size_t>(u.file)]->writeRecords(static_cast<int64_t>(u.offset) + 1, u.bytes);
    outcome.unitsRestored += batch.size();
    batch.clear();
    batchBytes = 0;
  };
  for (std::optional<Unit> unit;;) {
    if (!nextUnit(r, unit)) throw Failure(Operation::ReadRecord, recordHost, EIO, "the undo record changed");
    if (!unit) break;
    batchBytes += unit->bytes.size();
    batch.push_back(std::move(*unit));
    if (batchBytes >= kTransfer) writeBatch();
  }
  writeBatch();
  for (int i = 0; i < 2; ++i)
    files[static_cast<size_t>(i)]->truncate((*ends)[static_cast<size_t>(i)].oldLength);
  journal.checkpoint(0);
  journal.commit();
  for (int i = 0; i < 2; ++i) {
    files[static_cast<size_t>(i)]->close();
    if (!(*ends)[static_cast<size_t>(i)].existed) ::unlink(hosts[static_cast<size_t>(i)].c_str());
  }
  if (::unlink(recordHost.c_str()) != 0) throw Failure(Operation::Delete, recordHost, errno);
  syncDirectory(directoryOf(recordHost));
  outcome.kind = UndoOutcome::Kind::Undone;
  return outcome;
}

}  // namespace paf
