// The database lock: one writer or many readers, never both; every name of a
// directory locks the same one; nothing waits. And the session holds it only
// while the note file check or an import runs, never at a prompt.

#include "paf/database_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "paf/failure.h"
#include "paf/io_hooks.h"
#include "support/expected_files.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"
#include "support/whole_session.h"

using paf::DatabaseLock;
using Mode = paf::DatabaseLock::Mode;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A lock in this process stands for one of another program: flock(2) locks
// of two opens of the directory exclude each other as those of two processes
// do.
bool free(const std::string& dir, Mode mode) { return DatabaseLock::tryTake(dir, mode).has_value(); }

TEST(DatabaseLock, OneWriterOrManyReaders) {
  TempDir dir;
  struct Case {
    const char* name;
    Mode held;
    Mode asked;
    bool granted;
  };
  const Case cases[] = {
      {"a writer and a writer", Mode::Exclusive, Mode::Exclusive, false},
      {"a writer and a reader", Mode::Exclusive, Mode::Shared, false},
      {"a reader and a writer", Mode::Shared, Mode::Exclusive, false},
      {"a reader and a reader", Mode::Shared, Mode::Shared, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      DatabaseLock held(dir.typed(), c.held);
      EXPECT_EQ(free(dir.typed(), c.asked), c.granted);
      if (!c.granted) {
        try {
          DatabaseLock refused(dir.typed(), c.asked);
          ADD_FAILURE() << "locked twice";
        } catch (const paf::Failure& f) {
          EXPECT_EQ(f.operation(), paf::Operation::Lock);
          EXPECT_EQ(f.category(), paf::Category::InUse);
          EXPECT_EQ(f.path(), dir.path().string());
          EXPECT_NE(std::string(f.what()).find("in use by another program"), std::string::npos) << f.what();
        }
      }
    }
    EXPECT_TRUE(free(dir.typed(), Mode::Exclusive)) << "given back";
  }
}

TEST(DatabaseLock, EveryNameOfTheDirectoryLocksTheSameOne) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  fs::create_directory(dir / "Paf");
  fs::create_directory_symlink(dir / "Paf", dir / "link");
  struct Case {
    const char* name;
    const char* held;   // as typed
    const char* asked;  // another name of the same directory
  };
  const Case cases[] = {
      {"typed in another case", "Paf\\", "PAF\\"},
      {"with a drive letter", "C:PAF\\", "paf/"},
      {"through a symbolic link", "link\\", "Paf\\"},
      {"the current directory, empty", "", "."},
      {"a directory of one letter names files of the current one", "X", ""},
      {"a drive alone is the current directory", "C:", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseLock held(c.held, Mode::Exclusive);
    EXPECT_FALSE(free(c.asked, Mode::Shared));
  }
  DatabaseLock paf("Paf\\", Mode::Exclusive);
  EXPECT_TRUE(free("", Mode::Exclusive)) << "another directory";
}

TEST(DatabaseLock, WhatIsNoDirectoryIsRefusedWithoutWaiting) {
  TimeLimit limit(20);
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  writeFile(dir / "file", std::string("x"));
  for (const char* name : {"fifo", "file", "missing"}) {
    SCOPED_TRACE(name);
    try {
      DatabaseLock lock(dir.typed() + name + "/", Mode::Shared);
      ADD_FAILURE() << "locked";
    } catch (const paf::Failure& f) {
      EXPECT_EQ(f.operation(), paf::Operation::Open) << f.what();
    }
  }
}

// ------------------------------------------------------------ the session

// With `untidy`, leftover bytes after the end of a text in note record 2, for
// the note file check to clear.
PafBuilder threeIndividuals(bool untidy) {
  PafBuilder b;
  for (const char* surname : {"Abel", "Baker", "Cole"}) {
    Person p;
    p.surname = surname;
    b.person(p);
  }
  b.notes(1, {"An old note"});
  if (untidy) {
    Bytes record(256, 0);
    record[3] = 'a';
    record[10] = 'z';
    b.noteRecord(2, record);
  }
  return b;
}

void writeDatabase(const TempDir& dir, bool untidy) {
  threeIndividuals(untidy).write(dir.path());
  writeFile(dir / "text.txt", std::string("A line of new text.\r\n"));
}

const std::vector<Input> kEntry = {K("c"), L(""), L(""), L("text.txt"), K("y")};

std::vector<Input> operator+(std::vector<Input> a, const std::vector<Input>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Whether another program could lock the database while the note file
// check writes and at each state of an import to all of three: held by the
// check and from the first individual to the last, at no prompt.
TEST(SessionLock, HeldByTheCheckAndByAnImportFromItsFirstIndividualToItsLast) {
  TempDir dir;
  writeDatabase(dir, true);
  std::string trail;
  std::string state;
  paf::IoHooks hooks;
  hooks.beforeWrite = [&](int64_t) {
    if (state != "Checks") return;
    trail += "check writes:" + std::string(free(dir.typed(), Mode::Shared) ? "free " : "held ");
    state.clear();
  };
  paf::ScopedIoHooks installed(hooks);
  auto hook = [&](app::SessionState s) {
    state = app::stateName(s);
    if (state == "TargetChoice" || state == "AllConfirm" || state == "CarryOver" || state == "Finished" ||
        state == "AnotherFile")
      trail += state + (free(dir.typed(), Mode::Shared) ? ":free " : ":held ");
  };
  const SessionOutcome o =
      runWholeSession(dir.path(), kEntry + std::vector<Input>{K("a"), K("y"), K("n")}, hook);
  EXPECT_EQ(trail,
            "check writes:held TargetChoice:free AllConfirm:free CarryOver:held CarryOver:held Finished:free "
            "AnotherFile:free ");
  EXPECT_EQ(o.faults({1, 2, 3}), "");
  EXPECT_TRUE(free(dir.typed(), Mode::Exclusive));
}

const std::vector<std::string> kInUse = {"10|              Your PAF data is in use by another program.",
                                         "12|                        <R>estart or <Q>uit ?",
                                         " 2|                                 * TERMINATED *"};

TEST(SessionLock, ADatabaseInUseIsNeitherCheckedNorImportedNorRecovered) {
  struct Case {
    const char* name;
    std::vector<Input> script;
    std::string lockedAt;   // the state from which another program holds the database
    bool atDatabasePrompt;  // held already when the database is typed
  };
  const Case cases[] = {
      {"the note file check", kEntry + std::vector<Input>{K("q")}, "Start", true},
      {"an import into one individual", kEntry + std::vector<Input>{K("s"), L("1"), K("y"), K("q")},
       "Selection", false},
      {"an import to all", kEntry + std::vector<Input>{K("a"), K("y"), K("q")}, "AllConfirm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeDatabase(dir, false);
    // A file under the journal's name, which the database prompt of a free
    // database recovers.
    if (c.atDatabasePrompt) writeFile(dir / "textloom.jnl", std::string("not a journal"));
    std::optional<DatabaseLock> other;
    auto hook = [&](app::SessionState state) {
      if (!other && app::stateName(state) == c.lockedAt) other.emplace(dir.typed(), Mode::Shared);
    };
    const SessionOutcome o = runWholeSession(dir.path(), c.script, hook);
    EXPECT_EQ(o.missingRows(kInUse), "") << o.allScreens();
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(sameFiles(o.after, o.before)) << "nothing written, the journal's file left alone";
    other.reset();
    EXPECT_TRUE(free(dir.typed(), Mode::Exclusive)) << "the session holds nothing at its end";
  }
}

}  // namespace
