#include "support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace testing_support {

namespace {

bool writeProcFile(const char* file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  return static_cast<bool>(out.flush());
}

// A mount namespace of this process's own; as another user than root, inside
// a user namespace where the process is root.
std::string enterOwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) == 0) return "";
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::string("no mount namespace: ") + std::strerror(errno);
  if (!writeProcFile("/proc/self/setgroups", "deny") ||
      !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return "no user namespace";
  return "";
}

}  // namespace

SmallDisk::SmallDisk(const std::filesystem::path& at, size_t pages) : at_(at) {
  whyNot_ = enterOwnMountNamespace();
  if (!whyNot_.empty()) return;
  // Mounts made here stay here.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    whyNot_ = std::string("mount --make-rprivate: ") + std::strerror(errno);
    return;
  }
  std::string options = "size=" + std::to_string(pages * kPage) + ",mode=0777";
  if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    whyNot_ = std::string("mount tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

void SmallDisk::fill(const std::string& name, size_t leave) {
  int fd = ::open((at_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::vector<char> page(kPage, 'f');
  size_t pages = 0;
  // Page by page, each write whole or refused, until the disk is full.
  while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) ++pages;
  const size_t kept = pages > leave ? pages - leave : 0;
  if (::ftruncate(fd, static_cast<off_t>(kept * kPage)) != 0) std::perror("ftruncate");
  ::close(fd);
}

}  // namespace testing_support
