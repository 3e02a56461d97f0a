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

#include "paf/coding.h"
#include "paf/failure.h"
#include "paf/file_access.h"

namespace paf {

namespace {

constexpr char kMagic[8] = {'T', 'L', 'J', 'R', 'N', 'L', '0', '2'};
constexpr off_t kGenerationOffset = sizeof kMagic;
constexpr off_t kFirstEntryOffset = kGenerationOffset + 8;
constexpr size_t kMaxEntryData = 64 * 1024;
constexpr size_t kMaxName = 255;
constexpr int kMaxFiles = 4;
constexpr size_t kPathMax = 4096;

// The transaction in progress, for a signal handler.
char gActiveJournal[kPathMax];
char gActiveDir[kPathMax];
volatile sig_atomic_t gActive = 0;

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint64_t getLE(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Copies a C string into a fixed buffer; false when it does not fit.
bool copyText(char* to, size_t size, const char* from) noexcept {
  size_t i = 0;
  for (; from[i] != '\0'; ++i) {
    if (i + 1 >= size) return false;
    to[i] = from[i];
  }
  to[i] = '\0';
  return true;
}

bool readExactly(int fd, unsigned char* to, size_t n) noexcept {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd, to + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool writeAt(int fd, const unsigned char* from, size_t n, off_t offset) noexcept {
  size_t done = 0;
  while (done < n) {
    ssize_t put = ::pwrite(fd, from + done, n - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Restores the files named in a journal and removes it. Uses only
// async-signal-safe calls and static memory. Returns false when a file could
// not be restored; the journal is then kept for a later attempt.
bool rollbackJournalFile(const char* journal, const char* dir, int* restored = nullptr) noexcept {
  static unsigned char entry[1 + kMaxName + 8 + 8 + 8 + 4 + kMaxEntryData + 4];
  static char path[kPathMax];
  static char names[kMaxFiles][kMaxName + 1];
  static int fds[kMaxFiles];
  static uint64_t oldLengths[kMaxFiles];
  int files = 0;
  bool ok = true;

  OpenedFile opened = openRegular(journal, O_RDONLY | O_NOFOLLOW);
  int jfd = opened.fd;
  if (jfd < 0) return opened.error == ENOENT;
  unsigned char header[kFirstEntryOffset];
  if (!readExactly(jfd, header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    // A journal torn before its first entry protected nothing.
    ::close(jfd);
    return ::unlink(journal) == 0;
  }
  const uint64_t generation = getLE(header + kGenerationOffset, 8);
  for (;;) {
    size_t at = 0;
    if (!readExactly(jfd, entry, 1)) break;
    size_t nameLength = entry[0];
    at = 1;
    if (!readExactly(jfd, entry + at, nameLength + 8 + 8 + 8 + 4)) break;
    at += nameLength + 28;
    uint64_t entryGeneration = getLE(entry + 1 + nameLength, 8);
    uint64_t oldLength = getLE(entry + 1 + nameLength + 8, 8);
    uint64_t offset = getLE(entry + 1 + nameLength + 16, 8);
    auto dataLength = static_cast<size_t>(getLE(entry + 1 + nameLength + 24, 4));
    if (dataLength > kMaxEntryData || !readExactly(jfd, entry + at, dataLength + 4)) break;
    uint32_t stored = static_cast<uint32_t>(getLE(entry + at + dataLength, 4));
    if (crc32(entry, at + dataLength) != stored) break;  // torn: its write never happened
    // An entry of an earlier part of the import, which a checkpoint kept:
    // the entries of the part in progress all come before it.
    if (entryGeneration != generation) break;

    char name[kMaxName + 1];
    for (size_t i = 0; i < nameLength; ++i) name[i] = static_cast<char>(entry[1 + i]);
    name[nameLength] = '\0';
    int slot = -1;
    for (int i = 0; i < files; ++i)
      if (std::strcmp(names[i], name) == 0) slot = i;
    if (slot < 0) {
      if (files == kMaxFiles || !copyText(path, sizeof path, dir)) {
        ok = false;
        continue;
      }
      size_t dirLength = std::strlen(path);
      if (!copyText(path + dirLength, sizeof path - dirLength, name)) {
        ok = false;
        continue;
      }
      int fd = openRegular(path, O_WRONLY).fd;
      if (fd < 0) {
        ok = false;
        continue;
      }
      slot = files++;
      copyText(names[slot], sizeof names[slot], name);
      fds[slot] = fd;
      oldLengths[slot] = oldLength;
    }
    if (dataLength > 0 && !writeAt(fds[slot], entry + at, dataLength, static_cast<off_t>(offset))) ok = false;
    if (restored) ++*restored;
  }
  ::close(jfd);
  for (int i = 0; i < files; ++i) {
    if (::ftruncate(fds[i], static_cast<off_t>(oldLengths[i])) != 0) ok = false;
    if (::fsync(fds[i]) != 0) ok = false;
    ::close(fds[i]);
  }
  if (ok && ::unlink(journal) != 0) ok = false;
  return ok;
}

std::string baseName(const std::string& host) { return host.substr(host.find_last_of('/') + 1); }

}  // namespace

uint32_t crc32(const void* data, size_t length, uint32_t crc) noexcept {
  return reflectedCrc<uint32_t, 0xEDB88320u>(data, length, crc);
}

Transaction::Transaction(std::string_view dbDir, Durability durability) : durability_(durability) {
  journalHost_ = hostPath(std::string(dbDir) + std::string(kJournalName));
  dirHost_ = journalHost_.substr(0, journalHost_.find_last_of('/') + 1);
  fd_ = ::open(journalHost_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) throw Failure(Operation::Open, journalHost_, errno);
  // The lock tells a journal of an import in progress from one that a dead
  // process left: only the second may be rolled back by another process.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd_);
    ::unlink(journalHost_.c_str());
    throw Failure(Operation::Journal, journalHost_, err, "cannot lock the journal");
  }
  if (!copyText(gActiveJournal, sizeof gActiveJournal, journalHost_.c_str()) ||
      !copyText(gActiveDir, sizeof gActiveDir, dirHost_.c_str())) {
    ::close(fd_);
    ::unlink(journalHost_.c_str());
    throw Failure(Operation::Journal, journalHost_, ENAMETOOLONG);
  }
  try {
    std::string header(kMagic, sizeof kMagic);
    putU64(header, generation_);
    append(header);
  } catch (...) {
    ::close(fd_);
    ::unlink(journalHost_.c_str());
    throw;
  }
  gActive = 1;
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    rollback();
  } catch (...) {
    // The journal stays on disk and is rolled back when the database is next
    // opened.
  }
}

void Transaction::cover(RecordFile& file) {
  file.setTransaction(this);
  files_[baseName(file.host())] = &file;
}

void Transaction::writeJournal(const std::string& bytes, long offset) {
  if (!writeAt(fd_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), offset))
    throw Failure(Operation::WriteRecord, journalHost_, errno ? errno : ENOSPC);
  if (durability_ == Durability::Flushed && ::fdatasync(fd_) != 0)
    throw Failure(Operation::Sync, journalHost_, errno);
}

void Transaction::append(const std::string& entry) {
  writeJournal(entry, static_cast<off_t>(end_));
  end_ += entry.size();
}

// Adds to `out` the entries that save [offset, offset + length) of a file
// before its first write, taking the old bytes from `known` (the bytes there
// now) or else from the file. Nothing is added for a range saved before.
void Transaction::journalRange(std::string& out, RecordFile& file, int fd, const std::string& host,
                               uint64_t offset, size_t length, const uint8_t* known) {
  std::string name = baseName(host);
  if (!saved_.insert({name, offset}).second) return;  // holds its first bytes already
  if (name.size() > kMaxName) throw Failure(Operation::Journal, host, ENAMETOOLONG);
  // The length before the first write of the part is the one to restore;
  // the first entry of each file records it.
  auto [lengthBefore, firstOfFile] = oldLengths_.try_emplace(name, 0);
  if (firstOfFile) lengthBefore->second = file.length();
  uint64_t oldLength = lengthBefore->second;
  bool lengthKnown = !firstOfFile;
  uint64_t start = offset;
  uint64_t end = std::min<uint64_t>(offset + length, oldLength);
  if (offset >= end && lengthKnown) return;  // only appends: the old length undoes them
  do {
    size_t n = offset < end ? static_cast<size_t>(std::min<uint64_t>(end - offset, kMaxEntryData)) : 0;
    std::string entry;
    entry += static_cast<char>(name.size());
    entry += name;
    putU64(entry, generation_);
    putU64(entry, oldLength);
    putU64(entry, offset);
    putU32(entry, static_cast<uint32_t>(n));
    size_t dataAt = entry.size();
    entry.resize(dataAt + n);
    if (known) {
      std::memcpy(entry.data() + dataAt, known + (offset - start), n);
    } else {
      size_t got = 0;
      while (got < n) {
        ssize_t r = ::pread(fd, entry.data() + dataAt + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) throw Failure(Operation::ReadRecord, host, r < 0 ? errno : EIO);
        got += static_cast<size_t>(r);
      }
    }
    putU32(entry, crc32(entry.data(), entry.size()));
    out += entry;
    offset += n;
  } while (offset < end);
}

void Transaction::saveKnown(RecordFile& file, int64_t record, std::span<const uint8_t> bytes) {
  uint64_t offset = static_cast<uint64_t>(record - 1) * file.recordLength();
  journalRange(pending_, file, -1, file.host(), offset, bytes.size(), bytes.data());
  // An entry of bytes as they were may go to the journal at any time before
  // its write: a long chain's entries go out in pieces, not all held.
  if (pending_.size() >= kMaxEntryData) {
    append(pending_);
    pending_.clear();
  }
}

void Transaction::protect(RecordFile& file, int fd, const std::string& host, uint64_t offset, size_t length) {
  std::string entries;
  entries.swap(pending_);
  journalRange(entries, file, fd, host, offset, length, nullptr);
  if (!entries.empty()) append(entries);
}

void Transaction::release() {
  done_ = true;
  gActive = 0;
  for (auto& [name, file] : files_) file->setTransaction(nullptr);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Transaction::commit(bool syncFiles) {
  if (syncFiles)
    for (auto& [name, file] : files_) file->sync();
  if (::unlink(journalHost_.c_str()) != 0) throw Failure(Operation::Delete, journalHost_, errno);
  release();
}

void Transaction::checkpoint() {
  // A new generation in the header ends the old entries' part; the next
  // entries are written over them from the start.
  ++generation_;
  std::string number;
  putU64(number, generation_);
  writeJournal(number, kGenerationOffset);
  end_ = kFirstEntryOffset;
  pending_.clear();
  for (auto& [name, file] : files_) file->setTransaction(nullptr);
  files_.clear();
  saved_.clear();
  oldLengths_.clear();
}

void Transaction::rollback() {
  if (done_) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bool ok = rollbackJournalFile(journalHost_.c_str(), dirHost_.c_str());
  release();
  if (!ok) throw Failure(Operation::Journal, journalHost_, EIO, "the files could not be restored");
}

bool recoverJournal(std::string_view dbDir) {
  std::string journal = hostPath(std::string(dbDir) + std::string(kJournalName));
  struct stat st;
  if (::lstat(journal.c_str(), &st) != 0) return false;
  std::string dir = journal.substr(0, journal.find_last_of('/') + 1);
  OpenedFile opened = openRegular(journal.c_str(), O_RDONLY | O_NOFOLLOW);
  // Not a file that a journal can be (a FIFO, a device): refused, untouched.
  if (opened.notRegular) failOpen(opened, Operation::Open, journal);
  int lock = opened.fd;
  if (lock < 0) return false;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return false;  // an import of another program is in progress
  }
  int restored = 0;
  bool undone = rollbackJournalFile(journal.c_str(), dir.c_str(), &restored);
  ::close(lock);
  if (!undone) throw Failure(Operation::Journal, journal, EIO, "an unfinished import could not be undone");
  return restored > 0;
}

void rollbackActiveTransactionNow() noexcept {
  if (!gActive) return;
  gActive = 0;
  rollbackJournalFile(gActiveJournal, gActiveDir);
}

}  // namespace paf
