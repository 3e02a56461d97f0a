/*
 * Prepares the end of an import's undo record ahead of time, so that a signal can finish the
 * record without allocating memory or reading the data files. Arming makes the saved units
 * durable, then copies the end bytes, paths and descriptor into fixed globals. Settling uses only
 * those globals and system calls, and either puts the record in place or removes it. The
 * descriptor is borrowed from the recorder, so it must stay open while armed.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "paf/coding.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/import_history.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/journal_files.h"
#include "paf/name_changes.h"
#include "paf/undo.h"
#include "paf/undo_detail.h"
#include "paf/undo_layout.h"

namespace paf {

namespace ul = undo;

// ------------------------------------------------ finished from a signal

namespace {

constexpr size_t kPathMax = 4096;
char gNewPath[kPathMax];
char gRecordPath[kPathMax];
char gDirPath[kPathMax];
char gFolderPath[kPathMax];
uint8_t gEnd[ul::kEndSize];
off_t gEndAt = 0;
int gRecordFd = -1;
volatile sig_atomic_t gArmed = 0;  // 1: put gEnd in place; 2: remove the record in progress
constexpr sig_atomic_t kPutInPlace = 1;
constexpr sig_atomic_t kRemove = 2;

// False when the path and its closing NUL do not fit: 4095 characters is the longest taken.
bool copyPath(char* to, const std::string& from) {
  if (from.size() >= kPathMax) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

}  // namespace

void UndoRecorder::armSignalFinish() {
  // Each early return below leaves this at 0, and settling then touches no file.
  gArmed = 0;
  if (fd_ < 0) return;
  makeDurable();
  std::array<FileState, 2> now;
  for (size_t i = 0; i < files_.size(); ++i) now[i] = stateOf(files_[i].host);
  const bool asFound = asFoundNow(now);
  const std::string end = endBytes(now);
  recordHost_ = undoRecordDestination(dbDir_);
  static_assert(sizeof gEnd == ul::kEndSize);
  if (end.size() != sizeof gEnd || !copyPath(gNewPath, newHost_) || !copyPath(gRecordPath, recordHost_) ||
      !copyPath(gDirPath, dirHost_.empty() ? std::string(".") : dirHost_) ||
      !copyPath(gFolderPath, journal::directoryOf(recordHost_)))
    return;
  std::memcpy(gEnd, end.data(), sizeof gEnd);
  gEndAt = static_cast<off_t>(written_);
  gRecordFd = fd_;
  gArmed = asFound ? kRemove : kPutInPlace;
}

void UndoRecorder::disarmSignalFinish() noexcept {
  // Another recorder's arming is left alone.
  if (gRecordFd == fd_) gArmed = 0;
}

void settleUndoRecordNow() noexcept {
  const sig_atomic_t armed = gArmed;
  // Cleared first, so that a second call does nothing.
  gArmed = 0;
  if (armed == kRemove) {
    ::unlink(gNewPath);
  } else if (armed == kPutInPlace) {
    // What the run in progress saved after the arming is of no use: the
    // files are back as they were then.
    if (::pwrite(gRecordFd, gEnd, sizeof gEnd, gEndAt) != static_cast<ssize_t>(sizeof gEnd)) return;
    // Cuts off units written after the arming: with gEndAt 1000 and 55 end bytes, the file becomes
    // 1055 long. A reader rejects a record with bytes after its crc.
    if (::ftruncate(gRecordFd, gEndAt + static_cast<off_t>(sizeof gEnd)) != 0) return;
    // Flushed before the rename, so that the final name does not reach the disk ahead of the
    // bytes.
    if (::fdatasync(gRecordFd) != 0) return;
    if (::rename(gNewPath, gRecordPath) != 0) return;
    // The record is in its folder now; the import's own directory is
    // flushed below, with the record's.
    int folder = ::open(gFolderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  } else {
    return;
  }
  int dir = ::open(gDirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace paf
