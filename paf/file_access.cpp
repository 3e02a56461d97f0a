#include "paf/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "paf/code_page.h"
#include "paf/file_access_detail.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/undo.h"
#include "paf/write_overlay.h"

namespace paf {

// ---------------------------------------------------------------- test hooks

static IoHooks* gHooks = nullptr;

IoHooks* ioHooks() { return gHooks; }

ScopedIoHooks::ScopedIoHooks(IoHooks& hooks) : previous_(gHooks) { gHooks = &hooks; }
ScopedIoHooks::~ScopedIoHooks() { gHooks = previous_; }

void reportFileOp(FileOp::Kind kind, const std::string& path, uint64_t offset,
                  std::span<const uint8_t> bytes) {
  if (!gHooks || !gHooks->fileOp) return;
  gHooks->fileOp(FileOp{kind, path, offset, std::vector<uint8_t>(bytes.begin(), bytes.end()), {}});
}

void reportRename(const std::string& from, const std::string& to) {
  if (!gHooks || !gHooks->fileOp) return;
  gHooks->fileOp(FileOp{FileOp::Kind::Rename, from, 0, {}, to});
}

static std::string lowerBaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return name;
}

void countRead(const std::string& path) {
  if (!gHooks) return;
  ++gHooks->readCount;
  if (gHooks->readCount == gHooks->failReadAt)
    throw Failure(Operation::ReadRecord, path, EIO, "injected read failure");
}

void countWrite(const std::string& path, const std::string& host, int64_t record, size_t length) {
  if (!gHooks) return;
  ++gHooks->writeCount;
  if (gHooks->beforeWrite) gHooks->beforeWrite(gHooks->writeCount);
  if (gHooks->writeCount == gHooks->failWriteAt)
    throw Failure(Operation::WriteRecord, path, EIO, "injected write failure");
  gHooks->writes.push_back({lowerBaseName(host), record, length});
}

void keepTransfer(const std::string& host, off_t offset, size_t length, bool write) {
  if (gHooks && gHooks->keepTransfers)
    gHooks->transfers.push_back({lowerBaseName(host), static_cast<uint64_t>(offset), length, write});
}

// --------------------------------------------------------------------- paths

static bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

static bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The entry of `dir` whose name equals `name` without regard to case; the
// first in byte order when several do.
static std::string findIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (equalsIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

enum class Existence { Yes, No, Unknown };

// `knownMissing`: the caller has just seen that `path` does not exist.
// `state` tells whether the path returned exists, where that is known.
static std::string resolveCase(const std::string& path, bool knownMissing, Existence& state) {
  state = Existence::Unknown;
  if (path.empty()) return path;
  if (!knownMissing && exists(path)) {
    state = Existence::Yes;
    return path;
  }
  std::string resolved;
  size_t start = 0;
  size_t lastSlash = path.find_last_of('/');
  if (lastSlash != std::string::npos && lastSlash > 0 && lastSlash + 1 < path.size() &&
      exists(path.substr(0, lastSlash + 1))) {
    // The directory exists as typed, and so does every directory above it:
    // only the last name needs matching.
    resolved = path.substr(0, lastSlash + 1);
    start = lastSlash + 1;
  } else if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  bool asTyped = true;  // resolved is path up to start
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::string candidate = resolved + part;
    // The whole path as typed is known not to exist.
    bool wholePathAsTyped = asTyped && slash == std::string::npos;
    if (!part.empty() && part != "." && part != ".." && (wholePathAsTyped || !exists(candidate))) {
      std::string dir = resolved.empty() ? "." : resolved;
      std::string match = findIgnoringCase(dir, part);
      // Nothing to match: the rest as typed, under the directories found so
      // far, so that a new file goes into the directory that does exist.
      if (match.empty()) {
        state = Existence::No;
        return resolved + path.substr(start);
      }
      candidate = resolved + match;
      asTyped = false;
    }
    if (slash == std::string::npos) return candidate;
    resolved = candidate + "/";
    start = slash + 1;
  }
  return resolved;
}

// The typed form in this system's terms: no drive, slashes for backslashes.
static std::string converted(std::string_view typed) {
  std::string p(typed);
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p.erase(0, 2);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.find_first_of("*?\"<>|") != std::string::npos)
    throw Failure(Operation::Open, std::string(typed), EINVAL, "the name is not valid");
  return p;
}

