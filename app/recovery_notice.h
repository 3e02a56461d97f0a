#pragma once
// What recovery of an unfinished import's journal did, in the words shown
// to the user (row 14 of the screen, a line of the command line).

#include <string>

#include "paf/recovery.h"

namespace app {

// The one line that tells the user what recovery did; empty when nothing.
std::string recoveryNotice(const paf::Recovery& recovery);

}  // namespace app
