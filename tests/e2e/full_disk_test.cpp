// A full disk at every point of `textloom add --all`, the undo record's own
// writes and flushes among them: the command says what it did in its exit
// status, and what it did can be undone, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::PipeRun;
using namespace testing_support;

// Only odd RINs get notes, so an import to all RINs meets both persons with notes to extend and
// persons with none.
PafBuilder database() {
  PafBuilder b;
  for (int i = 1; i <= 40; ++i)
    b.person({.surname = "Person" + std::to_string(i), .given1 = "Given", .given2 = "", .sex = 'M'});
  for (int rin = 1; rin <= 40; rin += 2) b.notes(rin, {"An old note of " + std::to_string(rin)});
  return b;
}

// Every regular file the program keeps beside the database, by name.
std::vector<std::string> ownFiles(const fs::path& db) {
  // The search goes into subdirectories and the names are relative to `db`, so a comparison with
  // "textloom.jnl" matches only a file directly in `db`.
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(db))
    if (e.is_regular_file() && e.path().filename().string().rfind("textloom", 0) == 0)
      names.push_back(fs::relative(e.path(), db).string());
  return names;
}

TEST(FullDisk, AtEveryPointTheExitStatusTellsAndUndoTakesBackWhatWasDone) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "A line of the transcription, number " + std::to_string(i) + "\r\n";
  int refused = 0, inPart = 0, whole = 0;
  // Steps of one page up to 24, then of eight: 0, 1, ... 23, 24, 32, ... 160, which makes 42
  // passes, each with a new disk and database.
  for (size_t leave = 0; leave <= 160; leave += leave < 24 ? 1 : 8) {
    SCOPED_TRACE("pages left: " + std::to_string(leave));
    TempDir dir;
    // The text lies outside the small disk and takes none of its pages.
    writeFile(dir / "story.txt", text);
    fs::create_directory(dir / "disk");
    // Declared after `dir`, so it is destroyed first, while the directory it is mounted on still
    // exists.
    SmallDisk disk(dir / "disk", 320);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system to fill: " << disk.whyNot();
    fs::create_directory(dir / "disk" / "paf");
    database().write(dir / "disk" / "paf");
    const DatabaseImage before = DatabaseImage::of(dir / "disk" / "paf");
    // Filled only after the database is written, so that `leave` limits the program's writes and
    // not the setup.
    disk.fill("FILLER", leave);

    const PipeRun r =
        e2e::runWithoutTerminal(dir / "disk", {"add", "--yes", "--all", "paf", (dir / "story.txt").string()});
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 3) << r.exitCode << "\n" << r.err;
    // Status 1 must mean that nothing changed; there is then no import to undo, and the pass ends
    // here.
    if (r.exitCode == 1) {
      ++refused;
      const DatabaseImage after = DatabaseImage::of(dir / "disk" / "paf");
      EXPECT_TRUE(after.indiv == before.indiv && after.notes == before.notes) << r.err;
      EXPECT_EQ(r.out, "") << "nothing is said to be added";
      for (const std::string& name : ownFiles(dir / "disk" / "paf"))
        EXPECT_TRUE(name.find(".und.new") == std::string::npos && name != "textloom.jnl") << name;
      continue;
    }
    // The conditional yields the counter itself: status 0 counts as whole, 3 as in part.
    ++(r.exitCode == 0 ? whole : inPart);
    EXPECT_NE(r.out, "") << r.err;
    // Room for the undo's own journal.
    fs::remove(dir / "disk" / "FILLER");
    const PipeRun undo = e2e::runWithoutTerminal(dir / "disk", {"undo", "paf"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    const DatabaseImage after = DatabaseImage::of(dir / "disk" / "paf");
    EXPECT_TRUE(after.indiv == before.indiv && after.notes == before.notes) << r.err << undo.err;
    for (const std::string& name : ownFiles(dir / "disk" / "paf"))
      EXPECT_TRUE(name.find(".und.new") == std::string::npos && name != "textloom.jnl") << name;
  }
  std::printf("full disks: %d refused, %d done in part, %d done whole\n", refused, inPart, whole);
  // The sweep has to reach both ends, a disk too full to start and one with room enough; a partial
  // import is counted but not required.
  EXPECT_GT(refused, 0);
  EXPECT_GT(whole, 0);
}

}  // namespace
