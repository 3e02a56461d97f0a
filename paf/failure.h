#pragma once
// The one run-time failure of the system. It names the operation that failed;
// the error trap chooses what the user sees from that operation alone, never
// from the kind of error.

#include <stdexcept>
#include <string>

namespace paf {

enum class Operation {
  // File operations of the file-access layer.
  Open,
  ReadRecord,
  WriteRecord,
  FileLength,
  ReadLine,
  Close,
  Delete,
  Sync,
  // Operations of the session that the error trap reports in their own way.
  DatabasePresenceTest,  // closing all files and testing INDIV2.DAT
  TextPresenceTest,      // opening the text file for its presence test
  JunctionClose,         // closing files 1 to 3 at the finished junction
  LineFilter,            // turning a text line into note characters
  // Everything else that can fail.
  DamagedNotes,   // a note chain that cannot be followed safely
  Journal,        // the rollback journal of an import
  LockDatabase,   // the database is in use by another program
  LockCarryOver,  // the current directory is another import's carry-over
  Other,
};

const char* operationName(Operation op);

class Failure : public std::runtime_error {
 public:
  Failure(Operation op, std::string path, int error = 0, std::string detail = {});
  // The same failure, reported as raised by `op`.
  Failure as(Operation op) const;

  Operation operation() const { return op_; }
  const std::string& path() const { return path_; }
  int error() const { return error_; }                   // errno, or 0
  const std::string& detail() const { return detail_; }  // what was wrong, when errno does not say it

 private:
  Operation op_;
  std::string path_;
  int error_;
  std::string detail_;
};

// Runs fn; a Failure it raises is raised again as a failure of `op`.
template <typename Fn>
auto reportedAs(Operation op, Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Failure& f) {
    throw f.as(op);
  }
}

}  // namespace paf
