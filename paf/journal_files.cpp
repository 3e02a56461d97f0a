/*
 * Wraps POSIX file calls so that a failure becomes a Failure with its errno and a change to the
 * disk reaches the hooks after the call that made it. allocate and bootId differ: one returns the
 * error, the other an empty string. createJournal builds on lockJournal and takes the lock before
 * the file has any content. Descriptors passed in stay the caller's.
 */
#include "paf/journal_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "paf/file_access.h"
#include "paf/io_hooks.h"
#include "paf/journal_layout.h"

namespace paf::journal {

// Without a slash, npos + 1 wraps to 0: "a.jnl" is all name and its directory is empty, while
// "db/a.jnl" splits into "db/" and "a.jnl".
std::string baseName(const std::string& host) { return host.substr(host.find_last_of('/') + 1); }
std::string directoryOf(const std::string& host) { return host.substr(0, host.find_last_of('/') + 1); }

void writeAll(int fd, const std::string& path, std::span<const uint8_t> bytes, uint64_t offset,
              Operation op) {
  writeAt(fd, bytes, offset, op, path);
  reportFileOp(FileOp::Kind::Write, path, offset, bytes);
}

void readAll(int fd, const std::string& path, std::span<uint8_t> out, uint64_t offset) {
  const size_t done = readAt(fd, out, offset, Operation::ReadRecord, path);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), uint8_t{0});  // beyond the end
}

void syncFile(int fd, const std::string& path) {
  // fdatasync may leave out the file's times but does flush a changed length, without which
  // appended bytes could not be read back.
  if (::fdatasync(fd) != 0) throw Failure(Operation::Sync, path, errno);
  reportFileOp(FileOp::Kind::Sync, path);
}

void truncateFile(int fd, const std::string& path, uint64_t length) {
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) throw Failure(Operation::WriteRecord, path, errno);
  reportFileOp(FileOp::Kind::Truncate, path, length);
}

// Returned, not thrown, so that the caller can choose another way to write. `to` must lie above
// `from`: fallocate refuses a length of 0.
int allocate(int fd, int mode, uint64_t from, uint64_t to) {
  while (::fallocate(fd, mode, static_cast<off_t>(from), static_cast<off_t>(to - from)) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Failure(Operation::Open, dir, errno);
  int rc = ::fsync(fd);
  // Saved before close, which may change errno.
  int err = errno;
  ::close(fd);
  // EINVAL means that the file system cannot sync a directory; this is accepted.
  if (rc != 0 && err != EINVAL) throw Failure(Operation::Sync, dir, err);
  reportFileOp(FileOp::Kind::SyncDirectory, dir);
}

void removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw Failure(Operation::Delete, path, errno);
  reportFileOp(FileOp::Kind::Remove, path);
}

void lockJournal(int fd, const std::string& path) {
  // LOCK_NB fails at once instead of waiting for the holder. The lock lasts while the descriptor
  // is open, so closing it gives the journal up.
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
      // AT_SYMLINK_FOLLOW links the nameless file behind the /proc entry, not the entry itself.
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        reportFileOp(FileOp::Kind::Create, path, 0, header);
        return fd;
      }
      // These errors mean that the file cannot be named this way. Others are thrown, such as
      // EEXIST: an existing journal is not replaced.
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
  // The name is visible from here on, so a failure must remove it too; O_EXCL ensures that the
  // file is this call's own.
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

std::string bootId() {
  if (IoHooks* hooks = ioHooks(); hooks && !hooks->bootId.empty())
    return hooks->bootId.substr(0, kBootIdWidth);
  char id[kBootIdWidth];
  int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = ::read(fd, id, sizeof id);
  ::close(fd);
  // A failed read gives an empty text.
  std::string text(id, n > 0 ? static_cast<size_t>(n) : 0);
  return text.substr(0, text.find_first_of("\n", 0));
}

}  // namespace paf::journal
