#pragma once
// The files of a PAF database directory as notescan opens them. notescan
// only ever reads a database (the demo writer aside): every file is opened
// read-only, so a missing file reads as an empty one and nothing is created.

#include <cstdint>
#include <string>
#include <string_view>

#include "paf/file_access.h"

namespace notescan {

inline constexpr std::string_view kIndivFile = "INDIV2.DAT";
inline constexpr std::string_view kNameFile = "NAME2.DAT";
inline constexpr std::string_view kMarrFile = "MARR2.DAT";
inline constexpr std::string_view kNotesFile = "NOTES2.DAT";

// `name` inside the directory `dir` as given on the command line (empty
// means the current directory). Names are matched without regard to case.
std::string databaseFile(std::string_view dir, std::string_view name);

// INDIV2.DAT, NAME2.DAT and NOTES2.DAT of one directory, open read-only.
struct Database {
  // A directory without INDIV2.DAT, or with an empty one, holds no
  // database: Failure(Open, path of INDIV2.DAT). Other open failures (a
  // directory that does not exist, a file that may not be read) are raised
  // as the file layer raises them.
  explicit Database(std::string_view dir);

  paf::RecordFile indiv;
  paf::RecordFile names;
  paf::RecordFile notes;
  // Whole individual records after the header: (length / 92) - 1, at least 0.
  long individuals = 0;
};

}  // namespace notescan
