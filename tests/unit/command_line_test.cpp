// The command line's words: what add accepts and refuses, the help, the
// version and the usage errors.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using app::AddRequest;

// What one run leaves behind: the exit code and the texts of the two output streams, kept apart so
// that a test can tell on which one a message came.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Runs the command line inside the test process, with string streams in place of the real output.
// The words are those after the program's name.
Outcome runWords(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = app::runCommandLine(args, out, err);
  return {code, out.str(), err.str()};
}

struct AcceptedCase {
  const char* name;
  std::vector<std::string> args;
  AddRequest want;
};

// Members not named in the wanted request keep their defaults, so each case also checks that
// options which were not given stay off.
TEST(AddArguments, AcceptedForms) {
  using T = AddRequest::Target;
  // In a name the comma ends the surname, the first word after it is the given name and all the
  // rest is the second given name. Runs of blanks shrink to one and those at the ends go, so "
  // VAN  DYKE ,  Mary   Ann  Lou " gives VAN DYKE, Mary and Ann Lou. Case is kept as typed.
  const AcceptedCase cases[] = {
      {"rin",
       {"--rin", "12", "db", "a.txt"},
       {.target = T::Rin, .rin = 12, .dir = "db", .textFile = "a.txt"}},
      {"rin with =",
       {"--rin=7", "db", "a.txt"},
       {.target = T::Rin, .rin = 7, .dir = "db", .textFile = "a.txt"}},
      {"options after the paths",
       {"db", "a.txt", "--all", "--yes", "--dry-run"},
       {.dryRun = true, .yes = true, .target = T::All, .dir = "db", .textFile = "a.txt"}},
      {"name, given name and second given name, as add prints them",
       {"--name", "SMITH, John Henry", "db", "a.txt"},
       {.target = T::Name,
        .lastName = "SMITH",
        .firstName = "John",
        .secondName = "Henry",
        .dir = "db",
        .textFile = "a.txt"}},
      {"blanks around and between the parts",
       {"--name", "  VAN  DYKE ,  Mary   Ann  Lou ", "db", "a.txt"},
       {.target = T::Name,
        .lastName = "VAN DYKE",
        .firstName = "Mary",
        .secondName = "Ann Lou",
        .dir = "db",
        .textFile = "a.txt"}},
      {"name without a blank after the comma",
       {"--name=smith,John", "db", "a.txt"},
       {.target = T::Name, .lastName = "smith", .firstName = "John", .dir = "db", .textFile = "a.txt"}},
      {"surname alone",
       {"--name", "SMITH", "db", "a.txt"},
       {.target = T::Name, .lastName = "SMITH", .dir = "db", .textFile = "a.txt"}},
      {"a trailing blank",
       {"--name", "GARNER, Rita ", "db", "a.txt"},
       {.target = T::Name, .lastName = "GARNER", .firstName = "Rita", .dir = "db", .textFile = "a.txt"}},
      {"paths that look like options after --",
       {"--all", "--", "-db", "--x.txt"},
       {.target = T::All, .dir = "-db", .textFile = "--x.txt"}},
      {"an encoding",
       {"--encoding", "cp437", "--all", "db", "a.txt"},
       {.reading = paf::TextReading::CodePage437, .target = T::All, .dir = "db", .textFile = "a.txt"}},
      {"utf-8 reads the other bytes as Windows-1252",
       {"--encoding=utf-8", "--all", "db", "a.txt"},
       {.reading = paf::TextReading::Utf8Windows1252, .target = T::All, .dir = "db", .textFile = "a.txt"}},
      {"a path with backslashes and a colon is a path",
       {"--all", "C:\\paf", "a\\b.txt"},
       {.target = T::All, .dir = "C:\\paf", .textFile = "a\\b.txt"}},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    std::optional<AddRequest> got = app::parseAddArguments(c.args, why);
    // Stops this test when parsing failed, since the optional must not be dereferenced then, and
    // prints the reason the parser gave.
    ASSERT_TRUE(got) << why;
    // Compared member by member, so that a failure names the one that is wrong. A new member of
    // AddRequest needs a line of its own here.
    EXPECT_EQ(got->dryRun, c.want.dryRun);
    EXPECT_EQ(got->yes, c.want.yes);
    EXPECT_EQ(got->reading, c.want.reading);
    EXPECT_EQ(got->target, c.want.target);
    EXPECT_EQ(got->rin, c.want.rin);
    EXPECT_EQ(got->lastName, c.want.lastName);
    EXPECT_EQ(got->firstName, c.want.firstName);
    EXPECT_EQ(got->secondName, c.want.secondName);
    EXPECT_EQ(got->dir, c.want.dir);
    EXPECT_EQ(got->textFile, c.want.textFile);
  }
}

struct RefusedCase {
  std::vector<std::string> args;
  const char* why;
};

