#include "selection/name_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/console.h"
#include "paf/individual.h"
#include "paf/names.h"
#include "selection/candidate.h"
#include "selection/file_numbers.h"

namespace selection {

using console::Colour;
using console::printAt;

std::optional<int> findNameNode(paf::RecordFile& names, std::string_view key) {
  // A sound tree never takes more steps than it has nodes; a damaged one
  // whose links loop would walk for ever.
  const uint64_t maxSteps = std::max<uint64_t>(1, names.length() / paf::kNameRecordSize);
  paf::NameRecord root = paf::readNameNode(names, paf::kRootNode);
  int next = paf::compareNames(key, paf::kRootText) > 0 ? root.higherLink() : root.lowerLink();
  for (uint64_t steps = 1; next > 0 && steps <= maxSteps; ++steps) {
    paf::NameRecord node = paf::readNameNode(names, next);
    int order = paf::compareNames(key, paf::foldName(paf::trimName(node.nameText())));
    if (order == 0) return next + 1;
    next = order > 0 ? node.higherLink() : node.lowerLink();
  }
  return std::nullopt;
}

std::string NameKeys::notFoundText() const { return shownLastName + ", " + shownFirstName + " not found."; }

NameKeys lookUpNames(paf::RecordFile& names, std::string_view lastName, std::string_view firstName) {
  NameKeys keys;
  // The names are looked up folded and shown in capitals.
  keys.surnameKey = paf::foldName(lastName);
  keys.shownLastName = paf::capitalName(lastName);
  const std::string givenNameKey = paf::foldName(firstName);
  keys.shownFirstName = std::string(firstName);
  if (!firstName.empty())
    keys.shownFirstName = paf::capitalName(firstName.substr(0, 1)) + keys.shownFirstName.substr(1);
  keys.surnameRecord = findNameNode(names, keys.surnameKey);
  keys.found = keys.surnameRecord.has_value();
  if (keys.found && !firstName.empty()) {
    keys.givenNameRecord = findNameNode(names, givenNameKey);
    keys.found = keys.givenNameRecord.has_value();
  }
  return keys;
}

void scanNamed(paf::RecordFile& indiv, double highestRin, const NameKeys& keys,
               const std::function<bool(paf::Rin, const paf::IndividualRecord&)>& visit) {
  constexpr size_t kLength = paf::kIndividualRecordSize;
  // The scan covers records 2 to highestRin + 1. Records beyond the end of
  // the file read as zero bytes, whose surname record 1 never equals a found
  // node's record (2 or more), so the reading stops at the end of the file.
  const double stated = std::floor(highestRin + 1);
  const uint64_t present = (indiv.length() + kLength - 1) / kLength;
  const int64_t last =
      stated < static_cast<double>(present) ? static_cast<int64_t>(stated) : static_cast<int64_t>(present);
  std::vector<uint8_t> chunk(kScanChunkRecords * kLength);
  for (int64_t first = 2; first <= last; first += static_cast<int64_t>(kScanChunkRecords)) {
    size_t count = static_cast<size_t>(std::min<int64_t>(kScanChunkRecords, last - first + 1));
    indiv.readRecords(first, count, std::span<uint8_t>(chunk.data(), count * kLength));
    for (size_t i = 0; i < count; ++i) {
      paf::IndividualRecord person;
      std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(i * kLength), kLength, person.bytes.begin());
      if (paf::surnameRecord(person) != *keys.surnameRecord) continue;
      if (keys.givenNameRecord && paf::givenName1Record(person) != *keys.givenNameRecord) continue;
      if (!visit(first + static_cast<int64_t>(i) - 1, person)) return;
    }
  }
}

Picked searchByName(const Selection& s, SelectionValues& values) {
  console::Console& c = s.console;
  NameKeys keys =
      lookUpNames(s.files.records(file_number::kSelectionNames), values.LastName, values.FirstName);
  values.LastName = keys.surnameKey;
  double offered = 0;
  if (keys.found) {
    printAt(c, {10, 30}, "** SEARCHING **", Colour::Bright);
    c.setColour(Colour::Grey);
    // Offers every individual linked to the found nodes, in RIN order, until
    // one is chosen or the user quits.
    std::optional<Picked> picked;
    scanNamed(s.files.records(file_number::kSelectionIndividuals), values.highestRin, keys,
              [&](paf::Rin rin, const paf::IndividualRecord& person) {
                offered = static_cast<double>(rin);
                picked = confirmCandidate(s, values, offered, &person);
                return !picked;
              });
    if (picked) return *picked;
  }

  // In the colour in force: bright white after the name inputs, grey after
  // a scan.
  console::blankArea(c, {10, 24}, 40);
  printAt(c, {10, 24}, keys.notFoundText());
  return offerSearchAgain(s, offered);
}

}  // namespace selection
