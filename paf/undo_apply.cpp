#include <fcntl.h>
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
#include "paf/undo.h"
#include "paf/undo_detail.h"
#include "paf/undo_layout.h"

namespace paf {

namespace ul = undo;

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

// Reads the magic and, in the second layout, the header; the layout (1 or
// 2), or 0 when the file is no undo record.
int readStart(RecordReader& r) {
  uint8_t head[ul::kHeaderSize];
  if (!r.read(head, ul::kMagicSize)) return 0;
  const std::string_view magic(reinterpret_cast<const char*>(head), ul::kMagicSize);
  if (magic == ul::kFirstMagic) return 1;
  if (magic != ul::kMagic || !r.read(head + ul::kMagicSize, ul::kHeaderSize - ul::kMagicSize)) return 0;
  return getUint32(head + ul::kHeaderCrcOffset) == crc32(head, ul::kHeaderCrcOffset) ? 2 : 0;
}

// Reads the units of a record in order, checking each chunk's end.
class UnitReader {
 public:
  UnitReader(RecordReader& r, int layout) : r_(r), layout_(layout) {}
  // The next saved unit; nothing at the end mark. False when the record is
  // not well formed.
  bool next(std::optional<Unit>& unit) {
    uint8_t header[ul::kUnitHeaderSize];
    for (;;) {
      if (!r_.read(header, 1)) return false;
      if (header[0] == ul::kEndMark) {
        unit.reset();
        return !open_;
      }
      if (layout_ < 2 || header[0] != ul::kChunkMark) break;
      uint8_t crc[4];
      if (!r_.read(crc, sizeof crc) || getUint32(crc) != chunkCrc_) return false;
      chunkCrc_ = 0;
      open_ = false;
    }
    if (header[0] > 1 || !r_.read(header + 1, ul::kUnitHeaderSize - 1)) return false;
    uint32_t length = getUint32(header + ul::kUnitLengthOffset);
    if (length == 0 || length > ul::kMaxUnit) return false;
    unit.emplace();
    unit->file = header[0];
    unit->offset = getUint64(header + ul::kUnitOffsetOffset);
    unit->bytes.resize(length);
    if (!r_.read(unit->bytes.data(), length)) return false;
    if (layout_ >= 2) {
      chunkCrc_ = crc32(header, sizeof header, chunkCrc_);
      chunkCrc_ = crc32(unit->bytes.data(), length, chunkCrc_);
      open_ = true;
    }
    return true;
  }

