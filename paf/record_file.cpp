// Files of fixed-length records (file_access.h).
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "paf/code_page.h"
#include "paf/file_access.h"
#include "paf/file_access_detail.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/undo.h"
#include "paf/write_overlay.h"

namespace paf {

// --------------------------------------------------------------- RecordFile

RecordFile::RecordFile(std::string_view path, size_t recordLength, Access access,
                       const FileObservers* observers)
    : path_(path), recordLength_(recordLength), observers_(observers) {
  WriteOverlay* overlay = access == Access::ReadWrite && observers ? observers->overlay : nullptr;
  OpenedFile opened;
  if (access == Access::ReadWrite && !overlay) {
    opened = openTyped(path, O_RDWR | O_CREAT | O_NOFOLLOW, host_);
  } else {
    opened = openTyped(path, access == Access::ReadWrite ? O_RDONLY | O_NOFOLLOW : O_RDONLY, host_);
    if (opened.fd < 0 && opened.error == ENOENT) {
      // Read as an empty file; nothing is created. The directory must exist.
      std::string dir = host_.substr(0, host_.find_last_of('/') + 1);
      struct stat st;
      if (dir.empty() || (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        absent_ = true;
        if (overlay) kept_ = &overlay->file(host_, 0);
        return;
      }
    }
  }
  if (opened.fd < 0 && opened.error == ELOOP && access == Access::ReadWrite) {
    // A file to write that is a symbolic link is refused before anything is
    // written: the journal and its recovery know each file by its name in
    // the database directory.
    struct stat st, target;
    if (::lstat(host_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      throw Failure(Operation::Open, path_, 0,
                    ::stat(host_.c_str(), &target) == 0 && !S_ISREG(target.st_mode) ? "not a regular file"
                                                                                    : "a symbolic link");
  }
  if (opened.fd < 0) failOpen(opened, Operation::Open, path_);
  fd_ = opened.fd;
  knownLength_ = opened.size;
  lengthKnown_ = true;
  if (overlay) kept_ = &overlay->file(host_, knownLength_);
}

RecordFile::~RecordFile() {
  if (transaction_) transaction_->release(*this);
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::transferIn(int64_t first, std::span<uint8_t> out) {
  if (first <= 0) throw Failure(Operation::ReadRecord, path_, EINVAL, "record number below 1");
  countRead(path_);
  off_t offset = static_cast<off_t>(first - 1) * static_cast<off_t>(recordLength_);
  if (fd_ >= 0 && !whole_) {
    if (wantImage_ && !imageLoaded_ && !recent_.empty()) loadImage();
    if (const uint8_t* known = knownBytes(static_cast<uint64_t>(offset), out.size())) {
      std::copy_n(known, out.size(), out.begin());
      return;
    }
  }
  std::fill(out.begin(), out.end(), uint8_t{0});
  if (whole_) {
    auto at = static_cast<uint64_t>(offset);
    if (at < whole_->size())
      std::copy_n(whole_->begin() + static_cast<std::ptrdiff_t>(at),
                  std::min<uint64_t>(out.size(), whole_->size() - at), out.begin());
    return;
  }
  if (absent_) {
    if (kept_) kept_->read(static_cast<uint64_t>(offset), out);
    return;
  }
  if (fd_ < 0) throw Failure(Operation::ReadRecord, path_, EBADF);
  if (readAhead_ > out.size() && !recent_.empty() && !kept_)
    return readWindow(static_cast<uint64_t>(offset), out);
  keepTransfer(host_, offset, out.size(), false);
  readAt(fd_, out, static_cast<uint64_t>(offset), Operation::ReadRecord, path_);  // beyond the end: zero
  if (kept_) kept_->read(static_cast<uint64_t>(offset), out);
  if (transaction_) transaction_->overlay(*this, static_cast<uint64_t>(offset), out);
  if (!recent_.empty()) remember(static_cast<uint64_t>(offset), out);
}

void RecordFile::transferOut(int64_t first, std::span<const uint8_t> data) {
  if (first <= 0) throw Failure(Operation::WriteRecord, path_, EINVAL, "record number below 1");
  countWrite(path_, host_, first, recordLength_);
  off_t offset = static_cast<off_t>(first - 1) * static_cast<off_t>(recordLength_);
  if (kept_) {
    kept_->write(static_cast<uint64_t>(offset), data, fd_, path_);
    return;
  }
  if (fd_ < 0) throw Failure(Operation::WriteRecord, path_, EBADF, "the file is open for reading only");
  const uint8_t* now = knownBytes(static_cast<uint64_t>(offset), data.size());
  if (skipUnchangedWrites_ && now && std::equal(data.begin(), data.end(), now))
    return;  // nothing would change
  // The write as asked for, whether it reaches the file now or when the
  // transaction's group of individuals ends.
  keepTransfer(host_, offset, data.size(), true);
  if (UndoRecorder* undo = observers_ ? observers_->undo : nullptr)
    undo->beforeWrite(*this, fd_, static_cast<uint64_t>(offset), data.data(), data.size());
  // Under a transaction, the bytes it holds back until its group of
  // individuals ends are not written now.
  const size_t from = transaction_ ? transaction_->stage(*this, static_cast<uint64_t>(offset), data) : 0;
  // Only this handle writes the file: a length known before is known after.
  const bool lengthWasKnown = lengthKnown_;
  if (from < data.size()) lengthKnown_ = false;
  if (from < data.size()) {
    writeAt(fd_, data.subspan(from), static_cast<uint64_t>(offset) + from, Operation::WriteRecord, path_);
    if (lengthWasKnown) {
      knownLength_ = std::max(knownLength_, static_cast<uint64_t>(offset) + data.size());
      lengthKnown_ = true;
    }
    reportFileOp(FileOp::Kind::Write, host_, static_cast<uint64_t>(offset) + from, data.subspan(from));
  }
  if (!recent_.empty()) remember(static_cast<uint64_t>(offset), data);
}

void RecordFile::loadWhole() {
  std::vector<uint8_t> bytes(static_cast<size_t>(length()));
  if (!bytes.empty()) transferIn(1, bytes);  // records beyond the end read as zero bytes
  whole_ = std::move(bytes);
}

void RecordFile::keepRecentRecords(bool skipUnchangedWrites) {
  skipUnchangedWrites_ = skipUnchangedWrites;
  if (recent_.empty()) recent_.resize(kRecentTransfers);
}

void RecordFile::keepImage() { wantImage_ = !kept_ && !absent_; }

// The image is read at the first read after keepImage or forgetRecent, as
// any read is: with what a journal holds back laid over the file's bytes.
void RecordFile::loadImage() {
  imageLoaded_ = true;
  std::vector<uint8_t> bytes(static_cast<size_t>(length()));
  if (bytes.empty()) return;
  keepTransfer(host_, 0, bytes.size(), false);
  bytes.resize(readAt(fd_, bytes, 0, Operation::ReadRecord, path_));
  if (transaction_) transaction_->overlay(*this, 0, bytes);
  image_.offset = 0;
  image_.bytes = std::move(bytes);
}

void RecordFile::forgetRecent() {
  for (Recent& r : recent_) r.bytes.clear();
  window_.bytes.clear();
  image_.bytes = {};
  imageLoaded_ = false;
}

const uint8_t* RecordFile::knownBytes(uint64_t offset, size_t n) const {
  auto holds = [&](const Recent& r) {
    return !r.bytes.empty() && offset >= r.offset && offset + n <= r.offset + r.bytes.size();
  };
  // Every one of them holds the bytes as they are now: the image, which
  // holds the most, is asked first.
  if (holds(image_)) return image_.bytes.data() + offset;
  if (holds(window_)) return window_.bytes.data() + (offset - window_.offset);
  for (const Recent& r : recent_)
    if (holds(r)) return r.bytes.data() + (offset - r.offset);
  return nullptr;
}

// The records from `offset` on read in one transfer of readAhead_ bytes (as
// far as the file goes), as a read of each would give them.
void RecordFile::readWindow(uint64_t offset, std::span<uint8_t> out) {
  std::vector<uint8_t>& w = window_.bytes;
  w.resize(readAhead_);
  keepTransfer(host_, static_cast<off_t>(offset), w.size(), false);
  try {
    w.resize(readAt(fd_, w, offset, Operation::ReadRecord, path_));
  } catch (...) {
    w.clear();
    throw;
  }
  window_.offset = offset;
  if (transaction_) transaction_->overlay(*this, offset, w);
  std::copy_n(w.begin(), std::min(w.size(), out.size()), out.begin());  // beyond the end: zero
  if (w.size() < out.size()) w.clear();                                 // only whole records are known
}

void RecordFile::remember(uint64_t offset, std::span<const uint8_t> bytes) {
  // What overlaps the new bytes holds them now.
  auto patch = [&](Recent& r) {
    if (r.bytes.empty() || offset >= r.offset + r.bytes.size() || r.offset >= offset + bytes.size()) return;
    const uint64_t from = std::max(offset, r.offset);
    const uint64_t to = std::min(offset + bytes.size(), r.offset + r.bytes.size());
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from - offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(to - offset),
              r.bytes.begin() + static_cast<std::ptrdiff_t>(from - r.offset));
  };
  for (Recent& r : recent_) patch(r);
  patch(window_);
  patch(image_);
  // Bytes known already take no place of their own.
  if (knownBytes(offset, bytes.size())) return;
  Recent& slot = recent_[nextRecent_];
  nextRecent_ = (nextRecent_ + 1) % recent_.size();
  slot.offset = offset;
  slot.bytes.assign(bytes.begin(), bytes.end());
}

void RecordFile::read(int64_t record, std::span<uint8_t> out) { transferIn(record, out); }

void RecordFile::write(int64_t record, std::span<const uint8_t> data) { transferOut(record, data); }

void RecordFile::readRecords(int64_t first, size_t count, std::span<uint8_t> out) {
  (void)count;
  transferIn(first, out);
}

void RecordFile::writeRecords(int64_t first, std::span<const uint8_t> data) { transferOut(first, data); }

void RecordFile::truncate(uint64_t newLength) {
  if (kept_) throw Failure(Operation::WriteRecord, path_, EROFS, "a dry run shortens no file");
  if (fd_ < 0) throw Failure(Operation::WriteRecord, path_, EBADF, "the file is open for reading only");
  if (length() <= newLength) return;
  countWrite(path_, host_, static_cast<int64_t>(newLength / recordLength_) + 1, recordLength_);
  forgetRecent();
  // Under a transaction, held back until its group of individuals ends.
  if (transaction_) return transaction_->truncate(*this, newLength);
  lengthKnown_ = false;
  if (::ftruncate(fd_, static_cast<off_t>(newLength)) != 0)
    throw Failure(Operation::WriteRecord, path_, errno);
  reportFileOp(FileOp::Kind::Truncate, host_, newLength);
}

uint64_t RecordFile::length() {
  if (kept_) return kept_->length();
  if (transaction_) return transaction_->lengthOf(*this);
  if (absent_) return 0;
  if (lengthKnown_) return knownLength_;
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw Failure(Operation::FileLength, path_, fd_ < 0 ? EBADF : errno);
  knownLength_ = static_cast<uint64_t>(st.st_size);
  lengthKnown_ = true;
  return knownLength_;
}

void RecordFile::sync() {
  if (fd_ < 0 || kept_) return;
  if (::fsync(fd_) != 0) throw Failure(Operation::Sync, path_, errno);
  reportFileOp(FileOp::Kind::Sync, host_);
}

void RecordFile::close() {
  absent_ = false;
  whole_.reset();
  kept_ = nullptr;
  recent_.clear();
  window_.bytes.clear();
  image_.bytes = {};
  wantImage_ = imageLoaded_ = false;
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Failure(Operation::Close, path_, errno);
}

}  // namespace paf
