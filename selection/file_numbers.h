#pragma once
// The numbers under which choosing one individual holds its files in a
// paf::FileTable: INDIV2.DAT, NAME2.DAT, and MARR2.DAT during a family
// summary.

namespace selection::file_number {

inline constexpr int kSelectionIndividuals = 1;
inline constexpr int kSelectionNames = 2;
inline constexpr int kSelectionMarriages = 3;

}  // namespace selection::file_number
