// Whole sessions on real files that fail where no screen has a message of its
// own: the error trap's general path names the file and the reason on row 24,
// the import is undone, and R or Q act as before.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_files.h"
#include "support/paf_builder.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"
#include "support/without_privilege.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// RIN 1 with notes in note record 1. NOTES2.DAT holds note records 0 to 15,
// one page of 4096 bytes exactly, so that any new record needs a page more.
void writeDatabase(const fs::path& dir) {
  PafBuilder b;
  Person p;
  p.surname = "Abel";
  b.person(p);
  b.notes(1, {"An old note"});
  b.highestNoteRecord(15);
  b.noteRecord(15, Bytes(256, 0));
  b.write(dir);
  std::string text;
  for (int i = 0; i < 20; ++i)
    text += "Line " + std::to_string(i) + " of the text, long enough to fill records.\r\n";
  writeFile(dir / "text.txt", text);
}

// The database and the text file in the current directory; the text goes to
// RIN 1; Q at the restart-or-quit wait.
const std::vector<Input> kImportThenQuit = {K("c"), L(""),  L(""),  L("text.txt"), K("y"),
                                            K("s"), L("1"), K("y"), K("q")};

const std::string kTerminated = " 2|                                 * TERMINATED *";

TEST(FailureLine, ADatabaseDirectoryThatMayNotBeWrittenNamesTheJournal) {
  TempDir dir;
  writeDatabase(dir.path());
  // The files may be written, their directory may not: no journal can be made.
  for (const auto& e : fs::directory_iterator(dir.path())) fs::permissions(e.path(), fs::perms::all);
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  SessionOutcome o;
  {
    WithoutPrivilege unprivileged;
    o = runWholeSession(dir.path(), kImportThenQuit);
  }
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(o.missingRows(
                {"24|TEXTLOOM.JNL could not be opened: permission denied  <R>estart or <Q>uit", kTerminated}),
            "")
      << o.allScreens();
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(sameFiles(o.after, o.before));
}

TEST(FailureLine, AFullDiskNamesTheFileThatCouldNotGrow) {
  TempDir dir;
  fs::create_directory(dir / "disk");
  SmallDisk disk(dir / "disk", 32);
  if (!disk.mounted()) GTEST_SKIP() << "no small file system to fill: " << disk.whyNot();
  writeDatabase(dir / "disk");
  // Three pages are left, and the journal, the history of imports and the
  // undo record take them: the notes cannot grow.
  disk.fill("FILLER", 3);
  const SessionOutcome o = runWholeSession(dir / "disk", kImportThenQuit);
  EXPECT_EQ(o.missingRows({"24|NOTES2.DAT could not be written: no space left on device  <R>estart or <Q>uit",
                           kTerminated}),
            "")
      << o.allScreens();
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(sameFiles(o.after, o.before)) << "the import is undone, the journal removed";
}

}  // namespace
