/*
 * Packs dates into four bytes and turns stored ones into display text, where an empty text means
 * that there is no date to show.
 */
#include "paf/date.h"

namespace paf {

static std::string numberWithBlank(int n) { return " " + std::to_string(n); }

PafDate encodePafDate(int year, int month, int day, int qualifier, int yearOffset) {
  PafDate d;
  // For 12 May 1850 the bytes are 73 A2 B2 00 in hex: the year, 73A, is split after its high eight
  // bits, and the month after its high four.
  d.bytes[0] = static_cast<uint8_t>(year >> 4);
  d.bytes[1] = static_cast<uint8_t>(((year & 15) << 4) | ((month >> 1) & 15));
  d.bytes[2] = static_cast<uint8_t>(((month & 1) << 7) | ((day & 31) << 2) | (qualifier & 3));
  d.bytes[3] = static_cast<uint8_t>(yearOffset);
  return d;
}

std::string formatPafDate(const PafDate& date) {
  int year = date.year();
  if (year == 0 || year > kLastShownYear) return {};
  int month = date.month();
  std::string_view monthName =
      month < static_cast<int>(MonthNames.size()) ? MonthNames[static_cast<size_t>(month)] : "";
  std::string dayText = date.day() == 0 ? "" : numberWithBlank(date.day());
  std::string secondYear = date.yearOffset() == 0 ? "" : "/" + std::to_string(year + date.yearOffset());
  std::string text(DateQualifiers[static_cast<size_t>(date.qualifier())]);
  // An exact 12 May 1850 gives "  12 May  1850", with doubled blanks.
  text += " " + dayText + " ";
  text += monthName;
  text += " " + numberWithBlank(year) + secondYear;
  return text;
}

DateText birthOrChristeningText(const IndividualRecord& person) {
  std::string birth = formatPafDate(PafDate::of(person.birthDate()));
  // The text decides, not the bytes: a birth year above the limit also falls through to the
  // christening.
  if (!birth.empty()) return {birth, DateSource::Birth};
  return {formatPafDate(PafDate::of(person.christeningDate())), DateSource::Christening};
}

}  // namespace paf
