#pragma once
// The command line of textloom, for scripts. Without arguments main runs the
// full-screen program instead.
//
//   textloom add [--dry-run] [--yes] [--encoding ENCODING] (--rin N | --name 'SURNAME, Given' | --all)
//                DIR TEXTFILE
//   textloom undo DIR
//   textloom --help | --version
//
// DIR and TEXTFILE are paths of this system as they stand; the PAF files in
// DIR are found without regard to case.
//
// Exit status: 0 done; 1 not done (a warning without --yes, a text file that
// needs --encoding, a name not found or found more than once, a damaged or
// locked database, nothing to undo); 2 a usage error, or a database or text
// file that cannot be read.

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "paf/file_access.h"

namespace app {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNotDone = 1;
inline constexpr int kExitUsage = 2;

// What `add` was asked to do.
struct AddRequest {
  enum class Target { Rin, Name, All };
  bool dryRun = false;
  bool yes = false;
  // --encoding: how the text file's bytes are read; AsFound when not given.
  paf::TextReading reading = paf::TextReading::AsFound;
  Target target = Target::Rin;
  long rin = 0;
  std::string lastName = {};   // --name: the text before the first comma, as given
  std::string firstName = {};  // the text after it, without the blanks that follow the comma
  std::string dir = {};
  std::string textFile = {};
};

// The arguments of `add` (after the word add), or nothing with the reason in
// `why`.
std::optional<AddRequest> parseAddArguments(std::span<const std::string> args, std::string& why);

// The usage error: `why` and the usage, on `err`; returns kExitUsage.
int usageError(std::ostream& err, const std::string& why);

// The commands that change a database (command_add.cpp).
int addCommand(const AddRequest& request, std::ostream& out, std::ostream& err);
int undoCommand(const std::string& dir, std::ostream& out, std::ostream& err);

// Runs one command; `args` are the arguments after the program name (not
// empty). Normal output goes to `out`, messages to `err`.
int runCommandLine(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace app
