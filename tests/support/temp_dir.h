#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends; and small verbs on files in it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir();
  // Under another directory than the system's temporary one.
  explicit TempDir(const std::filesystem::path& under);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The directory as the user would type it for the database prompt: the
  // absolute path with a trailing slash.
  std::string typed() const { return path_.string() + "/"; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A directory in memory where the system has one (else the temporary one):
// for tests that recover thousands of databases, whose flushes then cost
// nothing.
std::filesystem::path memoryBackedDirectory();

// Runs the test body with this directory as the current directory.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path previous_;
};

// The history of imports and its undo records that every import leaves in
// the database directory (and the one record of earlier versions); the
// undo's own tests look at them, the listings of a directory leave them out.
inline bool isUndoRecord(const std::filesystem::path& file) {
  return file.filename() == "textloom.history" || file.filename() == "textloom.und";
}

// The undo record of import `number` (from 1) in a database directory.
inline std::filesystem::path undoRecordOf(const std::filesystem::path& dbDir, int number) {
  std::string name = std::to_string(number);
  return dbDir / "textloom.history" / (std::string(6 - name.size(), '0') + name + ".und");
}

Bytes readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const Bytes& bytes);
void writeFile(const std::filesystem::path& file, const std::string& text);
// A byte string from text, for tables of expected bytes.
Bytes bytesOf(const std::string& text);
// The bytes as hex pairs, 16 to a line, for failure messages.
std::string hexDump(const Bytes& bytes);

}  // namespace testing_support
