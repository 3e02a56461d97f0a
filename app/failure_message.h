#pragma once
// What the command line says of a failure: one sentence that names the file
// as it is spelled on disk, what could not be done with it and why, in the
// program's own words.

#include <string>
#include <string_view>

#include "paf/failure.h"

namespace app {

// The failure as a sentence of the command line, without the program's name:
// "paf/NOTES2.DAT could not be written: the disk is full",
// "not enough memory to read paf/NAME2.DAT".
std::string failureMessage(const paf::Failure& failure);

// What could not be done with a file ("opened", "read", "written", ...), or
// nothing for the operations that are told by their detail alone.
const char* pastOf(paf::Operation op);

// A path as it is spelled on disk: each name as found without regard to
// case; a name that is not there as typed, or in PAF's spelling when it is
// one of PAF's files (the spelling an open creates it under).
std::string pathOnDisk(std::string_view path);

}  // namespace app
