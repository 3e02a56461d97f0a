#pragma once
// The notescan command line.
//
//   notescan check DIR       report every problem with the notes of DIR
//   notescan show DIR RIN    the individual's name and notes as text
//   notescan dump DIR        the notes of every individual that has some
//   notescan demo DIR        write a small demo database and SAMPLE.TXT
//   notescan --help | --version
//
// Exit status: 0 done (check: no problems); 1 check found problems, or show
// or dump met notes that could not be followed to their end; 2 a usage error
// or a database that cannot be read or written.

#include <ostream>
#include <span>
#include <string>

namespace notescan {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitFailure = 2;

// Runs one command; `args` are the arguments after the program name. Normal
// output goes to `out`, messages to `err`.
int runCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace notescan
