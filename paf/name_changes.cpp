/*
 * Makes single changes to directory entries through system calls and reports one to the hooks only
 * after the call succeeded, so the reported sequence holds no failed change.
 */
#include "paf/name_changes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "paf/io_hooks.h"

namespace paf {

bool removeName(const std::string& host) {
  if (::unlink(host.c_str()) != 0) return false;
  reportFileOp(FileOp::Kind::Remove, host);
  return true;
}

bool renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  reportRename(from, to);
  return true;
}

bool makeFolder(const std::string& host) {
  if (::mkdir(host.c_str(), 0755) != 0) return false;
  reportFileOp(FileOp::Kind::MakeDirectory, host);
  return true;
}

void flushNames(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int rc = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  // EINVAL is how fsync refuses a file that does not support flushing, so it is reported like a
  // success.
  if (rc == 0 || err == EINVAL) reportFileOp(FileOp::Kind::SyncDirectory, dir);
}

}  // namespace paf