 private:
  RecordReader& r_;
  int layout_;
  uint32_t chunkCrc_ = 0;
  bool open_ = false;  // units since the last chunk end
};

// Checks the whole record; the ends of both files, or nothing when it is
// not a whole record.
std::optional<std::array<FileEnd, 2>> readEnds(int fd, const std::string& path) {
  auto r = std::make_unique<RecordReader>(fd, path);
  const int layout = readStart(*r);
  if (layout == 0) return std::nullopt;
  UnitReader units(*r, layout);
  for (std::optional<Unit> unit;;) {
    if (!units.next(unit)) return std::nullopt;
    if (!unit) break;
  }
  std::array<FileEnd, 2> ends;
  for (FileEnd& e : ends) {
    uint8_t bytes[ul::kFileEndSize];
    if (!r->read(bytes, sizeof bytes)) return std::nullopt;
    e = {bytes[ul::kFileEndExistedOffset] == 1, getUint64(bytes + ul::kFileEndOldLengthOffset),
         getUint64(bytes + ul::kFileEndNewLengthOffset), getUint64(bytes + ul::kFileEndNewCrcOffset)};
  }
  uint32_t computed = r->crc();
  uint8_t crc[ul::kCrcSize];
  if (!r->read(crc, sizeof crc) || getUint32(crc) != computed || !r->atEnd()) return std::nullopt;
  return ends;
}

// Whether both files are as they were before the import of the record:
// each of its old length (or gone, when it did not exist) and holding again
// every unit the record saved.
bool filesAsBefore(int fd, const std::string& recordHost, const std::array<FileEnd, 2>& ends,
                   const std::array<std::string, 2>& hosts) {
  for (size_t i = 0; i < 2; ++i) {
    const FileState now = stateOf(hosts[i]);
    const bool asBefore =
        ends[i].existed ? now.exists && now.length == ends[i].oldLength : !now.exists || now.length == 0;
    if (!asBefore) return false;
  }
  RecordReader r(fd, recordHost);
  UnitReader units(r, readStart(r));
  std::vector<uint8_t> held;
  for (std::optional<Unit> unit;;) {
    if (!units.next(unit)) return false;
    if (!unit) return true;
    const std::string& host = hosts[static_cast<size_t>(unit->file)];
    const OpenedFile opened = openRegular(host.c_str(), O_RDONLY);
    if (opened.fd < 0) return false;
    held.resize(unit->bytes.size());
    size_t got = 0;
    try {
      got = preadAll(opened.fd, held.data(), held.size(), unit->offset, host);
    } catch (...) {
      ::close(opened.fd);
      throw;
    }
    ::close(opened.fd);
    if (got != held.size() || held != unit->bytes) return false;
  }
}

std::array<std::string, 2> fileHosts(std::string_view dbDir) {
  return {hostPath(typedPath(dbDir, 0)), hostPath(typedPath(dbDir, 1))};
}

// An undo that began and was not marked done: it ended (the process died
// after the undo's journal was removed) or never took place (its journal
// was rolled back). The files tell which.
void settleUndoInProgress(std::string_view dbDir) {
  const std::optional<uint32_t> number = undoInProgress(dbDir);
  if (!number) return;
  const std::string host = undoRecordPath(dbDir, *number);
  const OpenedFile opened = openRegular(host.c_str(), O_RDONLY | O_NOFOLLOW);
  if (opened.fd < 0) {
    if (opened.error == ENOENT) return markUndone(dbDir, *number);
    failOpen(opened, Operation::Open, host);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{opened.fd};
  const std::optional<std::array<FileEnd, 2>> ends = readEnds(opened.fd, host);
  const std::array<std::string, 2> hosts = fileHosts(dbDir);
  if (ends && filesAsBefore(opened.fd, host, *ends, hosts)) return markUndone(dbDir, *number);
  forgetUndoInProgress(dbDir);
}

}  // namespace

namespace {

// The file whose bytes are not as the record says the import left them;
// nothing when both are.
std::optional<int> changedFile(const std::array<FileEnd, 2>& ends, const std::array<std::string, 2>& hosts) {
  for (int i = 0; i < 2; ++i) {
    const FileEnd& e = ends[static_cast<size_t>(i)];
    FileState now = stateOf(hosts[static_cast<size_t>(i)]);
    if (now.length != e.newLength || now.crc != e.newCrc) return i;
  }
  return std::nullopt;
}

// Writes every saved unit of the record back to its file, in transfers of
// about kUndoTransfer bytes; returns how many.
size_t writeUnitsBack(int fd, const std::string& recordHost,
                      std::array<std::unique_ptr<RecordFile>, 2>& files) {
  RecordReader r(fd, recordHost);
  UnitReader units(r, readStart(r));
  std::vector<Unit> batch;
  size_t batchBytes = 0, restored = 0;
  auto writeBatch = [&] {
    for (const Unit& u : batch)
      files[static_cast<size_t>(u.file)]->writeRecords(static_cast<int64_t>(u.offset) + 1, u.bytes);
    restored += batch.size();
    batch.clear();
    batchBytes = 0;
  };
  for (std::optional<Unit> unit;;) {
    if (!units.next(unit)) throw Failure(Operation::ReadRecord, recordHost, EIO, "the undo record changed");
    if (!unit) break;
    batchBytes += unit->bytes.size();
    batch.push_back(std::move(*unit));
    if (batchBytes >= kUndoTransfer) writeBatch();
  }
  writeBatch();
  return restored;
}

}  // namespace

UndoOutcome undoLastImport(std::string_view dbDir) {
  UndoOutcome outcome;
  settleUndoInProgress(dbDir);
  const std::optional<UndoRecordFile> newest = newestUndoRecord(dbDir);
  if (!newest) return outcome;
  const std::string& recordHost = newest->host;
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
  const std::array<std::string, 2> hosts = fileHosts(dbDir);
  if (std::optional<int> changed = changedFile(*ends, hosts)) {
    outcome.kind = UndoOutcome::Kind::FileChanged;
    outcome.file = std::string(kUndoFileNames[static_cast<size_t>(*changed)]);
    return outcome;
  }
  outcome.number = newest->number;
  // Named on the disk before the undo's first write, so that an undo that
  // ends part way is known for what it was.
  beginUndoOf(dbDir, newest->number);

  // The undo's writes are all or nothing: the journal holds them back until
  // the undo is complete (journal.h). The files outlive the journal, which
  // rolls them back when it is left uncommitted.
  std::array<std::unique_ptr<RecordFile>, 2> files;
  TransactionOptions options;
  // The import is marked undone and its record goes once the files are as
  // before the import, and before the journal does: after any crash, either
  // the undo is rolled back with its record kept, or it is finished and the
  // history says so.
  bool committing = false;
  options.beforeRemoving = [&] {
    if (committing) markUndone(dbDir, newest->number);
  };
  Transaction journal(dbDir, Transaction::Scope::Undo, 0, 0, options);
  for (int i = 0; i < 2; ++i) {
    files[static_cast<size_t>(i)] = std::make_unique<RecordFile>(typedPath(dbDir, i), 1);
    journal.cover(*files[static_cast<size_t>(i)]);
  }
  outcome.unitsRestored = writeUnitsBack(fd, recordHost, files);
  for (int i = 0; i < 2; ++i)
    files[static_cast<size_t>(i)]->truncate((*ends)[static_cast<size_t>(i)].oldLength);
  journal.checkpoint(0);
  committing = true;
  journal.commit();
  for (int i = 0; i < 2; ++i) {
    files[static_cast<size_t>(i)]->close();
    if (!(*ends)[static_cast<size_t>(i)].existed) removeName(hosts[static_cast<size_t>(i)]);
  }
  outcome.kind = UndoOutcome::Kind::Undone;
  return outcome;
}

}  // namespace paf
