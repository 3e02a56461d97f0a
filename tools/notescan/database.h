#pragma once
// The database of a directory named on notescan's command line. notescan
// only ever reads a database (the demo writer aside): every file is opened
// read-only, so a missing file reads as an empty one and nothing is created,
// rolled back or locked for writing.

#include <memory>
#include <string>
#include <string_view>

#include "paf/database.h"

namespace notescan {

// `name` inside the directory `dir` as given on the command line (empty
// means the current directory). Names are matched without regard to case.
std::string databaseFile(std::string_view dir, std::string_view name);
// A PAF file of `dir` in PAF's own spelling ("INDIV2.DAT").
std::string databaseFile(std::string_view dir, paf::PafFile file);

// Opens the database of `dir` read-only. A directory without INDIV2.DAT, or
// with an empty one, holds no database: Failure(Open, path of INDIV2.DAT).
// Other open failures (a directory that does not exist, a file that may not
// be read) are raised as the file layer raises them.
std::unique_ptr<paf::Database> openDatabase(std::string_view dir);

}  // namespace notescan
