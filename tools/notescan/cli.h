#pragma once
// The notescan command line. Its commands are one table (commands()), from
// which the usage, the help and the dispatch all come:
//
//   notescan check DIR             report damage to the notes of DIR, and notices
//   notescan show [--raw] DIR RIN  the individual's name and notes as text
//   notescan dump [--raw] DIR      the notes of every individual that has some
//   notescan demo DIR              write a small demo database and SAMPLE.TXT
//   notescan --help | --version
//
// Exit status: 0 done (check: no damage, notices or not); 1 check found
// damage, or show or dump met notes that could not be followed to their end;
// 2 a usage error or a database that cannot be read or written.

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace notescan {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitFailure = 2;

// A command as typed: its operands in order and the options given.
struct Invocation {
  std::vector<std::string> operands;
  bool raw = false;  // --raw
};

struct Command {
  std::string_view name;      // as typed: "show", "--help"
  std::string_view alias;     // another name for it, or ""
  std::string_view options;   // the options it takes, separated by blanks, or ""
  std::string_view operands;  // the names of its operands, separated by blanks: "DIR RIN"
  std::string_view help;      // what it does, in lines separated by '\n'
  int (*run)(const Invocation& invocation, std::ostream& out, std::ostream& err);
};

// Every command, in the order in which the usage and the help list them.
std::span<const Command> commands();

// Runs one command; `args` are the arguments after the program name. Normal
// output goes to `out`, messages to `err`.
int runCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace notescan
