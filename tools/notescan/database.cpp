#include "tools/notescan/database.h"

#include <cerrno>

#include "paf/individual.h"
#include "paf/names.h"
#include "paf/notes.h"

namespace notescan {

using Access = paf::RecordFile::Access;

std::string databaseFile(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

Database::Database(std::string_view dir)
    : indiv(databaseFile(dir, kIndivFile), paf::kIndividualRecordSize, Access::ReadOnly),
      names(databaseFile(dir, kNameFile), paf::kNameRecordSize, Access::ReadOnly),
      notes(databaseFile(dir, kNotesFile), paf::kNoteHalfSize, Access::ReadOnly) {
  uint64_t length = indiv.length();
  // A missing file opens read-only as an empty one; both mean no database.
  if (length == 0)
    throw paf::Failure(paf::Operation::Open, indiv.path(), 0,
                       "no PAF database here: the file is missing or empty");
  uint64_t records = length / paf::kIndividualRecordSize;
  individuals = records == 0 ? 0 : static_cast<long>(records - 1);
}

}  // namespace notescan
