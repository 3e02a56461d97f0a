// notescan: reports problems with the notes of a PAF 2.x database, shows
// and dumps notes as text, and writes a demo database.

#include <iostream>
#include <string>
#include <vector>

#include "tools/notescan/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = notescan::runCommand(args, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "notescan: could not write the output\n";
    return notescan::kExitFailure;
  }
  return code;
}
