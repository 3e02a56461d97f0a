// The history of imports and undo step by step, with the real binary: an
// import on the screen, one by add and a batch, then three undos, each
// putting INDIV2.DAT and NOTES2.DAT back byte for byte as they were before
// its import; the history's lines after every step; an undo refused when the
// files changed; a batch refused whole for one line; an undo cut at each of
// its writes.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "paf/journal.h"
#include "pty_terminal.h"
#include "screens.h"
#include "support/expected_files.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

#ifndef TEXTLOOM_CRASHTEST_BINARY
#error "TEXTLOOM_CRASHTEST_BINARY must name the build that kills itself at a record write"
#endif

namespace {

namespace fs = std::filesystem;
using e2e::PipeRun;
using e2e::PtyTerminal;
using testing_support::Bytes;
using testing_support::PafBuilder;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// RINs 3 and 4 share a name; RIN 3 has notes.
PafBuilder database() {
  PafBuilder b;
  b.person({.surname = "Hargreaves", .given1 = "Thomas", .given2 = "Edward", .sex = 'M'});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  b.person({.surname = "Smith", .given1 = "Anne", .given2 = "", .sex = 'F'});
  b.notes(3, {"A note of John", "", "and a second line"});
  return b;
}

// INDIV2.DAT and NOTES2.DAT as they stand.
struct TwoFiles {
  Bytes indiv, notes;
  friend bool operator==(const TwoFiles&, const TwoFiles&) = default;
};

// The database in paf/, story.txt for the screen and add, and a batch list
// in lists/ with its letters beside it.
struct Case {
  TempDir dir;
  Case() {
    fs::create_directory(dir / "paf");
    database().write(dir / "paf");
    writeFile(dir / "story.txt",
              std::string("Notes from the parish register.\r\nBuried in the churchyard.\r\n"));
    fs::create_directories(dir / "lists" / "letters");
    writeFile(dir / "lists" / "letters" / "anne.txt", std::string("Dear Anne,\r\nyour brother writes.\r\n"));
    writeFile(dir / "lists" / "letters" / "john.txt", std::string("From John.\r\n"));
  }
  TwoFiles files() const {
    return {readFile(dir / "paf" / "INDIV2.DAT"), readFile(dir / "paf" / "NOTES2.DAT")};
  }
  PipeRun run(const std::vector<std::string>& args) const {
    return e2e::runWithoutTerminal(dir.path(), args);
  }
  // The lines of `textloom history paf`, each cut after its number and
  // before its time, and at its end the state.
  std::vector<std::string> history() const {
    PipeRun r = run({"history", "paf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < r.out.size();) {
      size_t end = r.out.find('\n', at);
      std::string line = r.out.substr(at, end - at);
      // "N  YYYY-MM-DD HH:MM  rest": the time is the clock's.
      const size_t time = line.find("  ");
      lines.push_back(line.substr(0, time) + line.substr(time + 2 + 16));
      at = end + 1;
    }
    return lines;
  }
};

::testing::AssertionResult screenImportInto(PtyTerminal& t, const std::string& rin) {
  if (auto r = e2e::reachSelectionScreen(t); !r) return r;
  t.type(rin + "\r");
  if (auto r = t.waitForText(10, 16, "Is this the individual you want [Y/N] ? "); !r) return r;
  t.type("Y");
  if (auto r = t.waitForText(8, 20, "Would you like to add another file [Y/N] ? "); !r) return r;
  t.type("N");
  return t.waitForExit();
}

using Lines = std::vector<std::string>;

const std::string kScreen =
    "1  screen  story.txt (60 bytes, 458c10e3)  RIN 1 HARGREAVES, Thomas Edward  "
    "1 individual received 2 lines  ";
const std::string kAdd =
    "2  add  story.txt (60 bytes, 458c10e3)  RIN 2 JONES, Mary  1 individual received 2 lines  ";
const std::string kBatch =
    "3  batch  2 files (46 bytes)  a list of 2 individuals (lists/batch.txt)  "
    "2 individuals received 3 lines  ";

TEST(History, ThreeImportsThenThreeUndosEachPuttingBackTheFilesAsBeforeItsImport) {
  Case c;
  std::vector<TwoFiles> before;
  before.push_back(c.files());
  {
    PtyTerminal t(c.dir.path());
    ASSERT_TRUE(screenImportInto(t, "1")) << t.dump();
    ASSERT_EQ(t.exitCode(), 0);
  }
  EXPECT_EQ(c.history(), Lines({kScreen + "can be undone"}));

  before.push_back(c.files());
  PipeRun added = c.run({"add", "--rin", "2", "paf", "story.txt"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  EXPECT_EQ(c.history(), Lines({kAdd + "can be undone", kScreen + "can be undone"}));

  before.push_back(c.files());
  writeFile(c.dir / "lists" / "batch.txt",
            std::string("# two letters\n5 letters/anne.txt\n\nJONES, Mary\tletters/john.txt\n"));
  PipeRun batch = c.run({"add", "--batch", "lists/batch.txt", "paf"});
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_EQ(batch.out, "RIN 2 JONES, Mary: 1 line added\nRIN 5 SMITH, Anne: 2 lines added\n");
  EXPECT_EQ(c.history(),
            Lines({kBatch + "can be undone", kAdd + "can be undone", kScreen + "can be undone"}));
  PipeRun listed = c.run({"undo", "--list", "paf"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("3  "), std::string::npos);

  // The batch in one step, then the add, then the screen's import.
  const Lines afterUndos[] = {
      {kBatch + "undone", kAdd + "can be undone", kScreen + "can be undone"},
      {kBatch + "undone", kAdd + "undone", kScreen + "can be undone"},
      {kBatch + "undone", kAdd + "undone", kScreen + "undone"},
  };
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE("undo " + std::to_string(step + 1));
    PipeRun undone = c.run({"undo", "paf"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(undone.out, "The last import into paf was undone.\n");
    EXPECT_TRUE(c.files() == before[static_cast<size_t>(2 - step)]);
    EXPECT_EQ(c.history(), afterUndos[step]);
  }
  PipeRun none = c.run({"undo", "paf"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "textloom: there is no import into paf to undo.\n");
  EXPECT_EQ(c.run({"undo", "--list", "paf"}).err, "textloom: there is no import into paf to undo.\n");

  PipeRun longer = c.run({"history", "--long", "paf"});
  EXPECT_NE(longer.out.find("\n    letters/anne.txt  34 bytes  d60de70c"), std::string::npos) << longer.out;
  EXPECT_NE(longer.out.find("\n    RINs 2,5\n"), std::string::npos) << longer.out;
}

// Whatever wrote the files since: the undo writes nothing, and the import
// stays in the history as one that can be undone once the files are back.
TEST(History, AnUndoIsRefusedWritingNothingWhenTheFilesChangedSince) {
  Case c;
  ASSERT_EQ(c.run({"add", "--rin", "2", "paf", "story.txt"}).exitCode, 0);
  const TwoFiles imported = c.files();
  Bytes grown = imported.notes;
  grown.resize(grown.size() + 128, 0);
  writeFile(c.dir / "paf" / "NOTES2.DAT", grown);
  const auto everything = testing_support::filesIn(c.dir / "paf" / "textloom.history");
  PipeRun refused = c.run({"undo", "paf"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "textloom: NOTES2.DAT has changed since the last import into paf; nothing was undone.\n");
  EXPECT_EQ(readFile(c.dir / "paf" / "NOTES2.DAT"), grown);
  EXPECT_EQ(readFile(c.dir / "paf" / "INDIV2.DAT"), imported.indiv);
  EXPECT_TRUE(
      testing_support::sameFiles(testing_support::filesIn(c.dir / "paf" / "textloom.history"), everything));
  EXPECT_EQ(c.history(), Lines({"1" + kAdd.substr(1) + "can be undone"}));
}

// One line that cannot be imported: nothing is written, and each problem
// is named with its line of the list.
TEST(History, ABatchWithANameFoundTwiceWritesNothingAndNamesItsLine) {
  Case c;
  writeFile(c.dir / "lists" / "batch.txt",
            std::string("1 letters/john.txt\nSMITH, John\tletters/john.txt\n9 letters/john.txt\n"
                        "SMITH, Anne\tletters/gone.txt\n"));
  const auto before = testing_support::filesIn(c.dir / "paf");
  PipeRun r = c.run({"add", "--batch", "lists/batch.txt", "paf"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "textloom: lists/batch.txt:2: 2 individuals are named SMITH, John (RINs 3, 4); give one of them by "
      "its RIN\n"
      "textloom: lists/batch.txt:3: RIN 9 is not in paf: its RINs are 1 to 5\n"
      "textloom: lists/batch.txt:4: lists/letters/gone.txt is missing or empty\n"
      "textloom: nothing was written.\n");
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(c.dir / "paf"), before));
  EXPECT_FALSE(fs::exists(c.dir / "paf" / "textloom.history"));
}

// An undo killed at each of its writes, then undo after undo: whether the
// next run rolled the undo back or it had been completed, the imports are
// taken back in turn and none is refused for files that "changed".
TEST(History, AnUndoCutAtAnyWriteLeavesTheImportsToBeTakenBackInTurn) {
  int points = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    Case c;
    const TwoFiles original = c.files();
    ASSERT_EQ(c.run({"add", "--rin", "2", "paf", "story.txt"}).exitCode, 0);
    ASSERT_EQ(c.run({"add", "--all", "paf", "story.txt"}).exitCode, 0);
    PipeRun killed = e2e::runWithoutTerminal(c.dir.path(), {"undo", "paf"}, TEXTLOOM_CRASHTEST_BINARY,
                                             {"TEXTLOOM_CRASH_AT_WRITE=" + std::to_string(n)});
    if (killed.exitCode == 0) break;
    ++points;
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
    int undos = 0;
    for (PipeRun r; (r = c.run({"undo", "paf"})).exitCode == 0; ++undos) ASSERT_LT(undos, 3);
    EXPECT_EQ(undos, 2);
    EXPECT_TRUE(c.files() == original);
    EXPECT_FALSE(fs::exists(c.dir / "paf" / std::string(paf::kJournalName)));
    const Lines h = c.history();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_TRUE(h[0].ends_with("  undone") && h[1].ends_with("  undone")) << h[0] << "\n" << h[1];
  }
  std::printf("crash points of an undo after two imports: %d\n", points);
  EXPECT_GT(points, 2);
}

}  // namespace
