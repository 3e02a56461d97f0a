#pragma once
// The file operations of the journal and of its recovery, each reported to
// the test hooks (paf/io_hooks.h) as the change it makes to the disk.

#include <cstdint>
#include <span>
#include <string>

#include "paf/failure.h"

namespace paf::journal {

std::string baseName(const std::string& host);
// The directory part of a path, with its slash; empty for the current one.
std::string directoryOf(const std::string& host);

void writeAll(int fd, const std::string& path, std::span<const uint8_t> bytes, uint64_t offset,
              Operation op = Operation::WriteRecord);
// Reads out from offset; bytes beyond the end are zero.
void readAll(int fd, const std::string& path, std::span<uint8_t> out, uint64_t offset);
void syncFile(int fd, const std::string& path);
void truncateFile(int fd, const std::string& path, uint64_t length);
void syncDirectory(const std::string& dir);
// Allocates the file's blocks over [from, to) (fallocate with `mode`),
// again when a signal interrupts it: 0, or the error.
int allocate(int fd, int mode, uint64_t from, uint64_t to);
void removeFile(const std::string& path);
// The lock tells a journal of an import in progress from one that a dead
// process left: only the second may be recovered by another process.
void lockJournal(int fd, const std::string& path);

// Creates the journal holding `header`, locked, and returns its descriptor.
// Where the system allows it, the file is written and flushed before its
// name appears, so that no file of the journal's name is ever seen empty or
// torn.
int createJournal(const std::string& path, const std::string& dir, std::span<const uint8_t> header);

// The identity of the running system: after a restart, writes that were not
// flushed may be lost. Empty when the system does not tell.
std::string bootId();

}  // namespace paf::journal
