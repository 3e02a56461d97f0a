// Opening a PAF database directory: its four files by name without regard to
// case, its whole individuals, a directory without a database, and the
// rollback of an import that a dead process left before a writer reads.

#include "paf/database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "paf/journal.h"
#include "paf/notes.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

using paf::Database;
using paf::PafFile;
using testing_support::Bytes;
using testing_support::PafBuilder;
using testing_support::Person;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace fs = std::filesystem;

namespace {

TEST(Database, PathsJoinTheNamesAsTypedInEitherSpelling) {
  // Without a spelling argument the file names come out in lower case; the directory is kept as
  // typed.
  EXPECT_EQ(paf::databasePath("C:\\PAF\\", PafFile::Individuals), "C:\\PAF\\indiv2.dat");
  EXPECT_EQ(paf::databasePath("", PafFile::Notes, paf::Spelling::Paf), "NOTES2.DAT");
  // A drive alone is a directory as typed: nothing is put between.
  EXPECT_EQ(paf::databasePath("A:", PafFile::Marriages, paf::Spelling::LowerCase), "A:marr2.dat");
  // A slash is added only where a name lacks a separator at its end. The empty name stays empty,
  // since "/" would turn the current directory into the root.
  EXPECT_EQ(paf::databaseDir("db"), "db/");
  EXPECT_EQ(paf::databaseDir("db\\"), "db\\");
  EXPECT_EQ(paf::databaseDir(""), "");
}

TEST(Database, CountsOnlyWholeIndividualRecords) {
  struct Case {
    uint64_t length;
    int64_t individuals;
  };
  // Records are 92 bytes and the first one is no individual, so 184 bytes hold one. In 408 bytes
  // there are four whole records and 40 bytes over: three individuals.
  const Case cases[] = {{0, 0}, {91, 0}, {92, 0}, {183, 0}, {184, 1}, {408, 3}, {92 * 32768, 32767}};
  for (const auto& c : cases) EXPECT_EQ(paf::wholeIndividuals(c.length), c.individuals) << c.length;
}

TEST(Database, FindsItsFilesWithoutRegardToCaseAndCreatesNothingToRead) {
  TempDir dir;
  PafBuilder db;
  for (int i = 0; i < 3; ++i) db.person(Person{});
  db.notes(2, {"Hello"});
  db.write(dir.path());
  // Mixed case in one file and lower case in the other, so neither fixed spelling would find both.
  fs::rename(dir / "INDIV2.DAT", dir / "Indiv2.Dat");
  fs::rename(dir / "NOTES2.DAT", dir / "notes2.dat");
  fs::remove(dir / "MARR2.DAT");

  Database read(paf::databaseDir(dir.path().string()), Database::Access::ReadOnly);
  EXPECT_FALSE(read.recovered());
  EXPECT_EQ(read.individualCount(), 3);
  // Three individuals make four records, as the file's leading record counts towards its length.
  EXPECT_EQ(read.individuals().length(), 4u * 92);
  EXPECT_EQ(read.notes().length(), db.notesBytes().size());
  EXPECT_EQ(read.marriages().length(), 0u) << "a missing file reads as empty";
  read.close();
  // Both spellings are looked for, because a file created by the open could bear either name.
  EXPECT_FALSE(fs::exists(dir / "MARR2.DAT"));
  EXPECT_FALSE(fs::exists(dir / "marr2.dat"));
}

TEST(Database, ADirectoryWithoutADatabaseIsRefusedWithNothingCreated) {
  struct Case {
    const char* name;
    const char* sub;  // the directory opened, inside the temporary one
    bool emptyIndiv;  // an INDIV2.DAT of 0 bytes, else none
  };
  const Case cases[] = {{"no INDIV2.DAT", "", false},
                        {"an empty INDIV2.DAT", "", true},
                        {"no such directory", "nowhere/", false}};
  for (const auto& c : cases) {
    // Read-write access matters here as well: a writer, too, must refuse before it creates any of
    // the other files.
    for (auto access : {Database::Access::ReadOnly, Database::Access::ReadWrite}) {
      SCOPED_TRACE(c.name);
      TempDir dir;
      if (c.emptyIndiv) writeFile(dir / "INDIV2.DAT", Bytes{});
      try {
        Database db(dir.typed() + c.sub, access);
        ADD_FAILURE() << "opened";
      } catch (const paf::Failure& f) {
        EXPECT_EQ(f.operation(), paf::Operation::Open);
        // The failure names the path in lower case, even where the file on disk is INDIV2.DAT.
        EXPECT_EQ(f.path(), dir.typed() + c.sub + "indiv2.dat");
      }
      size_t files = 0;
      // Counts whatever the open might have left behind, a directory "nowhere" included; only the
      // INDIV2.DAT of the test's own making is excepted.
      for (const auto& e : fs::directory_iterator(dir.path())) files += e.path().filename() != "INDIV2.DAT";
      EXPECT_EQ(files, 0u);
    }
  }
}

TEST(Database, AWriterRollsBackWhatADeadProcessLeftBeforeItReads) {
  TempDir dir;
  PafBuilder db;
  db.person(Person{});
  db.notes(1, {"Old"});
  db.write(dir.path());
  const Bytes notesBefore = readFile(dir / "NOTES2.DAT");
  // The import runs in a child process that leaves through _exit, so no destructor gets to finish
  // or undo the transaction and the journal stays on disk.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An import that dies after its first write that reaches the file (a
    // record appended at once, as where the file system gives no room
    // ahead).
    Database half(dir.typed());
    paf::TransactionOptions atOnce;
    atOnce.holdAppends = false;
    paf::Transaction journal(dir.typed(), paf::Transaction::Scope::OneIndividual, 1, 1, atOnce);
    // The journal has to cover the note file before the write, so that the file's earlier state
    // can be restored.
    journal.cover(half.notes());
    half.notes().write(9, Bytes(128, 0xEE));
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ASSERT_TRUE(fs::exists(dir / std::string(paf::kJournalName)));
  // Without this check the test could pass with nothing to roll back: the child's write must
  // really have changed the file.
  ASSERT_NE(readFile(dir / "NOTES2.DAT"), notesBefore);

  {
    // The reader is closed at the end of this block, before the writer opens the same directory.
    Database reader(dir.typed(), Database::Access::ReadOnly);
    EXPECT_FALSE(reader.recovered()) << "a reader leaves the journal alone";
  }
  EXPECT_TRUE(fs::exists(dir / std::string(paf::kJournalName)));
  // Access defaults to read-write, and opening alone does the rollback: the appended record is
  // gone and the journal removed before anything is read through `writer`.
  Database writer(dir.typed());
  EXPECT_TRUE(writer.recovered());
  EXPECT_EQ(readFile(dir / "NOTES2.DAT"), notesBefore);
  EXPECT_FALSE(fs::exists(dir / std::string(paf::kJournalName)));
}

TEST(Database, HeldFilesAreUsedAndLeftOpen) {
  TempDir dir;
  PafBuilder db;
  db.person(Person{});
  db.write(dir.path());
  // Declared outside the block below, so that the file outlives the Database that borrows it.
  paf::RecordFile notes(dir.typed() + "NOTES2.DAT", paf::kNoteHalfSize);
  {
    Database over(dir.typed(), {.notes = &notes});
    // Comparing addresses shows that the very object handed in is used, not a second open of the
    // same file.
    EXPECT_EQ(&over.notes(), &notes);
    EXPECT_EQ(over.individualCount(), 1) << "a file not held is opened";
    // Closing ends only what the Database opened itself; the held file stays open for its owner.
    over.close();
  }
  EXPECT_TRUE(notes.isOpen());
}

}  // namespace
