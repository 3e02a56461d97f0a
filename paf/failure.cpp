#include "paf/failure.h"

#include <cstring>

namespace paf {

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
    case Operation::DatabasePresenceTest:
      return "database presence test";
    case Operation::TextPresenceTest:
      return "text file presence test";
    case Operation::JunctionClose:
      return "closing files at the finished junction";
    case Operation::LineFilter:
      return "filtering a text line";
    case Operation::DamagedNotes:
      return "following a note chain";
    case Operation::Journal:
      return "rollback journal";
    case Operation::LockDatabase:
      return "database lock";
    case Operation::LockCarryOver:
      return "carry-over lock";
    case Operation::Other:
      return "operation";
  }
  return "operation";
}

static std::string describe(Operation op, const std::string& path, int error, const std::string& detail) {
  std::string msg = operationName(op);
  if (!path.empty()) msg += " " + path;
  if (!detail.empty()) msg += ": " + detail;
  if (error != 0) msg += std::string(": ") + std::strerror(error);
  return msg;
}

Failure::Failure(Operation op, std::string path, int error, std::string detail)
    : std::runtime_error(describe(op, path, error, detail)),
      op_(op),
      path_(std::move(path)),
      error_(error),
      detail_(std::move(detail)) {}

Failure Failure::as(Operation op) const { return Failure(op, path_, error_, detail_); }

}  // namespace paf
