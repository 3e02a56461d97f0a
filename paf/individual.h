#pragma once
// INDIV2.DAT: one 92-byte record per individual. Record 1 is the header;
// the individual with RIN r is record r + 1.
//
// Header (record 1):
//   offset  width  field
//        1     10  highestRin, a decimal number as text
// Individual record (records 2 and up), integers 16-bit little-endian:
//   offset  width  field
//        0      2  surnameLink          NAME2.DAT node of the surname; 0 = none
//        2      2  givenName1Link       node of the first given name
//        4      2  givenName2Link       node of the second given name
//       10      1  sex                  "M", "F", or neither
//       11      4  birthDate            PafDate
//       23      4  christeningDate      PafDate
//       76      2  ownMarriageLink      MARR2.DAT identifier; record = link + 1
//       78      2  parentsMarriageLink  MARR2.DAT identifier; record = link + 1
//       90      2  noteLink             first NOTES2.DAT note record; 0 = no notes
// Every other byte is not interpreted and is written back exactly as read.
// Stored in PAF's files: never change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "paf/coding.h"
#include "paf/file_access.h"

namespace paf {

inline constexpr size_t kIndividualRecordSize = 92;
inline constexpr size_t kHighestRinOffset = 1;
inline constexpr size_t kHighestRinWidth = 10;

inline constexpr size_t kSurnameLinkOffset = 0;
inline constexpr size_t kGivenName1LinkOffset = 2;
inline constexpr size_t kGivenName2LinkOffset = 4;
inline constexpr size_t kSexOffset = 10;
inline constexpr size_t kBirthDateOffset = 11;
inline constexpr size_t kChristeningDateOffset = 23;
inline constexpr size_t kOwnMarriageLinkOffset = 76;
inline constexpr size_t kParentsMarriageLinkOffset = 78;
inline constexpr size_t kNoteLinkOffset = 90;
inline constexpr size_t kPafDateSize = 4;
static_assert(kNoteLinkOffset + 2 == kIndividualRecordSize);

struct IndividualRecord {
  std::array<uint8_t, kIndividualRecordSize> bytes{};

  int surnameLink() const { return getInt16(&bytes[kSurnameLinkOffset]); }
  int givenName1Link() const { return getInt16(&bytes[kGivenName1LinkOffset]); }
  int givenName2Link() const { return getInt16(&bytes[kGivenName2LinkOffset]); }
  uint8_t sex() const { return bytes[kSexOffset]; }
  std::span<const uint8_t, kPafDateSize> birthDate() const {
    return std::span<const uint8_t, kPafDateSize>(&bytes[kBirthDateOffset], kPafDateSize);
  }
  std::span<const uint8_t, kPafDateSize> christeningDate() const {
    return std::span<const uint8_t, kPafDateSize>(&bytes[kChristeningDateOffset], kPafDateSize);
  }
  int ownMarriageLink() const { return getInt16(&bytes[kOwnMarriageLinkOffset]); }
  int parentsMarriageLink() const { return getInt16(&bytes[kParentsMarriageLinkOffset]); }
  int noteLink() const { return getInt16(&bytes[kNoteLinkOffset]); }
  void setNoteLink(int link) { putInt16(&bytes[kNoteLinkOffset], link); }
};

// A RIN as the file layer takes it: the individual with RIN r is record r + 1.
using Rin = int64_t;

// INDIV2.DAT record number of a RIN the session holds, which may have a
// fraction (a RIN typed so): the whole number nearest to rin + 1, a half
// going to the even one.
inline int64_t individualRecordNumber(double rin) { return roundRecordNumber(rin + 1); }
// The RIN whose record that is.
inline Rin wholeRin(double rin) { return individualRecordNumber(rin) - 1; }

// The highest RIN as the header states it (record 1, offset 1, width 10).
double readHighestRin(RecordFile& indiv);
IndividualRecord readIndividual(RecordFile& indiv, Rin rin);
// Writes all 92 bytes to record rin + 1.
void writeIndividual(RecordFile& indiv, Rin rin, const IndividualRecord& record);

// Link accessors: the record number of the target in its own file, the link
// plus one. A name is present when this is 2 or more, a marriage when above 1.
inline int surnameRecord(const IndividualRecord& r) { return r.surnameLink() + 1; }
inline int givenName1Record(const IndividualRecord& r) { return r.givenName1Link() + 1; }
inline int givenName2Record(const IndividualRecord& r) { return r.givenName2Link() + 1; }
inline int ownMarriageRecord(const IndividualRecord& r) { return r.ownMarriageLink() + 1; }
inline int parentsMarriageRecord(const IndividualRecord& r) { return r.parentsMarriageLink() + 1; }

}  // namespace paf
