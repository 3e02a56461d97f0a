/*
 * Opens the files of one database directory on demand and hands out a single shared object for
 * each. Construction from a directory checks for the individuals file, locks, then recovers, all
 * before file() can run. Its table of pointers mixes files the caller holds with files owned here,
 * and close() touches only the owned ones.
 */
#include "paf/database.h"

#include "paf/individual.h"
#include "paf/journal.h"
#include "paf/marriage.h"
#include "paf/names.h"
#include "paf/notes.h"
#include "paf/undo_recovery.h"

namespace paf {

namespace {

struct FileSpec {
  std::string_view name;
  size_t recordLength;
};
// In the order of PafFile.
constexpr std::array<FileSpec, kPafFileCount> kFiles = {{
    {"INDIV2.DAT", kIndividualRecordSize},
    {"NAME2.DAT", kNameRecordSize},
    {"MARR2.DAT", kMarriageRecordSize},
    {"NOTES2.DAT", kNoteHalfSize},
}};

const FileSpec& specOf(PafFile file) { return kFiles[static_cast<size_t>(file)]; }

}  // namespace

std::string_view fileName(PafFile file) { return specOf(file).name; }
size_t recordLengthOf(PafFile file) { return specOf(file).recordLength; }

std::string databasePath(std::string_view dir, PafFile file, Spelling spelling) {
  std::string path(dir);
  for (char ch : fileName(file))
    path += spelling == Spelling::LowerCase && ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
  return path;
}

std::string databaseDir(std::string_view commandLineDir) {
  std::string dir(commandLineDir);
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

int64_t wholeIndividuals(uint64_t length) {
  // A partial last record is dropped and the first record is the header: 280 bytes hold 3 whole
  // records, so 2 individuals. The zero test keeps an empty file from giving -1.
  uint64_t records = length / kIndividualRecordSize;
  return records == 0 ? 0 : static_cast<int64_t>(records - 1);
}

Recovery Database::prepareForWriting(std::string_view dir) { return recoverDatabase(dir); }

Database::Database(std::string_view dir, Access access) : dir_(dir), access_(access) {
  // Tested before anything is opened: an open for writing would create it.
  if (!presenceTest(path(PafFile::Individuals)))
    throw Failure(Operation::Open, Category::NotFound, path(PafFile::Individuals), 0,
                  "no PAF database here: the file is missing or empty");
  lock_.emplace(dir_,
                access == Access::ReadWrite ? DatabaseLock::Mode::Exclusive : DatabaseLock::Mode::Shared);
  // Recovery needs the exclusive lock taken just above. If it throws, the lock is released with
  // the members already built.
  if (access == Access::ReadWrite) recovery_ = prepareForWriting(dir_);
}

Database::Database(std::string_view dir, HeldFiles held, Access access, const FileObservers* observers)
    : dir_(dir),
      access_(access),
      observers_(observers),
      files_{held.individuals, held.names, held.marriages, held.notes} {}

// Members go in reverse order of declaration, so the owned files are destroyed before the lock is
// released.
Database::~Database() = default;

RecordFile& Database::file(PafFile file) {
  auto i = static_cast<size_t>(file);
  if (!files_[i]) {
    bool written = access_ == Access::ReadWrite && (file == PafFile::Individuals || file == PafFile::Notes);
    owned_[i] = std::make_unique<RecordFile>(
        path(file), recordLengthOf(file),
        written ? RecordFile::Access::ReadWrite : RecordFile::Access::ReadOnly, observers_);
    // Set only after the open succeeded, so a failed open is tried again by the next call.
    files_[i] = owned_[i].get();
  }
  return *files_[i];
}

void Database::close() {
  for (size_t i = 0; i < owned_.size(); ++i) {
    if (!owned_[i]) continue;
    // Cleared before the close, so that if the close throws, file() opens anew instead of
    // returning the old object.
    files_[i] = nullptr;
    owned_[i]->close();
    owned_[i].reset();
  }
}

}  // namespace paf
