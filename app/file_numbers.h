#pragma once
// The numbers under which the session's phases hold their files in the
// session's paf::FileTable (1 to 4). Choosing an individual uses the
// selection's own (selection/file_numbers.h); the carry-over holds
// REPEAT.$$$ under a number of its own (carry_over.cpp).

namespace app::file_number {

// An import: INDIV2.DAT, NOTES2.DAT and the text file.
inline constexpr int kImportIndividuals = 1;
inline constexpr int kImportNotes = 2;
inline constexpr int kImportText = 3;
// The text file pre-checks, the note file check.
inline constexpr int kPrecheckText = 1;
inline constexpr int kCheckNotes = 1;

}  // namespace app::file_number
