#pragma once
// What the command line says of a failure, on one line of its errors.

#include <string>

#include "paf/failure.h"

namespace app {

// The failure as a sentence of the command line, without the program's name.
std::string failureMessage(const paf::Failure& failure);

}  // namespace app
