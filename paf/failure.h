#pragma once
// The one run-time failure of the system: a file operation that failed on a
// named file, and what kind of trouble it met. It says nothing to the user:
// the program words it, and chooses what to do, from these values.
//
// A program may tag a failure with a step of its own that the failure broke
// off (atStep); the file layer tags none.

#include <stdexcept>
#include <string>

namespace paf {

// What was being done with the file.
enum class Operation {
  Open,
  ReadRecord,
  WriteRecord,
  FileLength,
  ReadLine,
  Close,
  Delete,
  Sync,
  Lock,     // locking the database directory against other programs
  Journal,  // keeping the rollback journal of a file, or keeping it aside
  Other,    // anything else that a file operation needs (ICU's transliteration)
};

// What was wrong.
enum class Category {
  Io,        // the system refused the operation; error() says why
  NotFound,  // the file, or a directory on its path, is not there
  Damaged,   // the contents cannot be used safely; detail() says where
  InUse,     // another program holds it
  TooLarge,  // the file, or a line of it, is larger than the operation takes
  NoSpace,   // the disk or the file size limit is full
  NoMemory,  // not enough memory for the operation
  Invalid,   // a name, a number or a state the operation cannot take
};

// The category an errno falls in (Io for 0 and for any errno without one of
// its own).
Category categoryOf(int error);

// The operation as a short phrase ("read record"), for what().
const char* operationName(Operation op);

class Failure : public std::runtime_error {
 public:
  // The category follows from the errno.
  Failure(Operation op, std::string path, int error = 0, std::string detail = {});
  Failure(Operation op, Category category, std::string path, int error = 0, std::string detail = {});

  Operation operation() const { return op_; }
  Category category() const { return category_; }
  const std::string& path() const { return path_; }
  int error() const { return error_; }                   // errno, or 0
  const std::string& detail() const { return detail_; }  // what was wrong, when errno does not say it

  // The step of the program that the failure broke off: a number the
  // program gives its own steps; 0 for none.
  int step() const { return step_; }
  // The same failure, tagged with `step`.
  Failure atStep(int step) const;

 private:
  Operation op_;
  Category category_;
  std::string path_;
  int error_;
  std::string detail_;
  int step_ = 0;
};

}  // namespace paf
