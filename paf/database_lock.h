#pragma once
// One writer at a time: a lock on a database directory, taken by every
// program of this system that writes a PAF database or reads it whole. A
// writer (the note file check; an import, from its first individual to its
// last) holds it alone; readers (notescan) share it with each other. Nothing
// waits for it: a database in use is a failure at once.
//
// The lock is flock(2) on the directory itself: nothing is created among
// PAF's files, a read-only directory can be locked as well, and any name of
// the directory (another case, a symbolic link) locks the same one. It goes
// with the process, however the process ends. PAF itself takes no lock and
// is not kept out.

#include <optional>
#include <string>
#include <string_view>

namespace paf {

class DatabaseLock {
 public:
  enum class Mode { Shared, Exclusive };

  // Locks the database directory `dbDir` (as typed; empty means the current
  // directory) without waiting. A lock of another process in the way is
  // Failure(Lock, InUse); a directory that cannot be opened is
  // Failure(Open) of the database's INDIV2.DAT; a file system that cannot
  // lock is Failure(Lock) with its errno.
  DatabaseLock(std::string_view dbDir, Mode mode);
  // The same, but nothing when the database is in use.
  static std::optional<DatabaseLock> tryTake(std::string_view dbDir, Mode mode);
  ~DatabaseLock();
  DatabaseLock(DatabaseLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DatabaseLock& operator=(DatabaseLock&&) = delete;
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace paf
