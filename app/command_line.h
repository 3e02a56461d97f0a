#pragma once
// The command line of textloom, for scripts. Without arguments main runs the
// full-screen program instead.
//
//   textloom add [--dry-run] [--yes] [--again] [--encoding ENCODING] (--rin N | --name 'SURNAME, Given' |
//   --all)
//                DIR TEXTFILE
//   textloom add [--dry-run] [--yes] [--again] [--encoding ENCODING] --batch LIST DIR
//   textloom undo [--list] DIR
//   textloom history [--long] DIR
//   textloom --help | --version
//
// DIR and TEXTFILE are paths of this system as they stand; the PAF files in
// DIR are found without regard to case.
//
// Exit status: 0 done whole; 3 done in part (notes cut at the line limit, or
// a note file full before the text was all in); 1 nothing done (a warning
// without --yes, a text file that needs --encoding, a name not found or found
// more than once, a damaged or locked database, nothing to undo); 2 a usage error, or a database or text
// file that cannot be read.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "paf/file_access.h"

namespace app {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNotDone = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPartly = 3;

// How much of the text the targets of one `add` received.
struct ImportTally {
  long targets = 0;   // the individuals the text was for
  long whole = 0;     // those that received all of it
  long received = 0;  // those that received at least one line
};
// 0 when every target received the whole text, 1 when none received a line,
// otherwise 3.
int importExitStatus(const ImportTally& tally);

// `text` with its control characters made visible as ^X (ESC as ^[, a line
// feed as ^J, DEL as ^?), for echoing what was typed.
std::string visible(std::string_view text);

// What `add` was asked to do.
struct AddRequest {
  enum class Target { Rin, Name, All, Batch };
  bool dryRun = false;
  bool yes = false;
  // --encoding: how the text file's bytes are read; AsFound when not given.
  paf::TextReading reading = paf::TextReading::AsFound;
  // Add the text also to notes that already end with it.
  bool again = false;
  Target target = Target::Rin;
  long rin = 0;
  // --name as add prints a name, "SURNAME, Given Second": the text before
  // the first comma, then the first word after it and the rest, each without
  // the blanks around it (the rest with one blank between its words).
  std::string lastName = {};
  std::string firstName = {};
  std::string secondName = {};
  std::string dir = {};
  std::string textFile = {};
  std::string batchList = {};  // Batch: the list file (batch_list.h)
};

// "SURNAME, Given Second" into the lastName, firstName and secondName of
// `request`, as --name takes a name.
void splitName(std::string_view name, AddRequest& request);

// The arguments of `add` (after the word add), or nothing with the reason in
// `why`.
std::optional<AddRequest> parseAddArguments(std::span<const std::string> args, std::string& why);

// The usage error: `why` and the usage, on `err`; returns kExitUsage.
int usageError(std::ostream& err, const std::string& why);

// A signal asks the command line to stop: main's handler calls requestStop,
// and a command that changes a database stops at its next safe point, with
// every individual complete before it kept. 0 when no signal came.
void requestStop(int signal) noexcept;
int stopRequested() noexcept;

// The commands that change a database (command_add.cpp).
int addCommand(const AddRequest& request, std::ostream& out, std::ostream& err);
int undoCommand(const std::string& dir, std::ostream& out, std::ostream& err);

// The history of imports of a database, newest first, one line an import;
// with `withRins` the RINs and text files of each on the lines below it;
// with `undoableOnly` only the imports that can still be undone
// (command_history.cpp).
int historyCommand(const std::string& dir, bool withRins, bool undoableOnly, std::ostream& out,
                   std::ostream& err);

// Runs one command; `args` are the arguments after the program name (not
// empty). Normal output goes to `out`, messages to `err`.
int runCommandLine(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace app
