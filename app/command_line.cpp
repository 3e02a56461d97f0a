/*
 * Turns the words of the command line into a call of one command and returns its exit status.
 * runCommandLine looks up the first word in kCommands and passes the rest to that row's run
 * function; the usage and help texts are built from the same table. The run functions of add, undo
 * and history answer --help first, then parse, then call the command proper. A parser that refuses
 * its arguments returns an empty optional with the reason in `why`, which usageError prints above
 * the usage. For add, the options fill one AddRequest in the order given, and the paths are
 * checked last because --batch changes how many are needed.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "paf/code_page.h"
#include "paf/failure.h"

#ifndef TEXTLOOM_VERSION
// Used when the build does not define the version; --version then prints "textloom unknown".
#define TEXTLOOM_VERSION "unknown"
#endif

namespace app {

namespace {

using Arguments = std::span<const std::string>;

// Declared ahead because kCommands holds their addresses, while their bodies need helpers that
// read kCommands.
int runAdd(Arguments args, std::ostream& out, std::ostream& err);
int runUndo(Arguments args, std::ostream& out, std::ostream& err);
int runHistory(Arguments args, std::ostream& out, std::ostream& err);
int runHelp(Arguments args, std::ostream& out, std::ostream& err);
int runVersion(Arguments args, std::ostream& out, std::ostream& err);

// The commands: their usage, their help and their dispatch. A name that
// begins with "--" is an option that stands alone.
struct Command {
  std::string_view name;
  // usageLine splits this at each newline, so the last form must not end with one, or an empty
  // form would be printed.
  std::string_view arguments;  // after the name, in the usage; a line each form
  std::string_view help;       // lines of the help, each indented by two blanks
  // The arguments it gets no longer include the command's name.
  int (*run)(Arguments args, std::ostream& out, std::ostream& err);
};

// The order of the rows is the order in the usage and the help. A new command needs a row here and
// its run function.
constexpr Command kCommands[] = {
    {"add",
     "[--dry-run] [--yes] [--again] [--encoding ENCODING] (--rin N | --name 'SURNAME, Given' | --all) DIR "
     "TEXTFILE\n"
     "[--dry-run] [--yes] [--again] --batch LIST DIR",
     "add the lines of TEXTFILE to the notes of the individual RIN N,\n"
     "of the one individual named SURNAME, Given (or SURNAME, Given\n"
     "Second), or of all individuals of the PAF database in DIR, after\n"
     "the checks of the full-screen program; prints a line for each\n"
     "individual that received text\n"
     "--dry-run  write nothing; print the lines each would receive\n"
     "--yes      go on after the warning for a large file, long lines\n"
     "           or a file that is not plain text, and when the text\n"
     "           would not fit whole\n"
     "--again    add the text also where the notes already end with it\n"
     "--encoding cp437|cp1252|utf-8|utf-16|remove\n"
     "           read TEXTFILE in PAF's own code page, as cp1252\n"
     "           (Windows-1252, also Latin-1), as UTF-8 with other\n"
     "           bytes as cp1252, as UTF-16, or remove the bytes\n"
     "           above 127; needed for a file that is neither ASCII,\n"
     "           UTF-8 nor UTF-16 with its byte-order mark\n"
     "--batch LIST  one import of the text files that LIST gives, each\n"
     "           to its individual, a line \"RIN FILE\" or \"SURNAME,\n"
     "           Given<TAB>FILE\" each (FILE beside LIST); nothing is\n"
     "           written unless every line can be imported\n",
     runAdd},
    {"undo", "[--list] DIR",
     "restore INDIV2.DAT and NOTES2.DAT of DIR as they were before the\n"
     "newest import not yet undone, if neither has changed since; run\n"
     "again, the import before it (the last 20 imports are kept)\n"
     "--list     the imports that can be undone, newest first\n",
     runUndo},
    {"history", "[--long] DIR",
     "the imports into DIR, newest first, one line each: when, how,\n"
     "the text, the individuals, the lines added, and whether it can\n"
     "still be undone\n"
     "--long     the text files and the RINs of each below it\n",
     runHistory},
    {"--help", "", "this text\n", runHelp},
    {"--version", "", "the version\n", runVersion},
};

constexpr std::string_view kProgram = "textloom";

// The name must be one in kCommands, as the result of the search is dereferenced without a test
// for the end. The callers pass fixed names of rows.
const Command& commandNamed(std::string_view name) {
  return *std::find_if(std::begin(kCommands), std::end(kCommands),
                       [&](const Command& c) { return c.name == name; });
}

// The usage of a command, a line each of its forms; the lines after the
// first begin with `indent`.
std::string usageLine(const Command& c, std::string_view indent = "       ") {
  std::string text;
  std::string_view forms = c.arguments;
  for (bool first = true;; first = false) {
    // For the last form end is npos and substr takes all that is left. The return has to come
    // before remove_prefix, since npos + 1 would wrap to 0 and the loop would not end.
    const size_t end = forms.find('\n');
    text += std::string(first ? "" : indent) + std::string(kProgram) + " " + std::string(c.name) + " " +
            std::string(forms.substr(0, end)) + "\n";
    if (end == std::string_view::npos) return text;
    forms.remove_prefix(end + 1);
  }
}

// The lines of a command's help: its name, then its help beside and below it.
void printHelpOf(std::ostream& out, const Command& c) {
  out << "  " << c.name;
  std::string_view help = c.help;
  for (bool first = true; !help.empty(); first = false) {
    size_t end = help.find('\n');
    std::string_view line = help.substr(0, end);
    // A last line without a newline empties the view, which ends the loop.
    help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
    if (first) {
      // Help begins in column 14, after two blanks and a name padded to 12: "add" is followed by 9
      // blanks. A name of 12 or more characters gets a single blank, and the lines below it keep
      // the 14.
      out << std::string(c.name.size() < 12 ? 12 - c.name.size() : 1, ' ') << line << "\n";
    } else {
      out << std::string(14, ' ') << line << "\n";
    }
  }
}

constexpr std::string_view kExitStatusHelp =
    "Exit status: 0 done whole (add: every individual received the whole text);\n"
    "3 add done in part (notes that reached the line limit, a full note file);\n"
    "1 nothing done (a warning without --yes, a text file that needs\n"
    "--encoding, a name not found or found more than once, a problem on a\n"
    "line of a batch list, a damaged or locked database, nothing to undo);\n"
    "2 a usage error, or a database or text file that cannot be read.\n";

// "add --help", "undo --help": that command's usage and help.
int helpOf(const Command& c, std::ostream& out) {
  out << "Usage: " << usageLine(c) << "\n";
  printHelpOf(out, c);
  if (c.name == "add") out << "\n" << kExitStatusHelp;
  return kExitDone;
}

// Runs before any parsing, so --help is answered even beside arguments that would be refused.
// After "--" the word is a path like others.
bool asksForHelp(Arguments args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help") return true;
  }
  return false;
}

std::string usage() {
  std::string text;
  std::string options;
  for (const Command& c : kCommands) {
    // Options that stand alone are collected into one last line, "textloom --help | --version",
    // instead of a line each.
    if (c.name.starts_with("--")) {
      options += (options.empty() ? "" : " | ") + std::string(c.name);
      continue;
    }
    // Only the first command finds the text empty and gets "Usage: "; the others get seven blanks
    // of the same width. usageLine indents the further forms of a command by the same seven.
    text += text.empty() ? "Usage: " : "       ";
    text += usageLine(c);
  }
  if (!options.empty()) text += "       " + std::string(kProgram) + " " + options + "\n";
  return text;
}

int runHelp(Arguments, std::ostream& out, std::ostream&) {
  out << usage() << "\n"
      << "Appends the lines of a text file to the notes of individuals in a PAF 2.x\n"
      << "database. Without arguments, textloom is the full-screen program.\n\n";
  for (const Command& c : kCommands) printHelpOf(out, c);
  out << "\n" << kExitStatusHelp;
  return kExitDone;
}

int runVersion(Arguments, std::ostream& out, std::ostream&) {
  out << kProgram << " " << TEXTLOOM_VERSION << "\n";
  return kExitDone;
}

// The words of a text, without the blanks around and between them.
std::vector<std::string_view> wordsOf(std::string_view text) {
  // The words are views into the text, so they are valid only as long as the characters it refers
  // to.
  std::vector<std::string_view> words;
  for (size_t at = text.find_first_not_of(' '); at != std::string_view::npos;
       at = text.find_first_not_of(' ', at)) {
    // The last word has no blank after it; min turns the npos of find into the end of the text.
    size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

// The words before the first comma become the surname, with one blank between them; after it, the
// first word is the first name and the rest the second name. "VAN  DYKE, Mary Ann Lee" gives "VAN
// DYKE", "Mary" and "Ann Lee". Without a comma only lastName is set. An empty surname is not
// refused here; applyValue does that.
void splitName(std::string_view name, AddRequest& request) {
  const size_t comma = name.find(',');
  std::string surname;
  for (std::string_view word : wordsOf(name.substr(0, comma)))
    surname += (surname.empty() ? "" : " ") + std::string(word);
  request.lastName = surname;
  if (comma == std::string_view::npos) return;
  std::vector<std::string_view> given = wordsOf(name.substr(comma + 1));
  if (given.empty()) return;
  request.firstName = std::string(given.front());
  // This appends, so secondName must be empty on entry. A second --name would add to the first,
  // but parseAddArguments refuses a request with two targets.
  for (size_t i = 1; i < given.size(); ++i) request.secondName += (i == 1 ? "" : " ") + std::string(given[i]);
}

namespace {

// "N" as a RIN: a whole number from 1 up.
std::optional<long> rinOf(std::string_view text) {
  long rin = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rin);
  // from_chars stops at the first character that is no digit, so comparing the end refuses "12a".
  // A number too large for a long sets ec, and "-3" is read but fails the test for 1.
  if (ec != std::errc() || end != text.data() + text.size() || rin < 1) return std::nullopt;
  return rin;
}

// The readings that --encoding names.
std::optional<paf::TextReading> readingNamed(std::string_view name) {
  using paf::TextReading;
  constexpr std::pair<std::string_view, TextReading> kNames[] = {
      {"cp437", TextReading::CodePage437},     {"cp1252", TextReading::Windows1252},
      {"utf-8", TextReading::Utf8Windows1252}, {"utf-16", TextReading::Utf16},
      {"remove", TextReading::Remove},
  };
  // The match is exact, so "UTF-8" in capitals is refused.
  for (auto [n, reading] : kNames)
    if (n == name) return reading;
  return std::nullopt;
}

int runAdd(Arguments args, std::ostream& out, std::ostream& err) {
  // Has to come before the parser, which would refuse --help as an unknown option.
  if (asksForHelp(args)) return helpOf(commandNamed("add"), out);
  std::string why;
  std::optional<AddRequest> request = parseAddArguments(args, why);
  if (!request) return usageError(err, why);
  return addCommand(*request, out, err);
}

// The one option a command takes and its database directory.
struct DirAndFlag {
  std::string dir;
  bool flag = false;
};
// Shared by undo and history: `flag` is the one option accepted, and `command` serves only the
// message. The option may stand before or after the directory, and repeating it changes nothing.
std::optional<DirAndFlag> dirAndFlag(Arguments args, std::string_view flag, std::string_view command,
                                     std::string& why) {
  DirAndFlag result;
  std::vector<std::string> paths;
  bool optionsEnd = false;
  for (const std::string& arg : args) {
    // A lone "-" counts as a path, and so does every word after "--", which lets a directory name
    // begin with a dash.
    if (optionsEnd || !arg.starts_with("-") || arg == "-") {
      paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == flag) {
      result.flag = true;
    } else {
      why = "unknown option \"" + visible(arg) + "\"";
      return std::nullopt;
    }
  }
  if (paths.size() != 1) {
    why = std::string(command) + " needs one database directory";
    return std::nullopt;
  }
  result.dir = paths[0];
  return result;
}

int runUndo(Arguments args, std::ostream& out, std::ostream& err) {
  if (asksForHelp(args)) return helpOf(commandNamed("undo"), out);
  std::string why;
  std::optional<DirAndFlag> a = dirAndFlag(args, "--list", "undo", why);
  if (!a) return usageError(err, why);
  // With --list nothing is undone: the history is printed, limited to the imports that can be
  // undone and without the lines of --long.
  if (a->flag) return historyCommand(a->dir, false, true, out, err);
  return undoCommand(a->dir, out, err);
}

int runHistory(Arguments args, std::ostream& out, std::ostream& err) {
  if (asksForHelp(args)) return helpOf(commandNamed("history"), out);
  std::string why;
  std::optional<DirAndFlag> a = dirAndFlag(args, "--long", "history", why);
  if (!a) return usageError(err, why);
  return historyCommand(a->dir, a->flag, false, out, err);
}

}  // namespace

// The test for whole comes first, so an import with no targets counts as done. With 5 targets, 3
// whole and 4 that received text, the result is kExitPartly; with none that received text it is
// kExitNotDone.
int importExitStatus(const ImportTally& tally) {
  if (tally.whole == tally.targets) return kExitDone;
  return tally.received == 0 ? kExitNotDone : kExitPartly;
}

// Shows control bytes in caret form, so that a name from a file or an argument cannot break a line
// or drive the terminal. A tab, 0x09, becomes "^I" because 0x09 ^ 0x40 is 0x49, and 0x7F becomes
// "^?". Bytes from 0x80 up pass unchanged, which keeps UTF-8 characters whole.
std::string visible(std::string_view text) {
  std::string shown;
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += ch;
    }
  }
  return shown;
}

// Prints `why` as it is, so a caller that quotes an argument passes it through visible first.
// Returning the status lets a caller report and return in one statement.
int usageError(std::ostream& err, const std::string& why) {
  err << kProgram << ": " << why << "\n" << usage();
  return kExitUsage;
}

namespace {

// Must name the same options as the branches of applyValue, which accepts an option it does not
// know without storing anything.
bool takesValue(std::string_view option) {
  return option == "--rin" || option == "--name" || option == "--encoding" || option == "--batch";
}

// The options that say who receives the text; parseAddArguments counts them and wants exactly one.
// A new one must be added here, or it could be combined with another.
bool namesTarget(std::string_view option) {
  return option == "--all" || option == "--rin" || option == "--name" || option == "--batch";
}

// An option with its value; false, with the reason in `why`, when the value
// is refused.
bool applyValue(std::string_view option, std::string_view text, AddRequest& request, std::string& why) {
  if (option == "--rin") {
    std::optional<long> rin = rinOf(text);
    if (!rin) {
      why = "--rin needs a whole number from 1 up, not \"" + visible(text) + "\"";
      return false;
    }
    request.target = AddRequest::Target::Rin;
    request.rin = *rin;
  } else if (option == "--batch") {
    request.target = AddRequest::Target::Batch;
    request.batchList = std::string(text);
  } else if (option == "--encoding") {
    std::optional<paf::TextReading> reading = readingNamed(text);
    if (!reading) {
      why = "--encoding takes cp437, cp1252, utf-8, utf-16 or remove, not \"" + visible(text) + "\"";
      return false;
    }
    // When --encoding is given more than once, the last one holds.
    request.reading = *reading;
  } else if (option == "--name") {
    // Names are held in PAF's code page: a name given in UTF-8 is turned
    // into it as the name prompts turn what is typed; other bytes are taken
    // as code page bytes already.
    std::string name = paf::isValidUtf8(text) ? paf::utf8ToCodePage437(text) : std::string(text);
    splitName(name, request);
    // An empty value, blanks alone or ", Mary" all leave the surname empty.
    if (request.lastName.empty()) {
      why = "--name needs a surname before the comma";
      return false;
    }
    request.target = AddRequest::Target::Name;
  }
  return true;
}

// An option without a value; false, with the reason, for one add does not
// know.
bool applyFlag(std::string_view option, AddRequest& request, std::string& why) {
  // Only words without "=" get here, as the caller has already dealt with those that carry a
  // value.
  if (option == "--dry-run") {
    request.dryRun = true;
  } else if (option == "--yes") {
    request.yes = true;
  } else if (option == "--again") {
    request.again = true;
  } else if (option == "--all") {
    request.target = AddRequest::Target::All;
  } else {
    why = "unknown option \"" + visible(option) + "\"";
    return false;
  }
  return true;
}

// The paths after the options: DIR and TEXTFILE, or DIR alone with --batch.
bool applyPaths(const std::vector<std::string>& paths, AddRequest& request, std::string& why) {
  // The target is set by the options, so this must run after all of them are read; --batch may
  // stand after the paths.
  const bool batch = request.target == AddRequest::Target::Batch;
  if (paths.size() != (batch ? 1u : 2u)) {
    why = batch ? "add --batch needs a list and a database directory"
                : "add needs a database directory and a text file";
    return false;
  }
  // The directory is the first path in both forms; the batch list is not a path here but the value
  // of --batch.
  request.dir = paths[0];
  if (!batch) request.textFile = paths[1];
  return true;
}

}  // namespace

// Options and paths may be mixed in any order. Options are applied as they are met, and the number
// of targets and of paths is checked after the last word, so a bad option is reported before a
// missing path.
std::optional<AddRequest> parseAddArguments(std::span<const std::string> args, std::string& why) {
  AddRequest request;
  std::vector<std::string> paths;
  int targets = 0;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (optionsEnd || !arg.starts_with("-") || arg == "-") {
      paths.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    // --rin N and --rin=N alike; the same for every option with a value.
    std::string_view option = arg.substr(0, arg.find('='));
    // Keeps "--rin=", an empty value that applyValue refuses, apart from "--rin", which has no
    // value yet and takes the next word.
    std::optional<std::string_view> value;
    // For "--rin=12" the option is the first 5 characters and the value starts at 6, giving "12".
    // Only the first "=" divides, so a value may hold others.
    if (option.size() < arg.size()) value = arg.substr(option.size() + 1);
    if (takesValue(option)) {
      // The next word is taken whatever it looks like, even with a leading dash, and advancing i
      // keeps it from being read again as an option or a path.
      if (!value && i + 1 < args.size()) value = std::string_view(args[++i]);
      if (!value) {
        why = std::string(option) + " needs a value";
        return std::nullopt;
      }
      if (!applyValue(option, *value, request, why)) return std::nullopt;
    } else if (value) {
      why = visible(option) + " takes no value";
      return std::nullopt;
    } else if (!applyFlag(arg, request, why)) {
      return std::nullopt;
    }
    // Counts occurrences, not different options: "--rin 3 --rin 4" makes 2 and is refused, just as
    // --rin together with --all is.
    if (namesTarget(option)) ++targets;
  }
  if (targets != 1) {
    why = targets == 0 ? "add needs one of --rin, --name, --all and --batch"
                       : "add takes only one of --rin, --name, --all and --batch";
    return std::nullopt;
  }
  if (!applyPaths(paths, request, why)) return std::nullopt;
  return request;
}

int runCommandLine(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usageError(err, "no command given");
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    // A row such as --version takes no further words, so "--version DIR" is a usage error.
    if (c.name.starts_with("--") && args.size() != 1)
      return usageError(err, std::string(c.name) + " stands alone");
    return c.run(args.subspan(1), out, err);
  }
  // This short form is not a row of kCommands, so the usage does not list it. Words after it are
  // ignored, unlike those after --help.
  if (args[0] == "-h") return runHelp({}, out, err);
  return usageError(err, "unknown command \"" + visible(args[0]) + "\"");
}

}  // namespace app
