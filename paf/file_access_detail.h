#pragma once
// What the parts of the file-access layer share among themselves, and no
// other module uses: the test hooks' counters and the opening of a file by
// its typed path.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "paf/file_access.h"

namespace paf {

// The test hooks (io_hooks.h): a record read or write counted, and a
// transfer kept for a program that repeats them.
void countRead(const std::string& path);
void countWrite(const std::string& path, const std::string& host, int64_t record, size_t length);
void keepTransfer(const std::string& host, off_t offset, size_t length, bool write);

// Opens the file of a typed path: a file found before under another spelling
// is opened again while it is there; `host` gets the path opened.
OpenedFile openTyped(std::string_view typed, int flags, std::string& host);

}  // namespace paf
