#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "paf/code_page.h"
#include "paf/failure.h"

#ifndef TEXTLOOM_VERSION
#define TEXTLOOM_VERSION "unknown"
#endif

namespace app {

namespace {

using Arguments = std::span<const std::string>;

int runAdd(Arguments args, std::ostream& out, std::ostream& err);
int runUndo(Arguments args, std::ostream& out, std::ostream& err);
int runHelp(Arguments args, std::ostream& out, std::ostream& err);
int runVersion(Arguments args, std::ostream& out, std::ostream& err);

// The commands: their usage, their help and their dispatch. A name that
// begins with "--" is an option that stands alone.
struct Command {
  std::string_view name;
  std::string_view arguments;  // after the name, in the usage
  std::string_view help;       // lines of the help, each indented by two blanks
  int (*run)(Arguments args, std::ostream& out, std::ostream& err);
};

constexpr Command kCommands[] = {
    {"add", "[--dry-run] [--yes] [--again] (--rin N | --name 'SURNAME, Given' | --all) DIR TEXTFILE",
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
     "           UTF-8 nor UTF-16 with its byte-order mark\n",
     runAdd},
    {"undo", "DIR",
     "restore INDIV2.DAT and NOTES2.DAT of DIR as they were before the\n"
     "last import, if neither has changed since that import ended\n",
     runUndo},
    {"--help", "", "this text\n", runHelp},
    {"--version", "", "the version\n", runVersion},
};

constexpr std::string_view kProgram = "textloom";

const Command& commandNamed(std::string_view name) {
  return *std::find_if(std::begin(kCommands), std::end(kCommands),
                       [&](const Command& c) { return c.name == name; });
}

std::string usageLine(const Command& c) {
  return std::string(kProgram) + " " + std::string(c.name) + " " + std::string(c.arguments) + "\n";
}

// The lines of a command's help: its name, then its help beside and below it.
void printHelpOf(std::ostream& out, const Command& c) {
  out << "  " << c.name;
  std::string_view help = c.help;
  for (bool first = true; !help.empty(); first = false) {
    size_t end = help.find('\n');
    std::string_view line = help.substr(0, end);
    help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
    if (first) {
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
    "--encoding, a name not found or found more than once, a damaged or locked\n"
    "database, nothing to undo); 2 a usage error, or a database or text file\n"
    "that cannot be read.\n";

// "add --help", "undo --help": that command's usage and help.
int helpOf(const Command& c, std::ostream& out) {
  out << "Usage: " << usageLine(c) << "\n";
  printHelpOf(out, c);
  if (c.name == "add") out << "\n" << kExitStatusHelp;
  return kExitDone;
}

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
    if (c.name.starts_with("--")) {
      options += (options.empty() ? "" : " | ") + std::string(c.name);
      continue;
    }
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
  std::vector<std::string_view> words;
  for (size_t at = text.find_first_not_of(' '); at != std::string_view::npos;
       at = text.find_first_not_of(' ', at)) {
    size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// "SURNAME, Given Second" into its three parts.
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
  for (size_t i = 1; i < given.size(); ++i) request.secondName += (i == 1 ? "" : " ") + std::string(given[i]);
}

// "N" as a RIN: a whole number from 1 up.
std::optional<long> rinOf(std::string_view text) {
  long rin = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rin);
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
  for (auto [n, reading] : kNames)
    if (n == name) return reading;
  return std::nullopt;
}

int runAdd(Arguments args, std::ostream& out, std::ostream& err) {
  if (asksForHelp(args)) return helpOf(commandNamed("add"), out);
  std::string why;
  std::optional<AddRequest> request = parseAddArguments(args, why);
  if (!request) return usageError(err, why);
  return addCommand(*request, out, err);
}

int runUndo(Arguments args, std::ostream& out, std::ostream& err) {
  if (asksForHelp(args)) return helpOf(commandNamed("undo"), out);
  if (args.size() != 1) return usageError(err, "undo needs one database directory");
  return undoCommand(args[0], out, err);
}

}  // namespace

int importExitStatus(const ImportTally& tally) {
  if (tally.whole == tally.targets) return kExitDone;
  return tally.received == 0 ? kExitNotDone : kExitPartly;
}

std::string visible(std::string_view text) {
  std::string shown;
  for (char ch : text) {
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

int usageError(std::ostream& err, const std::string& why) {
  err << kProgram << ": " << why << "\n" << usage();
  return kExitUsage;
}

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
    // --rin N and --rin=N alike; the same for --name.
    std::string_view option = arg.substr(0, arg.find('='));
    std::optional<std::string_view> value;
    if (option.size() < arg.size()) value = arg.substr(option.size() + 1);
    auto takeValue = [&]() -> std::optional<std::string_view> {
      if (value) return value;
      if (i + 1 < args.size()) return std::string_view(args[++i]);
      why = std::string(option) + " needs a value";
      return std::nullopt;
    };
    if (value && option != "--rin" && option != "--name" && option != "--encoding") {
      why = visible(option) + " takes no value";
      return std::nullopt;
    }
    if (arg == "--") {
      optionsEnd = true;
    } else if (option == "--dry-run") {
      request.dryRun = true;
    } else if (option == "--yes") {
      request.yes = true;
    } else if (option == "--again") {
      request.again = true;
    } else if (option == "--all") {
      request.target = AddRequest::Target::All;
      ++targets;
    } else if (option == "--rin") {
      std::optional<std::string_view> text = takeValue();
      if (!text) return std::nullopt;
      std::optional<long> rin = rinOf(*text);
      if (!rin) {
        why = "--rin needs a whole number from 1 up, not \"" + visible(*text) + "\"";
        return std::nullopt;
      }
      request.target = AddRequest::Target::Rin;
      request.rin = *rin;
      ++targets;
    } else if (option == "--encoding") {
      std::optional<std::string_view> text = takeValue();
      if (!text) return std::nullopt;
      std::optional<paf::TextReading> reading = readingNamed(*text);
      if (!reading) {
        why = "--encoding takes cp437, cp1252, utf-8, utf-16 or remove, not \"" + std::string(*text) + "\"";
        return std::nullopt;
      }
      request.reading = *reading;
    } else if (option == "--name") {
      std::optional<std::string_view> text = takeValue();
      if (!text) return std::nullopt;
      // Names are held in PAF's code page: a name given in UTF-8 is turned
      // into it as the name prompts turn what is typed; other bytes are
      // taken as code page bytes already.
      std::string name = paf::isValidUtf8(*text) ? paf::utf8ToCodePage437(*text) : std::string(*text);
      splitName(name, request);
      if (request.lastName.empty()) {
        why = "--name needs a surname before the comma";
        return std::nullopt;
      }
      request.target = AddRequest::Target::Name;
      ++targets;
    } else {
      why = "unknown option \"" + visible(arg) + "\"";
      return std::nullopt;
    }
  }
  if (targets != 1) {
    why = targets == 0 ? "add needs one of --rin, --name and --all"
                       : "add takes only one of --rin, --name and --all";
    return std::nullopt;
  }
  if (paths.size() != 2) {
    why = "add needs a database directory and a text file";
    return std::nullopt;
  }
  request.dir = paths[0];
  request.textFile = paths[1];
  return request;
}

int runCommandLine(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usageError(err, "no command given");
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    if (c.name.starts_with("--") && args.size() != 1)
      return usageError(err, std::string(c.name) + " stands alone");
    return c.run(args.subspan(1), out, err);
  }
  if (args[0] == "-h") return runHelp({}, out, err);
  return usageError(err, "unknown command \"" + visible(args[0]) + "\"");
}

}  // namespace app
