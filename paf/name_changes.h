#pragma once
// Changes to the names of a directory, and the flush of them, each reported
// to the test hooks (paf/io_hooks.h) as the change it makes to the disk: for
// the undo records and the history of imports, whose failures to remove or
// flush are the caller's to weigh. None throws; each change returns whether
// it was made (errno tells why not).

#include <string>

namespace paf {

bool removeName(const std::string& host);
bool renameFile(const std::string& from, const std::string& to);
bool makeFolder(const std::string& host);
// The directory's names are on the disk; a directory that cannot be opened
// or flushed is passed over. An empty path is the current directory.
void flushNames(const std::string& dir);

}  // namespace paf
