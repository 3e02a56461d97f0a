#pragma once
// A PAF database: the four files of one directory. Their names are stated
// here once; the file layer matches them without regard to case, so an
// existing INDIV2.DAT is the file named "indiv2.dat".
//
// A Database is opened on a directory as typed and opens each file when it
// is first asked for. Opening a database to write it locks it against every
// other program of this system (database_lock.h) and rolls back an import
// that a process left half done when it died, before anything reads the
// files; opening it to read shares the lock with other readers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "paf/database_lock.h"
#include "paf/file_access.h"
#include "paf/recovery.h"

namespace paf {

enum class PafFile { Individuals, Names, Marriages, Notes };
inline constexpr int kPafFileCount = 4;

// PAF's own spelling: "INDIV2.DAT", "NAME2.DAT", "MARR2.DAT", "NOTES2.DAT".
std::string_view fileName(PafFile file);
// The length of the records the file is read and written in: 92, 21, 28, and
// 128 (a half of a note record).
size_t recordLengthOf(PafFile file);

// The path of a file in a database directory as typed: the directory, then
// the name, in lower case as the session joins it or in PAF's spelling (the
// same file either way; the spelling names a file that an open creates). The
// directory is used exactly as typed: empty for the current one, else ending
// in "\" or "/" (or a drive such as "C:").
enum class Spelling { LowerCase, Paf };
std::string databasePath(std::string_view dir, PafFile file, Spelling spelling = Spelling::LowerCase);
// A directory named on a command line, as a database directory: a "/" is
// appended unless it is empty or already ends in a separator.
std::string databaseDir(std::string_view commandLineDir);

// The whole individual records of an INDIV2.DAT of `length` bytes, after its
// header; 0 when there are none.
int64_t wholeIndividuals(uint64_t length);

class Database {
 public:
  enum class Access {
    ReadWrite,  // INDIV2.DAT and NOTES2.DAT read and written (NOTES2.DAT created
                // when missing); NAME2.DAT and MARR2.DAT only read
    ReadOnly,   // every file only read; a missing file reads as empty
  };

  // Opens the database of `dir` (as databasePath takes it). A directory
  // whose INDIV2.DAT is missing or empty holds no database: Failure(Open,
  // path of INDIV2.DAT), and nothing is created; a directory that does not
  // exist is a failure of the same open. Then the database is locked for as
  // long as this object lives: alone with ReadWrite, shared with ReadOnly; a
  // database in use is Failure(Lock, InUse). With ReadWrite,
  // prepareForWriting runs next. The files are opened when first asked for.
  explicit Database(std::string_view dir, Access access = Access::ReadWrite);
  // The database over files that the caller holds open (a null one is opened
  // here when first asked for). Nothing is locked or rolled back: the caller
  // did both before it opened these files.
  struct HeldFiles {
    RecordFile* individuals = nullptr;
    RecordFile* names = nullptr;
    RecordFile* marriages = nullptr;
    RecordFile* notes = nullptr;
  };
  // The files it opens have `observers` (file_access.h), when given.
  Database(std::string_view dir, HeldFiles held, Access access = Access::ReadWrite,
           const FileObservers* observers = nullptr);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // What a writer does before it reads a database: recovers the journal
  // that a process left in `dir` when it died (journal.h) and says what that
  // did; a journal that cannot be recovered for a failing file operation is
  // a Failure.
  // REQUIRES: the database locked alone (a DatabaseLock in this process).
  static Recovery prepareForWriting(std::string_view dir);

  const std::string& dir() const { return dir_; }
  std::string path(PafFile file) const { return databasePath(dir_, file); }
  // What the recovery of a writer's open did.
  const Recovery& recovery() const { return recovery_; }
  bool recovered() const {
    return recovery_.outcome == Recovery::Outcome::Undone ||
           recovery_.outcome == Recovery::Outcome::Completed;
  }

  // The file, opened when first asked for.
  RecordFile& file(PafFile file);
  RecordFile& individuals() { return file(PafFile::Individuals); }
  RecordFile& names() { return file(PafFile::Names); }
  RecordFile& marriages() { return file(PafFile::Marriages); }
  RecordFile& notes() { return file(PafFile::Notes); }

  // Opens these files now, so that one that cannot be opened (one that is
  // not a regular file) is refused before anything is read.
  void open(std::initializer_list<PafFile> files) {
    for (PafFile f : files) file(f);
  }

  // The whole individual records of INDIV2.DAT (RINs 1 to this).
  int64_t individualCount() { return wholeIndividuals(individuals().length()); }

  // Closes the files this database opened; a held file stays open.
  void close();

 private:
  std::string dir_;
  Access access_;
  const FileObservers* observers_ = nullptr;
  std::optional<DatabaseLock> lock_;
  Recovery recovery_;
  std::array<RecordFile*, kPafFileCount> files_{};
  std::array<std::unique_ptr<RecordFile>, kPafFileCount> owned_;
};

}  // namespace paf
