#pragma once
// Screens that several end-to-end scenarios expect.

#include <string>

#include "pty_terminal.h"

namespace e2e {

// The candidate screen of an individual without dates or family: the RIN in
// the console number form (" 2 "), the names as shown, and the question.
inline Screen candidateScreen(const std::string& rin, const std::string& names) {
  return Screen()
      .text(4, 10, "RIN " + rin, true)
      .text(4, 25, names, true)
      .text(5, 25, "Born : ")
      .text(10, 16, "Is this the individual you want [")
      .then("Y", true)
      .then("/N] ? ");
}

}  // namespace e2e
