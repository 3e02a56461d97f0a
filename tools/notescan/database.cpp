#include "tools/notescan/database.h"

namespace notescan {

std::string databaseFile(std::string_view dir, std::string_view name) {
  return paf::databaseDir(dir) + std::string(name);
}

std::string databaseFile(std::string_view dir, paf::PafFile file) {
  return databaseFile(dir, paf::fileName(file));
}

std::unique_ptr<paf::Database> openDatabase(std::string_view dir) {
  auto db = std::make_unique<paf::Database>(paf::databaseDir(dir), paf::Database::Access::ReadOnly);
  // A missing file opens read-only as an empty one; both mean no database.
  if (db->individuals().length() == 0)
    throw paf::Failure(paf::Operation::Open, db->individuals().path(), 0,
                       "no PAF database here: the file is missing or empty");
  return db;
}

}  // namespace notescan