// The same few paths are opened again and again (once per individual in an
// import to all): how their case was resolved is remembered.
static std::map<std::string, std::string>& resolutions() {
  static std::map<std::string, std::string> remembered;
  return remembered;
}

std::string hostPath(std::string_view typed, NameMatch match) {
  std::string p = converted(typed);
  if (match == NameMatch::Exact) {
    // Only the directories are matched without regard to case.
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return p;
    return hostPath(p.substr(0, slash + 1)) + p.substr(slash + 1);
  }
  auto& cache = resolutions();
  auto it = cache.find(p);
  if (it != cache.end() && exists(it->second)) return it->second;
  Existence state;
  std::string host = resolveCase(p, it != cache.end() && it->second == p, state);
  if (state == Existence::Yes || (state == Existence::Unknown && exists(host))) {
    if (cache.size() > 64) cache.clear();
    cache[p] = host;
  }
  return host;
}

size_t readAt(int fd, std::span<uint8_t> out, uint64_t offset, Operation op, const std::string& path) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(op, path, errno);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void writeAt(int fd, std::span<const uint8_t> bytes, uint64_t offset, Operation op, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Failure(op, path, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
}

std::optional<std::string> typedFormOf(std::string_view systemPath) {
  if (systemPath.find_first_of("\\*?\"<>|") != std::string_view::npos) return std::nullopt;
  std::string typed(systemPath);
  if (typed.size() >= 2 && std::isalpha(static_cast<unsigned char>(typed[0])) && typed[1] == ':')
    typed.insert(0, "./");
  return typed;
}

int64_t roundRecordNumber(double n) { return static_cast<int64_t>(std::nearbyint(n)); }

OpenedFile openRegular(const char* host, int flags, mode_t mode) noexcept {
  OpenedFile opened;
  int fd = ::open(host, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    opened.error = errno;
    return opened;
  }
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
    // Made by this open, where nothing of the name stood: a regular file of
    // 0 bytes.
    opened.fd = fd;
    return opened;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    opened.error = errno;
    ::close(fd);
    return opened;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    opened.notRegular = true;
    opened.error = S_ISDIR(st.st_mode) ? EISDIR : 0;
    return opened;
  }
  // O_NONBLOCK stays set: it changes nothing for a regular file.
  opened.fd = fd;
  opened.size = static_cast<uint64_t>(st.st_size);
  return opened;
}

void failOpen(const OpenedFile& opened, Operation op, const std::string& path) {
  if (opened.notRegular && opened.error == 0) throw Failure(op, path, 0, "not a regular file");
  throw Failure(op, path, opened.error);
}

// Opens a path as typed. A remembered resolution is tried first without
// looking at the disk; only when its file has gone is the path resolved
// afresh. `host` receives the path opened.
//
// The remembered resolution of a relative path was found under the current
// directory of its time: it opens only a file that is there, and so one
// whose name matches the typed one wherever the current directory is now. A
// file is created only under a resolution made afresh.
OpenedFile openTyped(std::string_view typed, int flags, std::string& host) {
  auto& cache = resolutions();
  auto it = cache.find(converted(typed));
  if (it != cache.end()) {
    OpenedFile opened = openRegular(it->second.c_str(), flags & ~O_CREAT);
    if (opened.fd >= 0 || opened.error != ENOENT) {
      host = it->second;
      return opened;
    }
  }
  host = hostPath(typed);
  return openRegular(host.c_str(), flags);
}

// --------------------------------------------------------------- LineWriter

LineWriter::LineWriter(std::string_view path, const FileObservers* observers)
    : path_(path), host_(hostPath(path, NameMatch::Exact)) {
  if (observers && observers->overlay)
    throw Failure(Operation::Open, path_, EROFS, "a dry run writes no file");
  // A new file in the usual case (the last cycle deleted the old one).
  // O_EXCL opens nothing that exists, a symbolic link included.
  OpenedFile opened = openRegular(host_.c_str(), O_WRONLY | O_CREAT | O_EXCL);
  if (opened.fd < 0 && opened.error == EEXIST) {
    // Something of that name is there. Only a regular file is replaced; it
    // is never opened, so no other name of it can be changed.
    struct stat st;
    if (::lstat(host_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw Failure(Operation::Open, path_, 0, "not a regular file");
    std::string name = host_ + "XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw Failure(Operation::Open, path_, errno);
    replacement_ = name;
    fd_ = fd;
    return;
  }
  if (opened.fd < 0) failOpen(opened, Operation::Open, path_);
  fd_ = opened.fd;
}

LineWriter::~LineWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!replacement_.empty()) ::unlink(replacement_.c_str());
}

