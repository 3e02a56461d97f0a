#pragma once
// NAME2.DAT: the texts of all names, one 21-byte node per record, forming one
// binary search tree ordered by folded trimmed name. Node n is record n + 1;
// node 0 (record 1) is the header and node 1 (record 2) the root, whose text
// is never read: the root stands for the fixed text "NAME".
//
// Name record, integers 16-bit little-endian:
//   offset  width  field
//        0      2  lowerLink   node of the names that sort before; <= 0 = none
//        2     17  nameText    the name, filled at the end with bytes < 33 or > 127
//       19      2  higherLink  node of the names that sort after; <= 0 = none
// Stored in PAF's files: never change. The system never writes NAME2.DAT.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "paf/coding.h"
#include "paf/file_access.h"
#include "paf/individual.h"

namespace paf {

inline constexpr size_t kNameRecordSize = 21;
inline constexpr size_t kLowerLinkOffset = 0;
inline constexpr size_t kNameTextOffset = 2;
inline constexpr size_t kNameTextWidth = 17;
inline constexpr size_t kHigherLinkOffset = 19;
static_assert(kNameTextOffset + kNameTextWidth == kHigherLinkOffset);
static_assert(kHigherLinkOffset + 2 == kNameRecordSize);

// The node that the root's text stands for.
inline constexpr int kRootNode = 1;
inline constexpr std::string_view kRootText = "NAME";

struct NameRecord {
  std::array<uint8_t, kNameRecordSize> bytes{};

  int lowerLink() const { return getInt16(&bytes[kLowerLinkOffset]); }
  int higherLink() const { return getInt16(&bytes[kHigherLinkOffset]); }
  // The 17 bytes as stored, filler included.
  std::string_view nameText() const {
    return {reinterpret_cast<const char*>(&bytes[kNameTextOffset]), kNameTextWidth};
  }
};

// Reads node `node` (record node + 1). A node below 0 is a failure of the
// record read.
NameRecord readNameNode(RecordFile& names, int node);

// The name without its trailing filler: bytes of codes below 33 or above 127
// are removed from the end; such bytes inside the name stay.
std::string trimName(std::string_view text);
// Every byte above "Z" (90) lowered by 32; every other byte as it is.
std::string foldName(std::string_view text);
// The name in capitals as it is shown: bytes up to 127 as foldName folds
// them; a letter above 127 as its capital in code page 437 where the code
// page has one (0x81 "ü" as 0x9A "Ü"), any other byte as it is. Names are
// compared in their folded form, never in this one.
std::string capitalName(std::string_view text);
// Byte by byte on unsigned codes, a proper beginning sorting first: below 0
// when a sorts before b, 0 when equal, above 0 when after.
int compareNames(std::string_view a, std::string_view b);

// The trimmed text of the node at NAME2.DAT record `record`, or the empty
// text when the record number is below 2 (no name).
std::string nameAtRecord(RecordFile& names, int record);

// An individual's names as shown: surname in capitals, ", ", first given name,
// " ", second given name; a missing name is empty, its separator stays.
std::string personNameText(RecordFile& names, const IndividualRecord& person);

}  // namespace paf
