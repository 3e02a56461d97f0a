#pragma once
// MARR2.DAT: one 28-byte record per marriage. The marriage with identifier m
// is record m + 1; record 1 is never a link target. The system only reads it.
//
//   offset  width  field
//        0      2  husbandLink  RIN of the husband; 0 = none
//        2      2  wifeLink     RIN of the wife; 0 = none
//        4     24  not interpreted
// Stored in PAF's files: never change.

#include <array>
#include <cstddef>
#include <cstdint>

#include "paf/coding.h"
#include "paf/file_access.h"

namespace paf {

inline constexpr size_t kMarriageRecordSize = 28;
inline constexpr size_t kHusbandLinkOffset = 0;
inline constexpr size_t kWifeLinkOffset = 2;
static_assert(kWifeLinkOffset + 2 + 24 == kMarriageRecordSize);

struct MarriageRecord {
  std::array<uint8_t, kMarriageRecordSize> bytes{};

  int husbandLink() const { return getInt16(&bytes[kHusbandLinkOffset]); }
  int wifeLink() const { return getInt16(&bytes[kWifeLinkOffset]); }
};

// Reads MARR2.DAT record `record` (ownMarriageRecord or
// parentsMarriageRecord of an individual). A record beyond the end reads as a
// marriage without husband and wife; a record number of 0 or below is a
// failure.
MarriageRecord readMarriage(RecordFile& marr, int64_t record);

}  // namespace paf