TEST(AddArguments, RefusedWithAReasonAndTheUsage) {
  // Naming a target twice is refused even when it is the same option, as with --rin 5 --rin 6.
  // Control characters in a refused word are shown in caret form, ESC as ^[ and line feed as ^J,
  // so a quoted word cannot act on the terminal. A surname of blanks counts as none.
  const RefusedCase cases[] = {
      {{"db", "a.txt"}, "add needs one of --rin, --name, --all and --batch"},
      {{"--rin", "1", "--all", "db", "a.txt"}, "add takes only one of --rin, --name, --all and --batch"},
      {{"--rin", "5", "--rin", "6", "db", "a.txt"}, "add takes only one of --rin, --name, --all and --batch"},
      {{"--rin", "\x1b[2J\n", "db", "a.txt"}, "--rin needs a whole number from 1 up, not \"^[[2J^J\""},
      {{"--name", "  , John", "db", "a.txt"}, "--name needs a surname before the comma"},
      {{"--rin", "0", "db", "a.txt"}, "--rin needs a whole number from 1 up, not \"0\""},
      {{"--rin", "2.5", "db", "a.txt"}, "--rin needs a whole number from 1 up, not \"2.5\""},
      {{"--rin", "x", "db", "a.txt"}, "--rin needs a whole number from 1 up, not \"x\""},
      {{"db", "a.txt", "--rin"}, "--rin needs a value"},
      {{"--name", ", John", "db", "a.txt"}, "--name needs a surname before the comma"},
      {{"--all", "db"}, "add needs a database directory and a text file"},
      {{"--all", "db", "a.txt", "b.txt"}, "add needs a database directory and a text file"},
      {{"--all", "--force", "db", "a.txt"}, "unknown option \"--force\""},
      {{"--all=yes", "db", "a.txt"}, "--all takes no value"},
      {{"--all", "--encoding", "latin1", "db", "a.txt"},
       "--encoding takes cp437, cp1252, utf-8, utf-16 or remove, not \"latin1\""},
      {{"--all", "db", "a.txt", "--encoding"}, "--encoding needs a value"},
  };
  for (const RefusedCase& c : cases) {
    // The cases leave out the command word, which is put in front here; runWords() then takes the
    // whole way through the program, where the accepted forms call the parser directly.
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome r = runWords(args);
    EXPECT_EQ(r.code, app::kExitUsage);
    EXPECT_EQ(r.out, "");
    // The order matters: the reason comes first on a line of its own, and the usage of add follows
    // it.
    EXPECT_TRUE(r.err.starts_with(std::string("textloom: ") + c.why + "\nUsage: textloom add ")) << r.err;
  }
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
  // An unknown command, an unknown option, undo with too few and too many words, and two options
  // that stand alone. "--help add" is refused although "add --help" is accepted.
  const std::vector<std::string> cases[] = {
      {"frobnicate"}, {"--verbose"}, {"undo"}, {"undo", "a", "b"}, {"--version", "x"}, {"--help", "add"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome r = runWords(args);
    EXPECT_EQ(r.code, app::kExitUsage);
    EXPECT_EQ(r.out, "");
    // Searched for anywhere in the text, because the reason for the refusal may come before it.
    EXPECT_NE(r.err.find(
                  "Usage: textloom add [--dry-run] [--yes] [--again] [--encoding ENCODING] (--rin N | --name "
                  "'SURNAME, Given' | --all) DIR TEXTFILE\n       textloom add [--dry-run] [--yes] [--again] "
                  "--batch "
                  "LIST DIR\n"
                  "       textloom undo [--list] DIR\n       textloom history [--long] DIR\n"
                  "       textloom --help | --version\n"),
              std::string::npos)
        << r.err;
  }
}

TEST(CommandLine, HelpNamesEveryCommandAndOptionWithinEightyColumns) {
  for (const char* word : {"--help", "-h"}) {
    Outcome r = runWords({word});
    EXPECT_EQ(r.code, app::kExitDone);
    EXPECT_EQ(r.err, "");
    // Ends the test early if the synopsis is missing, since the loop over the lines below relies
    // on it being the first line.
    ASSERT_TRUE(r.out.starts_with("Usage: textloom add ")) << r.out;
    // A line feed and two blanks before a word tie it to the start of an entry, so a mention
    // inside a sentence does not count. The options are followed by two blanks, the gap before
    // their description.
    for (const char* name :
         {"\n  add ", "\n  undo ", "\n  history ", "--dry-run  ", "--yes  ", "--batch LIST  ", "--list  ",
          "--long  ", "\n  --help ", "\n  --version ",
          "Exit status: 0 done whole (add: every individual received the whole text);\n3 add done in part"})
      EXPECT_NE(r.out.find(name), std::string::npos) << name;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // the synopsis of add is as long as it is
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST(CommandLine, HelpOfOneCommandIsItsUsageAndHelp) {
  struct HelpCase {
    std::vector<std::string> args;
    const char* start;
    const char* other;  // a word of the other command's help
  };
  // The second case has a --rin value that would be refused, yet the help is shown with exit code
  // 0: a request for help goes before the checks of the other words.
  const HelpCase cases[] = {
      {{"add", "--help"},
       "Usage: textloom add [--dry-run] [--yes] [--again] [--encoding ENCODING] (--rin N",
       "  undo "},
      {{"add", "--rin", "x", "--help"}, "Usage: textloom add ", "  undo "},
      {{"undo", "--help"}, "Usage: textloom undo [--list] DIR\n\n  undo ", "  add "},
      {{"history", "--help"}, "Usage: textloom history [--long] DIR\n\n  history ", "  add "},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome r = runWords(c.args);
    EXPECT_EQ(r.code, app::kExitDone);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(c.start)) << r.out;
    // The help of one command must not carry the entry of another, which the full help would.
    EXPECT_EQ(r.out.find(c.other), std::string::npos) << r.out;
  }
  // After "--" it is a path: a database directory that is not there.
  Outcome path = runWords({"add", "--all", "--", "--help", "a.txt"});
  // The word after "--" was taken as the directory, so the failure is a missing database and not a
  // page of help. The test counts on there being no directory named --help where it runs.
  EXPECT_EQ(path.code, app::kExitUsage);
  EXPECT_TRUE(path.err.starts_with("textloom: no PAF database in --help")) << path.err;
}

TEST(CommandLine, VersionIsOneLine) {
  Outcome r = runWords({"--version"});
  EXPECT_EQ(r.code, app::kExitDone);
  // Built from the same macro as the program's version, so a new version number needs no change
  // here. The comparison is exact: one line feed and nothing after it.
  EXPECT_EQ(r.out, std::string("textloom ") + TEXTLOOM_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
