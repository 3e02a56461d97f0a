// What the command line says of a failure: the file as it is spelled on
// disk, what could not be done and why, in the program's words; never an
// errno's or an exception's own text.

#include "app/failure_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/session_step.h"
#include "support/temp_dir.h"

namespace {

using paf::Category;
using paf::Failure;
using paf::Operation;
using testing_support::TempDir;

TEST(FailureMessage, NamesTheFileAsSpelledOnDiskAndSaysWhyInWords) {
  TempDir dir;
  // The failures carry relative paths, so the temporary directory must be the current one while
  // the messages are made.
  testing_support::ScopedCwd cwd(dir.path());
  // The mixed-case name matters: the cases say paf, and a message must say Paf. Indiv2.Dat is the
  // one file that exists, so NOTES2.DAT, NAME2.DAT and MARR2.DAT cannot take their capitals from
  // the disk.
  std::filesystem::create_directory(dir.path() / "Paf");
  testing_support::writeFile(dir.path() / "Paf" / "Indiv2.Dat", std::string(92, 'x'));
  struct Case {
    const char* name;
    Failure failure;
    std::string message;
  };
  // A reason comes from the error number or, where that is 0, from the detail text: ENOSPC gives
  // "the disk is full", while 0 with "not a regular file" gives that text as it stands. The
  // category can change the whole sentence: the same ReadRecord gives "not enough memory to read"
  // for NoMemory and "is damaged" for Damaged. With neither number nor detail the message is the
  // path and "failed".
  const Case cases[] = {
      {"a file found without regard to case", Failure(Operation::ReadRecord, "paf/indiv2.dat", EIO),
       "Paf/Indiv2.Dat could not be read: the disk reported an input/output error"},
      {"a PAF file that is not there, in PAF's spelling",
       Failure(Operation::WriteRecord, "paf/notes2.dat", ENOSPC),
       "Paf/NOTES2.DAT could not be written: the disk is full"},
      {"another file that is not there, as typed", Failure(Operation::Open, "story.txt", ENOENT),
       "story.txt could not be opened: there is no such file or directory"},
      {"a link that is not followed", Failure(Operation::Open, "paf/textloom.jnl", ELOOP),
       "Paf/textloom.jnl could not be opened: its path holds a symbolic link that is not followed here, or a "
       "loop of links"},
      {"out of memory", Failure(Operation::ReadRecord, Category::NoMemory, "paf/name2.dat", ENOMEM),
       "not enough memory to read Paf/NAME2.DAT"},
      {"a detail before the reason", Failure(Operation::Open, "paf/marr2.dat", 0, "not a regular file"),
       "Paf/MARR2.DAT could not be opened: not a regular file"},
      {"damaged notes",
       Failure(Operation::ReadRecord, Category::Damaged, "paf/notes2.dat", 0, "note record 7 is named twice"),
       "Paf/NOTES2.DAT is damaged: note record 7 is named twice; notescan check shows the problems of its "
       "notes"},
      {"in use", Failure(Operation::Lock, Category::InUse, "paf", 0, "in use by another program"),
       "the PAF database in Paf is in use by another program; try again when it has finished"},
      {"a line too long for a text", Failure(Operation::ReadLine, "story.txt", EFBIG, "line too long"),
       "story.txt holds a line too long for a text file; it seems not to be one"},
      {"a step of the program, with the file's own failure",
       Failure(Operation::Open, "story.txt", EACCES)
           .atStep(static_cast<int>(app::SessionStep::TextPresenceTest)),
       "story.txt could not be opened: permission denied"},
      {"nothing said", Failure(Operation::Other, "x.dat"), "x.dat failed"},
  };
  // The case name is printed with a mismatch, to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(app::failureMessage(c.failure), c.message) << c.name;
}

}  // namespace
