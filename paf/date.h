#pragma once
// PafDate: PAF's packed 4-byte event date, decoded for display, and packed
// for the demo database that notescan writes.
//
//   byte  bits  field
//      0   7-0  year bits 11-4
//      1   7-4  year bits 3-0
//      1   3-0  month bits 4-1
//      2     7  month bit 0
//      2   6-2  day (0 = none)
//      2   1-0  qualifier: 0 before, 1 about, 2 none, 3 after
//      3   7-0  yearOffset: 0 = one year, else a second year year + yearOffset
// Stored in PAF's files: never change.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "paf/individual.h"

namespace paf {

// Years above this one are treated as no date.
inline constexpr int kLastShownYear = 1991;

// Constant for the whole life of the program; no reset touches them.
inline constexpr std::array<std::string_view, 13> MonthNames = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr std::array<std::string_view, 4> DateQualifiers = {"Bef", "Abt", "", "Aft"};

struct PafDate {
  std::array<uint8_t, kPafDateSize> bytes{};

  static PafDate of(std::span<const uint8_t, kPafDateSize> stored) {
    PafDate d;
    for (size_t i = 0; i < kPafDateSize; ++i) d.bytes[i] = stored[i];
    return d;
  }
  int year() const { return bytes[0] * 16 + (bytes[1] >> 4); }
  int month() const { return (bytes[1] & 15) * 2 + (bytes[2] >> 7); }
  int day() const { return (bytes[2] >> 2) & 31; }
  int qualifier() const { return bytes[2] & 3; }
  int yearOffset() const { return bytes[3]; }
};

// Qualifiers as stored (PAF's files: never change).
inline constexpr int kDateBefore = 0;
inline constexpr int kDateAbout = 1;
inline constexpr int kDateExact = 2;
inline constexpr int kDateAfter = 3;

// The date packed as the accessors above read it back; each field is cut to
// its bits.
PafDate encodePafDate(int year, int month, int day, int qualifier = kDateExact, int yearOffset = 0);

// The display text: qualifier, " ", day, " ", month name, " ", year and a
// second year after "/"; each number brings its own leading blank and the
// three separating blanks are always written. A year of 0 or above 1991
// gives the empty text. A month of 13 to 31 shows as the empty month name.
std::string formatPafDate(const PafDate& date);

enum class DateSource { Birth, Christening };

struct DateText {
  std::string text;
  DateSource source = DateSource::Birth;
};

// The birth date's text; when that is empty, the christening date's text
// (possibly empty too) with the source Christening.
DateText birthOrChristeningText(const IndividualRecord& person);

}  // namespace paf
