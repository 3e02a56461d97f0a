#include "tools/notescan/cli.h"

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

constexpr const char* kUsage =
    "Usage: notescan check DIR\n"
    "       notescan show DIR RIN\n"
    "       notescan dump DIR\n"
    "       notescan demo DIR\n"
    "       notescan --help | --version\n";

constexpr const char* kHelp =
    "Reads the PAF 2.x database in the directory DIR and reports on its notes.\n"
    "\n"
    "  check DIR      report every problem with the notes, one per line, then a\n"
    "                 summary; exit 0 when there is none, 1 when there are some\n"
    "  show DIR RIN   the name of the individual RIN and the notes, one line per\n"
    "                 note line\n"
    "  dump DIR       the notes of every individual that has notes\n"
    "  demo DIR       write a small demo database and SAMPLE.TXT into DIR\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "Only demo writes; it refuses to replace existing PAF files.\n"
    "Exit status: 0 done, 1 problems found, 2 usage error or unreadable database.\n";

int usageError(std::ostream& err, const std::string& why) {
  err << "notescan: " << why << "\n" << kUsage;
  return kExitFailure;
}

int check(const std::string& dir, std::ostream& out) {
  Report report = checkDatabase(dir);
  for (const Problem& p : report.problems) out << p.line << "\n";
  out << report.summary() << "\n";
  return report.clean() ? kExitOk : kExitProblems;
}

void printLines(const IndividualNotes& n, const char* indent, std::ostream& out) {
  for (const std::string& line : n.lines) {
    if (!line.empty()) out << indent;
    out << printable(line) << "\n";
  }
}

bool reportDamage(const IndividualNotes& n, std::ostream& err) {
  if (n.damage.empty()) return false;
  err << "notescan: RIN " << n.rin << ": " << n.damage << "; the notes are shown up to there\n";
  return true;
}

int show(const std::string& dir, const std::string& rinText, std::ostream& out, std::ostream& err) {
  NotesReader reader(dir);
  long rin = 0;
  auto [end, ec] = std::from_chars(rinText.data(), rinText.data() + rinText.size(), rin);
  if (ec != std::errc() || end != rinText.data() + rinText.size() || rin < 1 || rin > reader.individuals()) {
    if (reader.individuals() == 0) return usageError(err, dir + " holds no individuals");
    return usageError(err, "RIN must be a number from 1 to " + std::to_string(reader.individuals()) +
                               ", not \"" + rinText + "\"");
  }
  IndividualNotes n = reader.read(static_cast<int>(rin));
  out << n.name << "\n";
  printLines(n, "", out);
  return reportDamage(n, err) ? kExitProblems : kExitOk;
}

int dump(const std::string& dir, std::ostream& out, std::ostream& err) {
  NotesReader reader(dir);
  bool damaged = false;
  for (long rin = 1; rin <= reader.individuals(); ++rin) {
    IndividualNotes n = reader.read(static_cast<int>(rin));
    if (!n.hasNotes) continue;
    out << "RIN " << rin << ": " << n.name << "\n";
    printLines(n, "  ", out);
    damaged = reportDamage(n, err) || damaged;
  }
  return damaged ? kExitProblems : kExitOk;
}

}  // namespace

int runCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usageError(err, "no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    out << kUsage << "\n" << kHelp;
    return kExitOk;
  }
  if (command == "--version") {
    out << "notescan (textloom) " << TEXTLOOM_VERSION << "\n";
    return kExitOk;
  }
  const size_t wanted = command == "show" ? 3 : 2;
  if (command != "check" && command != "show" && command != "dump" && command != "demo")
    return usageError(err, "unknown command \"" + command + "\"");
  if (args.size() != wanted)
    return usageError(err, command + (wanted == 3 ? " needs a directory and a RIN" : " needs one directory"));

  try {
    if (command == "check") return check(args[1], out);
    if (command == "show") return show(args[1], args[2], out, err);
    if (command == "dump") return dump(args[1], out, err);
    writeDemoDatabase(args[1]);
    out << "Wrote a demo database and " << kSampleTextName << " to " << args[1] << "\n";
    return kExitOk;
  } catch (const paf::Failure& f) {
    err << "notescan: " << f.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace notescan
