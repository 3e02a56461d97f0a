/*
 * Builds the exception that carries a failed file operation as separate values, with a message put
 * together once at construction. Callers can branch on the category, which is derived from the
 * errno unless the thrower names one.
 */
#include "paf/failure.h"

#include <cerrno>
#include <cstring>

namespace paf {

Category categoryOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Category::NotFound;
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
      return Category::InUse;
    case EFBIG:
      return Category::TooLarge;
    case ENOSPC:
    case EDQUOT:
      return Category::NoSpace;
    case ENOMEM:
      return Category::NoMemory;
    case EINVAL:
    case EBADF:
    case ENAMETOOLONG:
      return Category::Invalid;
    default:
      return Category::Io;
  }
}

const char* operationName(Operation op) {
  switch (op) {
    case Operation::Open:
      return "open";
    case Operation::ReadRecord:
      return "read record";
    case Operation::WriteRecord:
      return "write record";
    case Operation::FileLength:
      return "file length";
    case Operation::ReadLine:
      return "read line";
    case Operation::Close:
      return "close";
    case Operation::Delete:
      return "delete";
    case Operation::Sync:
      return "sync";
    case Operation::Lock:
      return "lock";
    case Operation::Journal:
      return "rollback journal";
    case Operation::Other:
      return "operation";
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return "operation";
}

static std::string describe(Operation op, const std::string& path, int error, const std::string& detail) {
  std::string msg = operationName(op);
  if (!path.empty()) msg += " " + path;
  if (!detail.empty()) msg += ": " + detail;
  // Zero means that no errno applies, and strerror would still supply a text for it.
  if (error != 0) msg += std::string(": ") + std::strerror(error);
  return msg;
}

Failure::Failure(Operation op, std::string path, int error, std::string detail)
    : Failure(op, categoryOf(error), std::move(path), error, std::move(detail)) {}

// The base class is initialized first, so describe() reads path and detail before the members
// below move them away.
Failure::Failure(Operation op, Category category, std::string path, int error, std::string detail)
    : std::runtime_error(describe(op, path, error, detail)),
      op_(op),
      category_(category),
      path_(std::move(path)),
      error_(error),
      detail_(std::move(detail)) {}

// Works on a copy: this object keeps its own step, and the message does not mention the tag. A
// handler has to throw the returned failure for the step to travel on.
Failure Failure::atStep(int step) const {
  Failure tagged = *this;
  tagged.step_ = step;
  return tagged;
}

}  // namespace paf
