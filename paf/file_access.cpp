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

static void countRead(const std::string& path) {
  if (!gHooks) return;
  ++gHooks->readCount;
  if (gHooks->readCount == gHooks->failReadAt)
    throw Failure(Operation::ReadRecord, path, EIO, "injected read failure");
}

static void countWrite(const std::string& path, const std::string& host, int64_t record, size_t length) {
  if (!gHooks) return;
  ++gHooks->writeCount;
  if (gHooks->beforeWrite) gHooks->beforeWrite(gHooks->writeCount);
  if (gHooks->writeCount == gHooks->failWriteAt)
    throw Failure(Operation::WriteRecord, path, EIO, "injected write failure");
  gHooks->writes.push_back({lowerBaseName(host), record, length});
}

static void keepTransfer(const std::string& host, off_t offset, size_t length, bool write) {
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
static OpenedFile openTyped(std::string_view typed, int flags, std::string& host) {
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

// --------------------------------------------------------------- RecordFile

RecordFile::RecordFile(std::string_view path, size_t recordLength, Access access,
                       const FileObservers* observers)
    : path_(path), recordLength_(recordLength), observers_(observers) {
  WriteOverlay* overlay = access == Access::ReadWrite && observers ? observers->overlay : nullptr;
  OpenedFile opened;
  if (access == Access::ReadWrite && !overlay) {
    opened = openTyped(path, O_RDWR | O_CREAT | O_NOFOLLOW, host_);
  } else {
    opened = openTyped(path, access == Access::ReadWrite ? O_RDONLY | O_NOFOLLOW : O_RDONLY, host_);
    if (opened.fd < 0 && opened.error == ENOENT) {
      // Read as an empty file; nothing is created. The directory must exist.
      std::string dir = host_.substr(0, host_.find_last_of('/') + 1);
      struct stat st;
      if (dir.empty() || (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        absent_ = true;
        if (overlay) kept_ = &overlay->file(host_, 0);
        return;
      }
    }
  }
  if (opened.fd < 0 && opened.error == ELOOP && access == Access::ReadWrite) {
    // A file to write that is a symbolic link is refused before anything is
    // written: the journal and its recovery know each file by its name in
    // the database directory.
    struct stat st, target;
    if (::lstat(host_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      throw Failure(Operation::Open, path_, 0,
                    ::stat(host_.c_str(), &target) == 0 && !S_ISREG(target.st_mode) ? "not a regular file"
                                                                                    : "a symbolic link");
  }
  if (opened.fd < 0) failOpen(opened, Operation::Open, path_);
  fd_ = opened.fd;
  knownLength_ = opened.size;
  lengthKnown_ = true;
  if (overlay) kept_ = &overlay->file(host_, knownLength_);
}

RecordFile::~RecordFile() {
  if (transaction_) transaction_->release(*this);
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::transferIn(int64_t first, std::span<uint8_t> out) {
  if (first <= 0) throw Failure(Operation::ReadRecord, path_, EINVAL, "record number below 1");
  countRead(path_);
  std::fill(out.begin(), out.end(), uint8_t{0});
  off_t offset = static_cast<off_t>(first - 1) * static_cast<off_t>(recordLength_);
  if (whole_) {
    auto at = static_cast<uint64_t>(offset);
    if (at < whole_->size())
      std::copy_n(whole_->begin() + static_cast<std::ptrdiff_t>(at),
                  std::min<uint64_t>(out.size(), whole_->size() - at), out.begin());
    return;
  }
  if (absent_) {
    if (kept_) kept_->read(static_cast<uint64_t>(offset), out);
    return;
  }
  if (fd_ < 0) throw Failure(Operation::ReadRecord, path_, EBADF);
  if (const uint8_t* known = knownBytes(static_cast<uint64_t>(offset), out.size())) {
    std::copy_n(known, out.size(), out.begin());
    return;
  }
  keepTransfer(host_, offset, out.size(), false);
  readAt(fd_, out, static_cast<uint64_t>(offset), Operation::ReadRecord, path_);  // beyond the end: zero
  if (kept_) kept_->read(static_cast<uint64_t>(offset), out);
  if (transaction_) transaction_->overlay(*this, static_cast<uint64_t>(offset), out);
  if (!recent_.empty()) remember(static_cast<uint64_t>(offset), out);
}

void RecordFile::transferOut(int64_t first, std::span<const uint8_t> data) {
  if (first <= 0) throw Failure(Operation::WriteRecord, path_, EINVAL, "record number below 1");
  countWrite(path_, host_, first, recordLength_);
  off_t offset = static_cast<off_t>(first - 1) * static_cast<off_t>(recordLength_);
  if (kept_) {
    kept_->write(static_cast<uint64_t>(offset), data, fd_, path_);
    return;
  }
  if (fd_ < 0) throw Failure(Operation::WriteRecord, path_, EBADF, "the file is open for reading only");
  const uint8_t* now = knownBytes(static_cast<uint64_t>(offset), data.size());
  if (skipUnchangedWrites_ && now && std::equal(data.begin(), data.end(), now))
    return;  // nothing would change
  // The write as asked for, whether it reaches the file now or when the
  // transaction's group of individuals ends.
  keepTransfer(host_, offset, data.size(), true);
  if (UndoRecorder* undo = observers_ ? observers_->undo : nullptr)
    undo->beforeWrite(*this, fd_, static_cast<uint64_t>(offset), data.data(), data.size());
  // Under a transaction, the bytes it holds back until its group of
  // individuals ends are not written now.
  const size_t from = transaction_ ? transaction_->stage(*this, static_cast<uint64_t>(offset), data) : 0;
  // Only this handle writes the file: a length known before is known after.
  const bool lengthWasKnown = lengthKnown_;
  if (from < data.size()) lengthKnown_ = false;
  if (from < data.size()) {
    writeAt(fd_, data.subspan(from), static_cast<uint64_t>(offset) + from, Operation::WriteRecord, path_);
    if (lengthWasKnown) {
      knownLength_ = std::max(knownLength_, static_cast<uint64_t>(offset) + data.size());
      lengthKnown_ = true;
    }
    reportFileOp(FileOp::Kind::Write, host_, static_cast<uint64_t>(offset) + from, data.subspan(from));
  }
  if (!recent_.empty()) remember(static_cast<uint64_t>(offset), data);
}

void RecordFile::loadWhole() {
  std::vector<uint8_t> bytes(static_cast<size_t>(length()));
  if (!bytes.empty()) transferIn(1, bytes);  // records beyond the end read as zero bytes
  whole_ = std::move(bytes);
}

void RecordFile::keepRecentRecords(bool skipUnchangedWrites) {
  skipUnchangedWrites_ = skipUnchangedWrites;
  if (recent_.empty()) recent_.resize(kRecentTransfers);
}

const uint8_t* RecordFile::knownBytes(uint64_t offset, size_t n) const {
  for (const Recent& r : recent_)
    if (!r.bytes.empty() && offset >= r.offset && offset + n <= r.offset + r.bytes.size())
      return r.bytes.data() + (offset - r.offset);
  return nullptr;
}

void RecordFile::remember(uint64_t offset, std::span<const uint8_t> bytes) {
  // What overlaps the new bytes is no longer what the file holds.
  for (Recent& r : recent_)
    if (!r.bytes.empty() && offset < r.offset + r.bytes.size() && r.offset < offset + bytes.size())
      r.bytes.clear();
  Recent& slot = recent_[nextRecent_];
  nextRecent_ = (nextRecent_ + 1) % recent_.size();
  slot.offset = offset;
  slot.bytes.assign(bytes.begin(), bytes.end());
}

void RecordFile::read(int64_t record, std::span<uint8_t> out) { transferIn(record, out); }

void RecordFile::write(int64_t record, std::span<const uint8_t> data) { transferOut(record, data); }

void RecordFile::readRecords(int64_t first, size_t count, std::span<uint8_t> out) {
  (void)count;
  transferIn(first, out);
}

void RecordFile::writeRecords(int64_t first, std::span<const uint8_t> data) { transferOut(first, data); }

void RecordFile::truncate(uint64_t newLength) {
  if (kept_) throw Failure(Operation::WriteRecord, path_, EROFS, "a dry run shortens no file");
  if (fd_ < 0) throw Failure(Operation::WriteRecord, path_, EBADF, "the file is open for reading only");
  if (length() <= newLength) return;
  countWrite(path_, host_, static_cast<int64_t>(newLength / recordLength_) + 1, recordLength_);
  recent_.assign(recent_.size(), Recent{});
  // Under a transaction, held back until its group of individuals ends.
  if (transaction_) return transaction_->truncate(*this, newLength);
  lengthKnown_ = false;
  if (::ftruncate(fd_, static_cast<off_t>(newLength)) != 0)
    throw Failure(Operation::WriteRecord, path_, errno);
  reportFileOp(FileOp::Kind::Truncate, host_, newLength);
}

uint64_t RecordFile::length() {
  if (kept_) return kept_->length();
  if (transaction_) return transaction_->lengthOf(*this);
  if (absent_) return 0;
  if (lengthKnown_) return knownLength_;
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw Failure(Operation::FileLength, path_, fd_ < 0 ? EBADF : errno);
  knownLength_ = static_cast<uint64_t>(st.st_size);
  lengthKnown_ = true;
  return knownLength_;
}

void RecordFile::sync() {
  if (fd_ < 0 || kept_) return;
  if (::fsync(fd_) != 0) throw Failure(Operation::Sync, path_, errno);
  reportFileOp(FileOp::Kind::Sync, host_);
}

void RecordFile::close() {
  absent_ = false;
  whole_.reset();
  kept_ = nullptr;
  recent_.clear();
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Failure(Operation::Close, path_, errno);
}

// --------------------------------------------------------------- LineReader

// The fuzz targets are built with a small window, so that its ends fall
// inside their inputs.
#ifdef TEXTLOOM_LINE_WINDOW
static constexpr size_t kLineBufferSize = TEXTLOOM_LINE_WINDOW;
#else
static constexpr size_t kLineBufferSize = 64 * 1024;
#endif
// A text longer than the window is read on to its end in pieces of this size.
static constexpr size_t kScanPiece = std::min<size_t>(kLineBufferSize, 16 * 1024);
static constexpr uint8_t kCtrlZ = 0x1A;
static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
static constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
static constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
static constexpr size_t kFirstBytes = 16;
// A UTF-16 text is decoded whole; a larger one is refused.
static constexpr size_t kMostUtf16Text = 64 << 20;

namespace {

// A file as it stands: which file, and its length and times.
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0, changed = 0;  // nanoseconds
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st) {
  auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// The kind of a text, found over its bytes fed in order. The UTF-8 test
// looks at the text without its NULs; a character may be split between two
// feeds.
class TextScan {
 public:
  void feed(const uint8_t* data, size_t n) {
    if (ended_) return;
    if (const void* z = std::memchr(data, kCtrlZ, n)) {
      n = static_cast<size_t>(static_cast<const uint8_t*>(z) - data);
      ended_ = true;  // nothing after a Ctrl-Z is text
    }
    carriageReturn_ = carriageReturn_ || std::memchr(data, '\r', n);
    lineFeed_ = lineFeed_ || std::memchr(data, '\n', n);
    uint64_t above127 = 0;
    for (size_t i = 0; i < n; ++i) above127 += data[i] >> 7;
    above127_ += above127;
    const bool nul = std::memchr(data, 0, n);
    for (size_t i = 0; i < n && start_.size() < kByteOrderMark.size(); ++i)
      if (data[i] != 0) start_ += static_cast<char>(data[i]);
    if (above127 == 0 && unfinished_.empty()) return;  // ASCII is well-formed
    std::string_view text(reinterpret_cast<const char*>(data), n);
    if (nul || !unfinished_.empty()) {
      text_ = unfinished_;
      for (char ch : text)
        if (ch != 0) text_ += ch;
      text = text_;
    }
    size_t whole = wholeCharacters(text);
    notUtf8_ += strayUtf8Bytes(text.substr(0, whole));
    unfinished_ = std::string(text.substr(whole));
  }
  bool ended() const { return ended_; }
  TextKind kind() const {
    // A character cut short at the end of the text is no character.
    const uint64_t notUtf8 = notUtf8_ + unfinished_.size();
    return {.unixLineEnds = !carriageReturn_ && lineFeed_,
            .utf8 = above127_ > 0 && notUtf8 == 0,
            .above127 = above127_,
            .notUtf8 = notUtf8};
  }
  bool startsWithByteOrderMark() const { return start_ == kByteOrderMark; }

 private:
  // The length of `s` without a character whose lead byte stands among its
  // last three bytes and whose further bytes have not come yet.
  static size_t wholeCharacters(std::string_view s) {
    for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
      auto b = static_cast<uint8_t>(s[s.size() - back]);
      if (b < 0x80) break;
      if (b >= 0xC0) {
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return back < length ? s.size() - back : s.size();
      }
    }
    return s.size();
  }

  bool ended_ = false;
  bool carriageReturn_ = false, lineFeed_ = false;
  uint64_t above127_ = 0, notUtf8_ = 0;
  std::string start_;       // the first bytes of the text
  std::string unfinished_;  // a character not yet whole
  std::string text_;        // the bytes of one feed without NULs
};

// An import to all individuals opens the same text file once per
// individual: the kind of the last long text scanned is remembered for the
// file as it was then, with the first window of its text.
struct ScannedText {
  FileIdentity file;
  size_t window = 0;  // a hash of the first window
  TextKind kind;
  bool byteOrderMark = false;
};
std::optional<ScannedText>& lastScannedText() {
  static std::optional<ScannedText> remembered;
  return remembered;
}

}  // namespace

LineReader::LineReader(std::string_view path, NameMatch match, TextReading reading)
    : path_(path), chosen_(reading) {
  std::string host;
  OpenedFile opened;
  if (match == NameMatch::Exact) {
    host = hostPath(path, match);
    opened = openRegular(host.c_str(), O_RDONLY);
  } else {
    opened = openTyped(path, O_RDONLY, host);
  }
  if (opened.fd < 0) failOpen(opened, Operation::Open, path_);
  fd_ = opened.fd;
  size_ = opened.size;
  // Not zero-filled: only what read() delivers is ever looked at.
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kLineBufferSize);
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

void LineReader::fill() {
  if (eof_) return;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.get(), kLineBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(Operation::ReadLine, path_, errno);
    if (n == 0) {
      // The bytes of the last read stay in the buffer, for a rewind.
      eof_ = true;
      return;
    }
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    ++fills_;
    return;
  }
}

int LineReader::peekByte() {
  for (;;) {
    if (pos_ == end_) {
      if (eof_ || fd_ < 0) return -1;
      fill();
      if (pos_ == end_) return -1;
    }
    uint8_t b = buffer_[pos_];
    if (b == 0) {
      ++pos_;
      continue;
    }
    if (b == kCtrlZ) {  // nothing after a Ctrl-Z is read
      eof_ = true;
      pos_ = end_;
      return -1;
    }
    return b;
  }
}

void LineReader::classify() {
  classified_ = true;
  // The first window of the text is read for the lines as well. A file that
  // it holds whole, as the file stood when it was opened, needs no further
  // read.
  while (!eof_ && end_ < kLineBufferSize) {
    ssize_t n = ::read(fd_, buffer_.get() + end_, kLineBufferSize - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(Operation::ReadLine, path_, errno);
    end_ += static_cast<size_t>(n);
    if (n == 0 || end_ == size_) eof_ = true;
  }
  firstBytes_.assign(reinterpret_cast<const char*>(buffer_.get()), std::min<size_t>(end_, kFirstBytes));
  const bool utf16Mark =
      firstBytes_.starts_with(kUtf16LittleEndianMark) || firstBytes_.starts_with(kUtf16BigEndianMark);
  const bool utf16 = chosen_ == TextReading::Utf16 || (chosen_ == TextReading::AsFound && utf16Mark);
  if (utf16) decodeUtf16();
  TextScan scan;
  scan.feed(buffer_.get(), end_);
  bool byteOrderMark = scan.startsWithByteOrderMark();
  kind_ = scan.kind();
  if (!scan.ended() && !eof_) {
    auto& remembered = lastScannedText();
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw Failure(Operation::ReadLine, path_, errno);
    const FileIdentity identity = identityOf(st);
    size_t window =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(buffer_.get()), end_));
    if (remembered && remembered->file == identity && remembered->window == window) {
      kind_ = remembered->kind;
      byteOrderMark = remembered->byteOrderMark;
    } else {
      // The rest of the text, read past the window without moving the
      // file's position: the lines go on from the end of the window.
      auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kScanPiece);
      auto offset = static_cast<off_t>(end_);
      while (!scan.ended()) {
        ssize_t n = ::pread(fd_, chunk.get(), kScanPiece, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure(Operation::ReadLine, path_, errno);
        if (n == 0) break;
        scan.feed(chunk.get(), static_cast<size_t>(n));
        offset += n;
      }
      kind_ = scan.kind();
      remembered = ScannedText{identity, window, kind_, byteOrderMark};
    }
  }
  kind_.utf16 = utf16Mark;
  if (chosen_ != TextReading::AsFound)
    reading_ = chosen_;
  else
    reading_ = utf16 ? TextReading::Utf16 : kind_.utf8 ? TextReading::Utf8 : TextReading::Remove;
  const bool readAsUtf8 = reading_ == TextReading::Utf8 || reading_ == TextReading::Utf8Windows1252;
  if (byteOrderMark && (kind_.utf8 || readAsUtf8))
    for (size_t i = 0; i < kByteOrderMark.size() && peekByte() >= 0; ++i) ++pos_;
  textStart_ = pos_;
}

// The whole file, decoded from UTF-16 into the buffer: its lines are then
// read as those of a UTF-8 text file.
void LineReader::decodeUtf16() {
  std::string raw(reinterpret_cast<const char*>(buffer_.get()), end_);
  for (;;) {
    if (raw.size() > kMostUtf16Text)
      throw Failure(Operation::ReadLine, path_, EFBIG, "a UTF-16 text file above 64 MiB");
    char piece[kScanPiece];
    ssize_t n = ::read(fd_, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(Operation::ReadLine, path_, errno);
    if (n == 0) break;
    raw.append(piece, static_cast<size_t>(n));
  }
  const std::string text = utf16ToUtf8(raw);
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(text.size());
  std::memcpy(buffer_.get(), text.data(), text.size());
  pos_ = 0;
  end_ = text.size();
  eof_ = true;
  fills_ = 0;
}

TextKind LineReader::kind() {
  if (!classified_ && fd_ >= 0) classify();
  return kind_;
}

TextReading LineReader::reading() {
  kind();
  return reading_;
}

std::string_view LineReader::firstBytes() {
  kind();
  return firstBytes_;
}

bool LineReader::atEnd() {
  kind();
  return peekByte() < 0;
}

template <typename Sink>
void LineReader::scanLine(Sink&& sink) {
  if (atEnd()) throw Failure(Operation::ReadLine, path_, 0, "read past the end of the file");
  bool afterLineFeed = false;
  for (int b; (b = peekByte()) >= 0;) {
    ++pos_;
    if (kind_.unixLineEnds) {
      if (b == '\n') return;
    } else if (b == '\r' && !afterLineFeed) {
      if (peekByte() == '\n') ++pos_;
      return;
    }
    sink(static_cast<char>(b));
    afterLineFeed = b == '\n';
  }
}

std::string LineReader::readLine(size_t limit) {
  std::string line;
  size_t length = 0;
  scanLine([&](char ch) {
    if (++length <= limit) line += ch;
  });
  if (length > limit) throw Failure(Operation::ReadLine, path_, EFBIG, "line too long");
  return line;
}

size_t LineReader::skipLine() {
  size_t length = 0;
  const TextReading r = reading();
  if (r == TextReading::Utf8 || r == TextReading::Utf8Windows1252 || r == TextReading::Utf16) {
    // The bytes that begin a character.
    scanLine([&](char ch) { length += (static_cast<uint8_t>(ch) & 0xC0) != 0x80; });
  } else {
    scanLine([&](char) { ++length; });
  }
  return length;
}

void LineReader::rewind() {
  if (fd_ < 0) throw Failure(Operation::ReadLine, path_, EBADF);
  if (!classified_) return;  // nothing read yet
  if (fills_ == 0 && eof_) {
    // The first window holds the whole text (or the text up to a Ctrl-Z,
    // which ends it at the same place again).
    pos_ = textStart_;
    return;
  }
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw Failure(Operation::ReadLine, path_, errno);
  pos_ = end_ = 0;
  eof_ = false;
  fills_ = 0;
  classified_ = false;
}

uint64_t LineReader::length() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw Failure(Operation::FileLength, path_, fd_ < 0 ? EBADF : errno);
  return static_cast<uint64_t>(st.st_size);
}

void LineReader::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Failure(Operation::Close, path_, errno);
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
