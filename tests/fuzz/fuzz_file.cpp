/*
 * Puts fuzz inputs on disk: the first call makes a scratch directory for the process, later calls
 * rewrite files in it, and a failure to create or write aborts.
 */
#include "fuzz_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fuzzing {

const std::string& scratchDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "textloom-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  return dir;
}

std::string asFile(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = scratchDir() + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  // write() may take fewer bytes than asked, so the loop resumes at `done`.
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return path;
}

}  // namespace fuzzing
