#pragma once
// The family line of a candidate: the spouse of the candidate's own
// marriage, or else the father from the parents' marriage.

#include <string>
#include <string_view>

#include "paf/individual.h"
#include "selection/selection_screen.h"

namespace selection {

// "Husband : ", "Wife : " (by the spouse's own sex; no label for a spouse
// that is neither) or "Father : ", then the relative's names as
// paf::personNameText gives them. Empty when no relative is found or the
// relative has no names. The spouse is picked by the candidate's sex ("M":
// the wife, "F": the husband); a candidate of neither sex, or a marriage
// without that spouse, falls back to the father.
// Needs INDIV2.DAT and NAME2.DAT open in `files` under their selection
// numbers (file_numbers.h); opens MARR2.DAT from marrPath and closes it
// again. A negative husband or wife link is a failure of the record read.
std::string buildFamilySummary(paf::FileTable& files, std::string_view marrPath,
                               const paf::IndividualRecord& candidate);
inline std::string buildFamilySummary(const Selection& s, const paf::IndividualRecord& candidate) {
  return buildFamilySummary(s.files, s.marrPath, candidate);
}

}  // namespace selection
