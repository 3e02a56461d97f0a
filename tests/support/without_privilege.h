#pragma once
// Drops root's right to open any file while the guard lives, so that a test
// of a file or directory without write access means the same when the tests
// run as root. Only the effective user changes: the guard gives it back.

#include <unistd.h>

#include <cstdlib>

namespace testing_support {

class WithoutPrivilege {
 public:
  WithoutPrivilege() : dropped_(::geteuid() == 0 && ::seteuid(65534) == 0) {}
  ~WithoutPrivilege() {
    if (dropped_ && ::seteuid(0) != 0) std::abort();
  }
  WithoutPrivilege(const WithoutPrivilege&) = delete;
  WithoutPrivilege& operator=(const WithoutPrivilege&) = delete;

 private:
  bool dropped_;
};

}  // namespace testing_support
