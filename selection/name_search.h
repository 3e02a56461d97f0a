#pragma once
// The name search: the typed names are looked up in the name tree of
// NAME2.DAT, then every individual of INDIV2.DAT is read in RIN order and
// those linked to the found nodes are offered one at a time.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "paf/file_access.h"
#include "paf/individual.h"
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

// The typed names as the search takes them, and the name nodes found for
// them. The names are not trimmed: blanks typed are part of a key.
struct NameKeys {
  std::string surnameKey;      // the last name folded
  std::string shownLastName;   // the last name in capitals (paf::capitalName)
  std::string shownFirstName;  // the first name with its first byte in capitals
  std::optional<int> surnameRecord;
  std::optional<int> givenNameRecord;  // looked up only for a first name, once the surname is found
  bool found = false;                  // every name looked up was found
  // The shown last name, ", ", the shown first name and " not found.".
  std::string notFoundText() const;
};

// Looks the last name up in the name tree, and then the first name, when
// there is one and the last name was found.
NameKeys lookUpNames(paf::RecordFile& names, std::string_view lastName, std::string_view firstName);

// Reads INDIV2.DAT records 2 to highestRin + 1 (no further than the file) in
// RIN order, and calls `visit` for each individual whose surname links to the
// found surname node and, when a first name was looked up, whose first given
// name links to its node; stops when `visit` returns false.
// REQUIRES: keys.found.
void scanNamed(paf::RecordFile& indiv, double highestRin, const NameKeys& keys,
               const std::function<bool(paf::Rin, const paf::IndividualRecord&)>& visit);

// Runs the search for values.LastName (not empty; folded in place) and
// values.FirstName (possibly empty) with INDIV2.DAT and NAME2.DAT open and
// highestRin read. Ends in Chosen, QuitHere, or whatever the search-again
// prompt leads to; the RIN is that of the last individual offered (0 when
// none was).
Picked searchByName(const Selection& s, SelectionValues& values);

}  // namespace selection
