#pragma once
// What the parts of the undo record share among themselves (the recorder,
// its finish from a signal, and the undo), and no other module uses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "paf/undo.h"

namespace paf {

inline constexpr std::array<std::string_view, 2> kUndoFileNames = {"INDIV2.DAT", "NOTES2.DAT"};
// Bytes moved per transfer when a whole file is read for its CRC, and when an
// undo writes its units under the journal.
inline constexpr size_t kUndoTransfer = 256 * 1024;

// The typed path of file 0 (INDIV2.DAT) or 1 (NOTES2.DAT) of the database.
std::string typedPath(std::string_view dbDir, int file);
// The path on this system of one of the records' names in the directory.
std::string recordPath(std::string_view dbDir, std::string_view name);
// Reads up to n bytes at offset; fewer only where the file ends.
size_t preadAll(int fd, uint8_t* to, size_t n, uint64_t offset, const std::string& path);
// The file as it stands.
FileState stateOf(const std::string& host);

}  // namespace paf
