/*
 * Gives a test a scratch directory that is deleted with its contents, a scope with another current
 * directory, and helpers that move whole files to and from byte vectors. Both destructors hand an
 * error_code to the file system calls, so a failed clean-up is not thrown out of them. A file that
 * cannot be opened reads as empty.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& under) {
  std::string pattern = (under / "textloom-test-XXXXXX").string();
  // mkdtemp writes the real name over the six X's in place, so pattern holds the new path
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path memoryBackedDirectory() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

Bytes readFile(const std::filesystem::path& file) {
  // In pieces, not byte by byte: the tests read whole note files often.
  std::ifstream in(file, std::ios::binary);
  Bytes bytes;
  char piece[64 * 1024];
  // A short last piece makes read() fail, but gcount() still tells how many bytes to keep.
  while (in.read(piece, sizeof piece) || in.gcount() > 0)
    bytes.insert(bytes.end(), piece, piece + in.gcount());
  return bytes;
}

void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& file, const std::string& text) { writeFile(file, bytesOf(text)); }

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string hexDump(const Bytes& bytes) {
  std::string out;
  char buf[32];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) {
      // At i = 16 this ends the line and starts the next one with 0010:
      std::snprintf(buf, sizeof buf, "%s%04zx:", i ? "\n" : "", i);
      out += buf;
    }
    std::snprintf(buf, sizeof buf, " %02x", bytes[i]);
    out += buf;
  }
  return out;
}

}  // namespace testing_support
