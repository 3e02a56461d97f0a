#pragma once
// Drives the real session state machine through the in-memory console.

#include <string>

#include "app/session.h"
#include "console/memory_console.h"

namespace testing_support {

struct SessionRun {
  console::MemoryConsole console;
  app::Session session{console};
  int exitCode = -1;
  std::string error;  // set when the run ended by running out of script

  // Runs from the start screen until Exit, or until the script is used up
  // (then `error` holds the message and the screen stays as it was).
  void run();
};

}  // namespace testing_support
