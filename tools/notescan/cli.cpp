/*
 * Turns the arguments into one call of a table entry's function. runCommand looks the entry up,
 * sorts the other arguments into options and operands by the entry's own word lists, and runs the
 * function only when the operand count fits, so the command functions index their operands without
 * checking. Results go to out and messages to err, and the int handed back is the exit status.
 */
#include "tools/notescan/cli.h"

#include <algorithm>
#include <charconv>

#include "paf/failure.h"
#include "tools/notescan/check.h"
#include "tools/notescan/demo.h"
#include "tools/notescan/show.h"

#ifndef TEXTLOOM_VERSION
#define TEXTLOOM_VERSION "unknown"
#endif

namespace notescan {

namespace {

constexpr const char* kAbout = "Reads the PAF 2.x database in the directory DIR and reports on its notes.\n";

constexpr const char* kAfterHelp =
    "show and dump print bytes 128 to 255 of names and notes as the characters\n"
    "of code page 437, PAF's character set, in UTF-8, and other bytes outside\n"
    "32 to 126 as \\xNN; with --raw they convert no byte.\n"
    "Only demo writes; it refuses to replace existing PAF files.\n"
    "Exit status: 0 done, 1 damage found, 2 usage error or unreadable database.\n";

// Splits at blanks; a run of blanks gives no empty word and an empty text gives no word at all.
// "DIR RIN" gives DIR, then RIN when no further blank is found. The views point into the text
// passed in, which must outlive them; the callers pass string literals of the command table.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t blank = text.find(' ');
    if (blank != 0) out.push_back(text.substr(0, blank));
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return out;
}

// "show [--raw] DIR RIN"
std::string synopsis(const Command& c) {
  std::string s(c.name);
  for (std::string_view option : words(c.options)) s += " [" + std::string(option) + "]";
  if (!c.operands.empty()) s += " " + std::string(c.operands);
  return s;
}

std::string usage() {
  std::string s;
  for (const Command& c : commands())
    s += (s.empty() ? "Usage: notescan " : "       notescan ") + synopsis(c) + "\n";
  return s;
}

// Works in two passes, since the padding of each line depends on the widest synopsis. left[i]
// belongs to commands()[i].
std::string help() {
  std::vector<std::string> left;
  size_t width = 0;
  for (const Command& c : commands()) {
    left.push_back(synopsis(c) + (c.alias.empty() ? "" : ", " + std::string(c.alias)));
    width = std::max(width, left.back().size());
  }
  std::string s = kAbout + std::string("\n");
  for (size_t i = 0; i < left.size(); ++i) {
    std::string_view text = commands()[i].help;
    std::string column = left[i];
    for (;;) {
      size_t end = text.find('\n');
      // After a command's first help line the column has been cleared, so this makes it all blanks
      // and the further lines stand under the first.
      column.resize(width, ' ');
      s += "  " + column + "  " + std::string(text.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
      column.clear();
    }
  }
  return s + "\n" + kAfterHelp;
}

int usageError(std::ostream& err, const std::string& why) {
  err << "notescan: " << why << "\n" << usage();
  return kExitFailure;
}

std::string shown(const std::string& bytes, bool raw) { return raw ? bytes : terminalText(bytes); }

int check(const Invocation& in, std::ostream& out, std::ostream&) {
  Report report = checkDatabase(in.operands[0]);
  for (const Problem& p : report.problems) out << p.line << "\n";
  out << report.summary() << "\n";
  return report.damaged() ? kExitProblems : kExitOk;
}

void printLines(const IndividualNotes& n, const char* indent, bool raw, std::ostream& out) {
  for (const std::string& line : n.lines) {
    // An empty note line gets no indent, so it stays empty in the output.
    if (!line.empty()) out << indent;
    out << shown(line, raw) << "\n";
  }
}

bool reportDamage(const IndividualNotes& n, std::ostream& err) {
  if (n.damage.empty()) return false;
  err << "notescan: RIN " << n.rin << ": " << n.damage << "; the notes are shown up to there\n";
  return true;
}

int show(const Invocation& in, std::ostream& out, std::ostream& err) {
  const std::string& dir = in.operands[0];
  const std::string& rinText = in.operands[1];
  NotesReader reader(dir);
  long rin = 0;
  auto [end, ec] = std::from_chars(rinText.data(), rinText.data() + rinText.size(), rin);
  // The number must use up the whole operand: 12x stops before the x and is refused. An empty
  // operand or a value too large for long sets ec.
  if (ec != std::errc() || end != rinText.data() + rinText.size() || rin < 1 || rin > reader.individuals()) {
    // Without individuals no RIN passes the test above, and a range from 1 to 0 would tell the
    // user nothing.
    if (reader.individuals() == 0) return usageError(err, dir + " holds no individuals");
    return usageError(err, "RIN must be a number from 1 to " + std::to_string(reader.individuals()) +
                               ", not \"" + rinText + "\"");
  }
  IndividualNotes n = reader.read(static_cast<int>(rin));
  out << shown(n.name, in.raw) << "\n";
  printLines(n, "", in.raw, out);
  return reportDamage(n, err) ? kExitProblems : kExitOk;
}

int dump(const Invocation& in, std::ostream& out, std::ostream& err) {
  NotesReader reader(in.operands[0]);
  bool damaged = false;
  for (long rin = 1; rin <= reader.individuals(); ++rin) {
    IndividualNotes n = reader.read(static_cast<int>(rin));
    if (!n.hasNotes) continue;
    out << "RIN " << rin << ": " << shown(n.name, in.raw) << "\n";
    printLines(n, "  ", in.raw, out);
    // reportDamage stands to the left of || so that it runs for each individual with notes; the
    // other way round, the first damage would silence the messages for later ones.
    damaged = reportDamage(n, err) || damaged;
  }
  return damaged ? kExitProblems : kExitOk;
}

int demo(const Invocation& in, std::ostream& out, std::ostream&) {
  writeDemoDatabase(in.operands[0]);
  out << "Wrote a demo database and " << kSampleTextName << " to " << in.operands[0] << "\n";
  return kExitOk;
}

int printHelp(const Invocation&, std::ostream& out, std::ostream&) {
  out << usage() << "\n" << help();
  return kExitOk;
}

int printVersion(const Invocation&, std::ostream& out, std::ostream&) {
  out << "notescan (textloom) " << TEXTLOOM_VERSION << "\n";
  return kExitOk;
}

constexpr Command kCommands[] = {
    {"check", "", "", "DIR",
     "report damage to the notes, one problem per line, and\n"
     "notices of what is not damage, then a summary; exit 1\n"
     "when there is damage",
     check},
    {"show", "", "--raw", "DIR RIN", "the name of the individual RIN and the notes, one line per\nnote line",
     show},
    {"dump", "", "--raw", "DIR", "the notes of every individual that has notes", dump},
    {"demo", "", "", "DIR", "write a small demo database and SAMPLE.TXT into DIR", demo},
    {"--help", "-h", "", "", "this text", printHelp},
    {"--version", "", "", "", "the version", printVersion},
};

// The alias counts only when there is one. Without that test an empty argument would equal the
// empty alias of the first entry and run check.
const Command* find(std::string_view name) {
  for (const Command& c : kCommands)
    if (name == c.name || (!c.alias.empty() && name == c.alias)) return &c;
  return nullptr;
}

// Gives the tail of a message that begins with the command's name, hence the leading blank: "
// needs DIR and RIN" for show. Three names would be joined as "A, B and C".
std::string operandsNeeded(const Command& c) {
  std::vector<std::string_view> names = words(c.operands);
  if (names.empty()) return " takes no operands";
  std::string s = " needs";
  for (size_t i = 0; i < names.size(); ++i)
    s += std::string(i == 0 ? " " : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
  return s;
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

int runCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usageError(err, "no command given");
  const Command* command = find(args[0]);
  if (!command) return usageError(err, "unknown command \"" + args[0] + "\"");
  Invocation in;
  const std::vector<std::string_view> options = words(command->options);
  for (const std::string& arg : args.subspan(1)) {
    // Options may stand anywhere after the command. A bare "--" and words with a single dash, such
    // as "-x", count as operands.
    if (arg.size() > 2 && arg.starts_with("--")) {
      if (std::find(options.begin(), options.end(), arg) == options.end())
        return usageError(err, std::string(command->name) + " takes no option \"" + arg + "\"");
      if (arg == "--raw") in.raw = true;
    } else {
      in.operands.push_back(arg);
    }
  }
  // The match must be exact: surplus operands are refused as well as missing ones.
  if (in.operands.size() != words(command->operands).size())
    return usageError(err, std::string(command->name) + operandsNeeded(*command));
  try {
    return command->run(in, out, err);
  } catch (const paf::Failure& f) {
    err << "notescan: " << f.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace notescan
