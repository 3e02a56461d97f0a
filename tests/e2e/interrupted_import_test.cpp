// An import that a signal, a kill or a failure ends part way can be undone:
// the individuals complete before the end keep their text, the program says
// which, and `textloom undo` then puts INDIV2.DAT and NOTES2.DAT back byte for
// byte as they were before the import, leaving no journal or temporary file.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"
#include "support/without_privilege.h"

#ifndef TEXTLOOM_CRASHTEST_BINARY
#error "TEXTLOOM_CRASHTEST_BINARY must name the build that kills itself at a record write"
#endif

namespace {

namespace fs = std::filesystem;
using e2e::PipeRun;
using namespace testing_support;

constexpr int kIndividuals = 60;

// Individuals with and without notes, and one whose note record holds bytes
// after its end of text, which the note file check tidies.
PafBuilder database() {
  PafBuilder b;
  for (int i = 1; i <= kIndividuals; ++i)
    b.person({.surname = "Person" + std::to_string(i), .given1 = "Given", .given2 = "", .sex = 'F'});
  for (int rin = 2; rin <= kIndividuals; rin += 3) b.notes(rin, {"An old note of " + std::to_string(rin)});
  b.rawNotes(1, bytesOf(std::string("\x01Old note\0\0\0left over", 22)));
  return b;
}

struct Case {
  TempDir dir;
  DatabaseImage before;
  Case() {
    fs::create_directory(dir / "paf");
    database().write(dir / "paf");
    writeFile(dir / "story.txt", std::string("First line\r\nSecond line\r\n\r\nLast line\r\n"));
    before = DatabaseImage::of(dir / "paf");
  }
  PipeRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
    return e2e::runWithoutTerminal(dir.path(), args, env.empty() ? "" : TEXTLOOM_CRASHTEST_BINARY, env);
  }
  // The files of the program's own beside the database, and in the
  // history's folder, other than the history and its undo records.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "paf")) {
      std::string name = e.path().filename().string();
      if (name.rfind("textloom", 0) == 0 && name != "textloom.und" && name != "textloom.history")
        names.push_back(name);
    }
    if (!fs::exists(dir / "paf" / "textloom.history")) return names;
    for (const auto& e : fs::directory_iterator(dir / "paf" / "textloom.history")) {
      std::string name = e.path().filename().string();
      if (name != "history" && !name.ends_with(".und")) names.push_back("textloom.history/" + name);
    }
    return names;
  }
};

// `textloom undo`, once recovery has run: both files byte for byte as before
// the import, and no journal or record in progress left.
void expectUndoneWhole(const Case& c) {
  const PipeRun undo = c.run({"undo", "paf"});
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  const DatabaseImage after = DatabaseImage::of(c.dir / "paf");
  EXPECT_EQ(after.indiv, c.before.indiv);
  EXPECT_EQ(after.notes, c.before.notes);
  EXPECT_EQ(c.leftovers(), std::vector<std::string>{});
}

