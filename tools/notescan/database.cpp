/*
 * Turns a directory as typed into a path prefix through paf::databaseDir, for single file paths
 * and for the read-only opening alike.
 */
#include "tools/notescan/database.h"

namespace notescan {

std::string databaseFile(std::string_view dir, std::string_view name) {
  return paf::databaseDir(dir) + std::string(name);
}

std::string databaseFile(std::string_view dir, paf::PafFile file) {
  return databaseFile(dir, paf::fileName(file));
}

std::unique_ptr<paf::Database> openDatabase(std::string_view dir) {
  return std::make_unique<paf::Database>(paf::databaseDir(dir), paf::Database::Access::ReadOnly);
}

}  // namespace notescan
