// The notescan command line: its exit codes, where its text goes, and the
// usage, help and dispatch that all come from the one table of commands.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/notescan_fixture.h"

using namespace notescan_testing;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// ----------------------------------------------------------- command line

TEST(CommandLine, ExitCodesAndWhereTheTextGoes) {
  TempDir clean, damaged, empty;
  family().write(clean.path());
  PafBuilder d = family();
  d.noteLink(2, -1);
  d.write(damaged.path());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out;  // expected in stdout; "" = stdout stays empty
    std::string err;  // expected in stderr; "" = stderr stays empty
  };
  const std::vector<Case> cases = {
      {"check of a sound database", {"check", clean.typed()}, 0, "no problems found", ""},
      {"check finding problems", {"check", damaged.typed()}, 1, "RIN 2: the note link holds -1", ""},
      {"check without INDIV2.DAT", {"check", empty.typed()}, 2, "", empty.typed() + "indiv2.dat"},
      {"check of a missing directory", {"check", empty.typed() + "nowhere"}, 2, "", "nowhere/indiv2.dat"},
      {"show of a RIN above the last",
       {"show", clean.typed(), "4"},
       2,
       "",
       "RIN must be a number from 1 to 3"},
      {"show of a RIN that is not a number", {"show", clean.typed(), "2x"}, 2, "", "RIN must be a number"},
      {"show of RIN 0", {"show", clean.typed(), "0"}, 2, "", "RIN must be a number"},
      {"dump of a database without notes", {"dump", clean.typed()}, 0, "", ""},
      {"demo into a database", {"demo", clean.typed()}, 2, "", "refusing to overwrite"},
      {"no command", {}, 2, "", "Usage: notescan check DIR"},
      {"unknown command", {"fix", clean.typed()}, 2, "", "unknown command \"fix\""},
      {"check without a directory", {"check"}, 2, "", "Usage:"},
      {"check of two directories", {"check", clean.typed(), clean.typed()}, 2, "", "check needs DIR\nUsage:"},
      {"show without a RIN", {"show", clean.typed()}, 2, "", "show needs DIR and RIN\nUsage:"},
      {"check with --raw", {"check", "--raw", clean.typed()}, 2, "", "check takes no option \"--raw\""},
      {"show with an unknown option", {"show", "--fast", clean.typed(), "1"}, 2, "", "takes no option"},
      {"show with --raw", {"show", "--raw", clean.typed(), "1"}, 0, "SMITH, John Henry\n", ""},
      {"help", {"--help"}, 0, "Usage: notescan check DIR", ""},
      {"help by its short name", {"-h"}, 0, "Usage: notescan check DIR", ""},
      {"help with an operand", {"--help", "check"}, 2, "", "--help takes no operands"},
      {"version", {"--version"}, 0, std::string("notescan (textloom) ") + TEXTLOOM_VERSION + "\n", ""},
  };
  for (const auto& c : cases) {
    CliRun r = notescanRun(c.args);
    EXPECT_EQ(r.code, c.code) << c.name << "\nout: " << r.out << "\nerr: " << r.err;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << c.name;
    } else {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << c.name << ": " << r.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    }
  }
}

TEST(CommandLine, TheProgramExitsWithTheCommandsCode) {
  TempDir clean, damaged, empty;
  family().write(clean.path());
  PafBuilder d = family();
  d.noteLink(1, 7);
  d.write(damaged.path());
  struct Case {
    const char* name;
    std::string args;
    int code;
  };
  const std::vector<Case> cases = {
      {"sound", "check " + clean.typed(), 0},
      {"damaged", "check " + damaged.typed(), 1},
      {"no database", "check " + empty.typed(), 2},
      {"help", "--help", 0},
  };
  for (const auto& c : cases) {
    std::string command = std::string(NOTESCAN_BINARY) + " " + c.args + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.name;
  }
}

TEST(CommandLine, UsageAndHelpComeFromTheTableOfCommands) {
  const std::string usage =
      "Usage: notescan check DIR\n"
      "       notescan show [--raw] DIR RIN\n"
      "       notescan dump [--raw] DIR\n"
      "       notescan demo DIR\n"
      "       notescan --help\n"
      "       notescan --version\n";
  CliRun help = notescanRun({"--help"});
  EXPECT_EQ(help.out.substr(0, usage.size()), usage);
  CliRun wrong = notescanRun({});
  EXPECT_EQ(wrong.err, "notescan: no command given\n" + usage);
  // Each command has one line of help in the help's table, with its synopsis.
  EXPECT_NE(help.out.find("\n  show [--raw] DIR RIN  the name of the individual RIN and the notes"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("\n  --help, -h            this text\n"), std::string::npos) << help.out;
  std::set<std::string_view> names;
  for (const notescan::Command& c : notescan::commands()) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_TRUE(names.insert(c.name).second) << "named twice";
    EXPECT_NE(usage.find(" " + std::string(c.name)), std::string::npos);
    EXPECT_NE(help.out.find("\n  " + std::string(c.name)), std::string::npos);
    EXPECT_NE(c.run, nullptr);
    // Dispatched by its name: a wrong number of operands is its own error.
    CliRun r = notescanRun({std::string(c.name), "a", "b", "c"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << r.err;
  }
}

// A FIFO under the name of a file that check reads: the program refuses it
// at once as no regular file, instead of waiting for a writer for ever.
TEST(CommandLine, AFifoUnderAFileNameIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;     // the file made a FIFO
    const char* command;  // one that reads that file
    int code;
  };
  const Case cases[] = {
      {"INDIV2.DAT", "check", 2}, {"INDIV2.DAT", "show", 2}, {"NOTES2.DAT", "check", 2},
      {"NOTES2.DAT", "show", 2},  {"NAME2.DAT", "show", 2},  {"textloom.jnl", "check", 2},
      {"NAME2.DAT", "check", 0},  // the check reads no names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.command);
    TempDir dir;
    family().write(dir.path());
    fs::remove(dir / c.name);
    ASSERT_EQ(::mkfifo((dir / c.name).c_str(), 0600), 0);
    // A program held in open() is ended by timeout, with its code 124.
    std::string command = "timeout 20 " + std::string(NOTESCAN_BINARY) + " " + c.command + " " + dir.typed() +
                          (std::string(c.command) == "show" ? " 1" : "") + " >" + (dir / "out").string() +
                          " 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    const testing_support::Bytes bytes = testing_support::readFile(dir / "out");
    std::string out(bytes.begin(), bytes.end()), name(c.name);
    // The database's files are opened under their names in lower case.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (c.code == 2) {
      EXPECT_NE(out.find(name + ": not a regular file"), std::string::npos) << out;
    }
  }
}

}  // namespace
