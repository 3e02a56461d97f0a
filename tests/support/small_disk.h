#pragma once
// A real file system that fills up: a tmpfs of a few pages mounted on a
// directory, in a mount namespace of the test process's own (and, when the
// tests do not run as root, a user namespace of its own), so that nothing
// outside the process sees it. Writes that need a page more than it has fail
// with ENOSPC, as on a full disk. The mount goes when the guard does.

#include <cstddef>
#include <filesystem>
#include <string>

namespace testing_support {

class SmallDisk {
 public:
  static constexpr size_t kPage = 4096;  // tmpfs gives files whole pages

  // Mounts a tmpfs of `pages` pages on `at`, an empty directory.
  SmallDisk(const std::filesystem::path& at, size_t pages);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // False (with the reason) when this system lets the process mount nothing.
  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }

  // Takes every free page but `leave` into a file named `name`.
  void fill(const std::string& name, size_t leave);

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace testing_support
