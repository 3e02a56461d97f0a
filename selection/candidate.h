#pragma once
// The candidate screen: one individual with RIN, names, date and family,
// and the question whether it is the one wanted.

#include <optional>
#include <string>
#include <string_view>

#include "paf/individual.h"
#include "selection/selection_screen.h"

namespace selection {

// The texts of the candidate screen for one individual: its names (row 4,
// from column 25), the date line (row 5) and the family line (row 6; empty
// when there is none). Needs INDIV2.DAT and NAME2.DAT open in `files` under
// their selection numbers (file_numbers.h); the family line opens
// MARR2.DAT from `marrPath` and closes it again.
struct CandidateText {
  std::string names;
  std::string date;    // "Born : " or "Chr  : ", then the date
  std::string family;  // buildFamilySummary, or empty
};
CandidateText candidateText(paf::FileTable& files, std::string_view marrPath,
                            const paf::IndividualRecord& person);

// Shows the individual of `rin` and takes the answer. For a typed RIN
// (`scanned` null) the record is read from INDIV2.DAT; the name scan passes
// the record it has just read. Needs INDIV2.DAT and NAME2.DAT open.
// Y or y: Chosen. N or n for a typed RIN: all files closed and the
// search-again prompt (SearchAgain or QuitHere). N or n during a name
// search: the continue-or-quit prompt, C or c giving nothing (the scan goes
// on), Q or q QuitHere. Other keys are ignored. What it gives holds `rin`
// and the key that decided.
std::optional<Picked> confirmCandidate(const Selection& s, const SelectionValues& values, double rin,
                                       const paf::IndividualRecord* scanned = nullptr);

}  // namespace selection