// The RINs the output says received the text, in order.
std::vector<int> rinsAdded(const std::string& out) {
  std::vector<int> rins;
  static const std::regex line(R"(^RIN (\d+) [^\n]*: \d+ lines? added$)");
  std::smatch m;
  std::string::size_type at = 0;
  while (at < out.size()) {
    std::string::size_type end = out.find('\n', at);
    std::string one = out.substr(at, end - at);
    if (std::regex_match(one, m, line)) rins.push_back(std::stoi(m[1]));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return rins;
}

std::vector<int> firstRins(int n) {
  std::vector<int> rins;
  for (int r = 1; r <= n; ++r) rins.push_back(r);
  return rins;
}

TEST(InterruptedImport, ASignalDuringAddAllKeepsWhatWasCompleteSaysSoEndsByItAndCanBeUndone) {
  struct Point {
    int sig;
    int write;
  };
  const Point points[] = {{SIGINT, 3}, {SIGINT, 40}, {SIGTERM, 97}, {SIGHUP, 150}, {SIGTERM, 230}};
  for (const Point& p : points) {
    SCOPED_TRACE("signal " + std::to_string(p.sig) + " at write " + std::to_string(p.write));
    Case c;
    const PipeRun r =
        c.run({"add", "--all", "paf", "story.txt"},
              {"TEXTLOOM_SIGNAL_AT_WRITE=" + std::to_string(p.write) + ":" + std::to_string(p.sig),
               "TEXTLOOM_GROUP_SIZE=7"});
    EXPECT_EQ(r.endedBySignal, p.sig) << r.err;
    const std::vector<int> said = rinsAdded(r.out);
    ASSERT_LT(said.size(), static_cast<size_t>(kIndividuals)) << r.out;
    EXPECT_EQ(said, firstRins(static_cast<int>(said.size()))) << r.out;
    const std::string rest =
        said.size() + 1 == kIndividuals
            ? "RIN " + std::to_string(kIndividuals) + " is"
            : "RINs " + std::to_string(said.size() + 1) + " to " + std::to_string(kIndividuals) + " are";
    EXPECT_NE(r.err.find(rest + " as before"), std::string::npos) << r.err;
    // Every individual said to have received the text has it, and no other
    // (RIN 1's notes may have been tidied by the note file check).
    EXPECT_EQ(importFaults(c.before, DatabaseImage::of(c.dir / "paf"),
                           firstRins(std::max(1, static_cast<int>(said.size())))),
              "");
    EXPECT_EQ(c.leftovers(), std::vector<std::string>{});

    expectUndoneWhole(c);
  }
}

// A batch whose RINs are not one after another: the line on the errors names
// them as they are.
TEST(InterruptedImport, ASignalDuringABatchNamesTheRinsThatKeptTheTextAndThoseAsBefore) {
  const std::map<size_t, std::string> told = {
      {0, "RINs 2, 5 and 9 are as before"},
      {1, "RIN 2 received the text (textloom undo takes it back); RINs 5 and 9 are as before"},
      {2, "RINs 2 and 5 received the text (textloom undo takes it back); RIN 9 is as before"},
  };
  std::set<size_t> seen;
  for (int write = 1; write <= 60 && seen.size() < told.size(); write += 2) {
    SCOPED_TRACE("SIGINT at write " + std::to_string(write));
    Case c;
    writeFile(c.dir / "list.txt", std::string("2 story.txt\n5 story.txt\n9 story.txt\n"));
    const PipeRun r =
        c.run({"add", "--batch", "list.txt", "paf"},
              {"TEXTLOOM_SIGNAL_AT_WRITE=" + std::to_string(write) + ":" + std::to_string(SIGINT)});
    if (r.endedBySignal != SIGINT) continue;  // past the last write
    const size_t done = rinsAdded(r.out).size();
    ASSERT_LT(done, 3u) << r.out;
    EXPECT_NE(r.err.find("stopped by SIGINT: " + told.at(done) + "\n"), std::string::npos) << r.err;
    seen.insert(done);
    expectUndoneWhole(c);
  }
  EXPECT_EQ(seen.size(), told.size()) << "a stop before, between and after the individuals";
}

TEST(InterruptedImport, AKillDuringAddAllIsFinishedByRecoveryAndCanThenBeUndone) {
  for (int write : {2, 9, 33, 70, 120, 181, 260}) {
    SCOPED_TRACE("killed at write " + std::to_string(write));
    Case c;
    const PipeRun r = c.run({"add", "--all", "paf", "story.txt"},
                            {"TEXTLOOM_CRASH_AT_WRITE=" + std::to_string(write), "TEXTLOOM_GROUP_SIZE=7"});
    ASSERT_EQ(r.endedBySignal, SIGKILL);
    expectUndoneWhole(c);
  }
}

// The full-screen import to all, ended by a signal or a kill at several
// points, from the note file check to the last group of individuals.
TEST(InterruptedImport, AFullScreenImportToAllEndedBySignalOrKillCanBeUndone) {
  struct Point {
    int sig;
    int write;
  };
  const Point points[] = {{SIGINT, 4},   {SIGTERM, 30}, {SIGHUP, 77},  {SIGKILL, 5},
                          {SIGKILL, 64}, {SIGINT, 140}, {SIGKILL, 200}};
  for (const Point& p : points) {
    SCOPED_TRACE("signal " + std::to_string(p.sig) + " at write " + std::to_string(p.write));
    Case c;
    e2e::TerminalOptions options;
    options.program = TEXTLOOM_CRASHTEST_BINARY;
    options.environment = {(p.sig == SIGKILL ? "TEXTLOOM_CRASH_AT_WRITE=" + std::to_string(p.write)
                                             : "TEXTLOOM_SIGNAL_AT_WRITE=" + std::to_string(p.write) + ":" +
                                                   std::to_string(p.sig)),
                           "TEXTLOOM_GROUP_SIZE=7"};
    {
      e2e::PtyTerminal t(c.dir.path(), options);
      ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
      t.type("cpaf\r\rstory.txt\rYAY");
      ASSERT_TRUE(t.waitForExit());
      EXPECT_EQ(t.exitCode(), 128 + p.sig) << t.dump();
    }
    expectUndoneWhole(c);
  }
}

// A current directory that may not be written: the carry-over's file cannot
// be made after the first individual, the import stops there with the
// failure on row 24, and what it did can be undone.
TEST(InterruptedImport, AnImportToAllStoppedByItsCarryOverFileCanBeUndone) {
  Case c;
  fs::permissions(c.dir / "paf", fs::perms::all);
  for (const auto& e : fs::directory_iterator(c.dir / "paf"))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                  fs::perms::others_write | fs::perms::group_read | fs::perms::group_write);
  fs::permissions(c.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  {
    WithoutPrivilege asAUser;
    e2e::PtyTerminal t(c.dir.path());
    ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
    t.type("cpaf\r\rstory.txt\rYAY");
    ASSERT_TRUE(t.waitUntil("the failure on row 24", [&] { return t.text(24, 1, 10) == "REPEAT.$$$"; }))
        << t.dump();
    t.type("q");
    ASSERT_TRUE(t.waitForExit());
  }
  EXPECT_NE(DatabaseImage::of(c.dir / "paf").notes, c.before.notes) << "RIN 1 received the text";
  expectUndoneWhole(c);
}

}  // namespace
