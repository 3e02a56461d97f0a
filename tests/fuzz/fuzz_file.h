#pragma once
// The fuzz input as a real file: the system reads everything through files.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Writes the bytes to a file of this process in a scratch directory and
// returns its path; the same path is reused by every run.
std::string asFile(const std::string& name, const uint8_t* data, size_t size);
// The scratch directory, with a trailing slash.
const std::string& scratchDir();

}  // namespace fuzzing
