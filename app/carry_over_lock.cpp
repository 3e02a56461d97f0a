/*
 * Claims the current directory by binding a Unix socket to a name built from its device and inode.
 * The system lets one socket at a time hold a name, so the bind is both test and claim. The socket
 * carries no data and stays open until the destructor closes it.
 */
#include "app/carry_over_lock.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "app/carry_over.h"
#include "paf/failure.h"

namespace app {

namespace {

[[noreturn]] void cannotLock(int error) {
  throw paf::Failure(paf::Operation::Lock, std::string(kRepeatFile), error,
                     "the current directory cannot be locked");
}

}  // namespace

CarryOverLock::CarryOverLock() {
  struct stat here {};
  if (::stat(".", &here) != 0) cannotLock(errno);
  // The leading NUL puts the name in the abstract namespace: nothing on disk.
  const std::string name =
      "textloom carry-over " + std::to_string(here.st_dev) + ":" + std::to_string(here.st_ino);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The prefix takes 20 characters, two 64-bit numbers at most 20 each and the colon 1: 61 in all,
  // after the NUL.
  static_assert(sizeof address.sun_path > 1 + 64);
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // Counts only the bytes used, since trailing NULs would become part of an abstract name.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) cannotLock(errno);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0) return;
  // Kept before close, which may change errno.
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  if (error == EADDRINUSE)
    throw paf::Failure(paf::Operation::Lock, paf::Category::InUse, std::string(kRepeatFile), 0,
                       "the current directory is in use by another import");
  cannotLock(error);
}

CarryOverLock::~CarryOverLock() {
  if (fd_ >= 0) ::close(fd_);  // the name goes with the socket
}

}  // namespace app
