#pragma once
// The name search: the typed names are looked up in the name tree of
// NAME2.DAT, then every individual of INDIV2.DAT is read in RIN order and
// those linked to the found nodes are offered one at a time.

#include <optional>
#include <string_view>

#include "paf/file_access.h"
#include "selection/selection_screen.h"

namespace selection {

// Individual records read per transfer while scanning.
inline constexpr size_t kScanChunkRecords = 512;

// Walks the tree from the root (which stands for "NAME") to the first node
// whose folded trimmed name equals `key`; returns its NAME2.DAT record
// number, or nothing when a link of 0 or less ends the walk. A walk longer
// than the number of records in NAME2.DAT (a tree whose links loop) ends as
// not found.
std::optional<int> findNameNode(paf::RecordFile& names, std::string_view key);

// Runs the search for values.LastName (not empty; folded in place) and
// values.FirstName (possibly empty) with INDIV2.DAT and NAME2.DAT open and
// highestRin read. Ends in Chosen, QuitHere, or whatever the search-again
// prompt leads to.
Choice searchByName(const Selection& s, SelectionValues& values);

}  // namespace selection
