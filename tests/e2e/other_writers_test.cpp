// What one program does never takes back or damages what another wrote, and
// a command that refuses leaves the database directory as it found it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "paf/database_lock.h"
#include "pty_terminal.h"
#include "support/expected_files.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

#ifndef NOTESCAN_BINARY
#error "NOTESCAN_BINARY must name the built notescan"
#endif

namespace {

namespace fs = std::filesystem;
using e2e::PipeRun;
using namespace testing_support;

PafBuilder database() {
  PafBuilder b;
  b.person({.surname = "Hargreaves", .given1 = "Thomas", .given2 = "", .sex = 'M'});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.notes(2, {"A note of Mary"});
  b.rawNotes(1, bytesOf(std::string("\x01Old note\0\0\0left over", 22)));
  return b;
}

// Every file of a directory and of its subdirectories, by path.
std::map<std::string, Bytes> everything(const fs::path& dir) {
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    out[name + (e.is_directory() ? "/" : "")] = e.is_regular_file() ? readFile(e.path()) : Bytes{};
  }
  return out;
}

int notescanCheck(const fs::path& db) {
  const std::string command =
      "timeout 20 " + std::string(NOTESCAN_BINARY) + " check " + db.string() + " >/dev/null 2>&1";
  return WEXITSTATUS(std::system(command.c_str()));
}

struct Case {
  TempDir dir;
  explicit Case(const std::vector<std::string>& without = {}) {
    fs::create_directory(dir / "paf");
    database().writeWithout(dir / "paf", without);
    writeFile(dir / "story.txt", std::string("First line\r\nSecond line\r\n"));
  }
  PipeRun run(const std::vector<std::string>& args) const {
    return e2e::runWithoutTerminal(dir.path(), args);
  }
};

TEST(Refusals, EveryRefusalOfAddLeavesTheDirectoryAsItWas) {
  struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> without = {};
  };
  const Refusal refusals[] = {
      {"a RIN out of range", {"add", "--rin", "99", "paf", "story.txt"}},
      {"a RIN out of range, no note file", {"add", "--rin", "99999", "paf", "story.txt"}, {"NOTES2.DAT"}},
      {"a name not found", {"add", "--name", "NOBODY, Anne", "paf", "story.txt"}, {"NOTES2.DAT"}},
      {"a name found twice", {"add", "--name", "SMITH, John", "paf", "story.txt"}},
      {"a warning without --yes", {"add", "--rin", "1", "paf", "long.txt"}, {"NOTES2.DAT"}},
      {"a usage error", {"add", "--rin", "1", "--all", "paf", "story.txt"}},
      {"nothing to undo", {"undo", "paf"}, {"NOTES2.DAT"}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    Case c(r.without);
    writeFile(c.dir / "long.txt", std::string(200, 'x') + "\r\n");
    const auto before = everything(c.dir.path());
    const PipeRun run = c.run(r.args);
    EXPECT_NE(run.exitCode, 0) << run.out;
    EXPECT_TRUE(sameFiles(everything(c.dir.path()), before));
  }
}

TEST(Refusals, ADatabaseInUseIsRefusedWithNothingWritten) {
  Case c;
  // The journal of the import in progress in the program that holds the lock.
  writeFile(c.dir / "paf" / "textloom.jnl", std::string("TLJRNL03"));
  const auto before = everything(c.dir.path());
  paf::DatabaseLock held((c.dir / "paf").string() + "/", paf::DatabaseLock::Mode::Exclusive);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "--rin", "1", "paf", "story.txt"},
        std::vector<std::string>{"add", "--dry-run", "--rin", "1", "paf", "story.txt"},
        std::vector<std::string>{"undo", "paf"}}) {
    const PipeRun run = c.run(args);
    EXPECT_EQ(run.exitCode, 1) << args[1];
    EXPECT_NE(run.err.find("in use"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(sameFiles(everything(c.dir.path()), before));
}

// The undo record must be in place before anything is written: a name it
// cannot be written under refuses the import first.
TEST(Refusals, AnUndoRecordThatCannotBeMadeRefusesTheImportBeforeItWrites) {
  // The record in progress, and the name the finished record would take.
  for (const char* name : {"textloom.und.new", "textloom.history/000001.und"}) {
    SCOPED_TRACE(name);
    Case c;
    fs::create_directories(c.dir / "paf" / name);
    const auto before = everything(c.dir.path());
    const PipeRun run = c.run({"add", "--rin", "1", "paf", "story.txt"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "") << "nothing is said to be added";
    EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
    EXPECT_TRUE(sameFiles(everything(c.dir.path()), before));
  }
}

// The full-screen program checks the note file, then waits for the target
// holding no lock; `add` imports meanwhile. The screen's import and its undo
// then take back the screen's writes only.
TEST(OtherWriters, AnUndoTakesBackThisProgramsImportAndNotAnothersMadeWhileAPromptWaited) {
  Case c;
  const fs::path db = c.dir / "paf";
  e2e::PtyTerminal t(c.dir.path());
  ASSERT_TRUE(t.waitForText(23, 15, "Press <C>ontinue"));
  t.type("cpaf\r\rstory.txt\rY");
  ASSERT_TRUE(t.waitForText(10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?")) << t.dump();

  const PipeRun other = c.run({"add", "--rin", "2", "paf", "story.txt"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(notescanCheck(db), 0);
  const DatabaseImage afterOther = DatabaseImage::of(db);

  t.type("S1\rY");
  ASSERT_TRUE(t.waitForText(8, 20, "Would you like to add another file [Y/N] ? ")) << t.dump();
  t.type("N");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(notescanCheck(db), 0);
  EXPECT_EQ(importFaults(afterOther, DatabaseImage::of(db), {1}), "");

  const PipeRun undo = c.run({"undo", "paf"});
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_EQ(notescanCheck(db), 0);
  const DatabaseImage afterUndo = DatabaseImage::of(db);
  EXPECT_EQ(afterUndo.indiv, afterOther.indiv);
  EXPECT_EQ(afterUndo.notes, afterOther.notes) << "RIN 2 keeps the text that add gave it";
}

}  // namespace