void LineWriter::write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Failure(Operation::WriteRecord, path_, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
}

void LineWriter::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  std::string replacement = std::move(replacement_);
  replacement_.clear();
  int err = ::close(fd) == 0 ? 0 : errno;
  if (err == 0 && !replacement.empty() && ::rename(replacement.c_str(), host_.c_str()) != 0) err = errno;
  if (err == 0) return;
  if (!replacement.empty()) ::unlink(replacement.c_str());
  throw Failure(Operation::Close, path_, err);
}

void deleteFile(std::string_view path, NameMatch match, const FileObservers* observers) {
  if (observers && observers->overlay)
    throw Failure(Operation::Delete, std::string(path), EROFS, "a dry run removes no file");
  if (::unlink(hostPath(path, match).c_str()) != 0)
    throw Failure(Operation::Delete, std::string(path), errno);
}

bool presenceTest(std::string_view path) {
  std::string host = hostPath(path);
  OpenedFile opened = openRegular(host.c_str(), O_RDONLY);
  if (opened.fd < 0) {
    if (opened.error == ENOENT) {
      std::string dir = host.substr(0, host.find_last_of('/') + 1);
      struct stat st;
      if (dir.empty() || (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return false;
    }
    failOpen(opened, Operation::Open, std::string(path));
  }
  ::close(opened.fd);
  return opened.size > 0;
}

// ---------------------------------------------------------------- FileTable

FileTable::Slot& FileTable::slot(int number) {
  if (number < 1 || number > 4) throw Failure(Operation::Open, {}, EBADF, "no such file number");
  return slots_[number - 1];
}
const FileTable::Slot& FileTable::slot(int number) const {
  return const_cast<FileTable*>(this)->slot(number);
}

RecordFile& FileTable::openRecords(int number, std::string_view path, size_t recordLength,
                                   RecordFile::Access access) {
  close({number});
  auto& s = slot(number);
  s.records = std::make_unique<RecordFile>(path, recordLength, access);
  return *s.records;
}

LineReader& FileTable::openLineInput(int number, std::string_view path, NameMatch match,
                                     TextReading reading) {
  close({number});
  auto& s = slot(number);
  s.lines = std::make_unique<LineReader>(path, match, reading);
  return *s.lines;
}

LineWriter& FileTable::openLineOutput(int number, std::string_view path) {
  close({number});
  auto& s = slot(number);
  s.output = std::make_unique<LineWriter>(path);
  return *s.output;
}

RecordFile& FileTable::records(int number) {
  auto& s = slot(number);
  if (!s.records)
    throw Failure(Operation::ReadRecord, {}, EBADF, "file " + std::to_string(number) + " is not open");
  return *s.records;
}

LineReader& FileTable::lineInput(int number) {
  auto& s = slot(number);
  if (!s.lines)
    throw Failure(Operation::ReadLine, {}, EBADF, "file " + std::to_string(number) + " is not open");
  return *s.lines;
}

LineWriter& FileTable::lineOutput(int number) {
  auto& s = slot(number);
  if (!s.output)
    throw Failure(Operation::WriteRecord, {}, EBADF, "file " + std::to_string(number) + " is not open");
  return *s.output;
}

bool FileTable::isOpen(int number) const { return slot(number).open(); }

void FileTable::close(std::initializer_list<int> numbers) {
  for (int number : numbers) {
    auto& s = slot(number);
    // Drop the handle even when its close fails, then report the failure.
    auto records = std::move(s.records);
    auto lines = std::move(s.lines);
    auto output = std::move(s.output);
    if (records) records->close();
    if (lines) lines->close();
    if (output) output->close();
  }
}

void FileTable::closeAll() { close({1, 2, 3, 4}); }

void FileTable::dropAll() noexcept {
  for (auto& s : slots_) s = Slot{};
}

}  // namespace paf
