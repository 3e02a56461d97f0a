#include "selection/name_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/console.h"
#include "paf/individual.h"
#include "paf/names.h"
#include "selection/candidate.h"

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

namespace {

// Offers every individual linked to the found nodes, in RIN order. Returns
// nothing when the scan ran to its end.
std::optional<Choice> scan(const Selection& s, const SelectionValues& values, int surnameRecord,
                           std::optional<int> givenNameRecord) {
  paf::RecordFile& indiv = s.files.records(paf::file_number::kSelectionIndividuals);
  constexpr size_t kLength = paf::kIndividualRecordSize;
  // The scan covers records 2 to highestRin + 1. Records beyond the end of
  // the file read as zero bytes, whose surname record 1 never equals a found
  // node's record (2 or more), so the reading stops at the end of the file.
  const double stated = std::floor(values.highestRin + 1);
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
      if (paf::surnameRecord(person) != surnameRecord) continue;
      if (givenNameRecord && paf::givenName1Record(person) != *givenNameRecord) continue;
      s.rin = static_cast<double>(first + static_cast<int64_t>(i) - 1);
      if (std::optional<Choice> choice = confirmCandidate(s, values, &person)) return choice;
    }
  }
  return std::nullopt;
}

}  // namespace

Choice searchByName(const Selection& s, SelectionValues& values) {
  console::Console& c = s.console;
  // The names are looked up folded and shown in capitals.
  const std::string shownLastName = paf::capitalName(values.LastName);
  values.LastName = paf::foldName(values.LastName);
  const std::string givenNameKey = paf::foldName(values.FirstName);
  std::string shownFirstName = values.FirstName;
  if (!shownFirstName.empty())
    shownFirstName = paf::capitalName(shownFirstName.substr(0, 1)) + shownFirstName.substr(1);

  paf::RecordFile& names = s.files.records(paf::file_number::kSelectionNames);
  std::optional<int> surnameRecord = findNameNode(names, values.LastName);
  std::optional<int> givenNameRecord;
  bool found = surnameRecord.has_value();
  if (found && !values.FirstName.empty()) {
    givenNameRecord = findNameNode(names, givenNameKey);
    found = givenNameRecord.has_value();
  }
  if (found) {
    printAt(c, {10, 30}, "** SEARCHING **", Colour::Bright);
    c.setColour(Colour::Grey);
    if (std::optional<Choice> choice = scan(s, values, *surnameRecord, givenNameRecord)) return *choice;
  }

  // In the colour in force: bright white after the name inputs, grey after
  // a scan.
  console::blankArea(c, {10, 24}, 40);
  printAt(c, {10, 24}, shownLastName + ", " + shownFirstName + " not found.");
  return offerSearchAgain(s);
}

}  // namespace selection
