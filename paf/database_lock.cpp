#include "paf/database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "paf/database.h"
#include "paf/failure.h"
#include "paf/file_access.h"

namespace paf {

// The directory that holds the database's files on this system: the typed
// directory is only the start of their paths ("C:" or "X" name files of the
// current directory).
static std::string directoryOf(const std::string& indivPath) {
  std::string file = hostPath(indivPath);
  size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

DatabaseLock::DatabaseLock(std::string_view dbDir, Mode mode) {
  const std::string indivPath = databasePath(dbDir, PafFile::Individuals);
  const std::string dir = directoryOf(indivPath);
  // O_DIRECTORY: a FIFO or device under the directory's name is refused, not
  // waited on. A directory that cannot be opened is reported as its
  // INDIV2.DAT would be, the file that every user of a database opens first.
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw Failure(Operation::Open, indivPath, errno);
  if (::flock(fd_, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return;
  const int err = errno;
  ::close(fd_);
  fd_ = -1;
  if (err == EWOULDBLOCK)
    throw Failure(Operation::Lock, Category::InUse, dir, 0, "in use by another program");
  throw Failure(Operation::Lock, dir, err, "the directory cannot be locked");
}

std::optional<DatabaseLock> DatabaseLock::tryTake(std::string_view dbDir, Mode mode) {
  try {
    return DatabaseLock(dbDir, mode);
  } catch (const Failure& f) {
    if (f.operation() == Operation::Lock && f.category() == Category::InUse) return std::nullopt;
    throw;
  }
}

DatabaseLock::~DatabaseLock() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the last descriptor
}

}  // namespace paf
