#pragma once
// One import to all at a time from a current directory. The carry-over
// between its individuals writes REPEAT.$$$ there, reads it back and deletes
// it; two imports doing so at once would read each other's settings. An
// import to all holds this lock from its first individual to its last.
//
// The lock is a name in the system's abstract socket namespace, made from the
// device and inode of the current directory: it creates no file, every name
// of the directory (another case, a symbolic link) locks the same one, and it
// goes with the process however the process ends. It is not a flock(2) of the
// directory, which is the database lock (paf/database_lock.h): a database
// kept in the current directory stays open to `textloom add`, notescan and
// this program's own database lock while an import to all runs from there.

namespace app {

class CarryOverLock {
 public:
  // Locks the current directory without waiting. Another program's lock in
  // the way is Failure(Lock, InUse) of REPEAT.$$$; a current directory that
  // cannot be looked at, or a system that cannot lock, is Failure(Lock) of
  // REPEAT.$$$ with the system's reason.
  CarryOverLock();
  ~CarryOverLock();
  CarryOverLock(CarryOverLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  CarryOverLock& operator=(CarryOverLock&&) = delete;
  CarryOverLock(const CarryOverLock&) = delete;
  CarryOverLock& operator=(const CarryOverLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace app
