#include "paf/coding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace paf {

namespace {

// A whole number of up to this many digits is exact as a double: no need of
// strtod.
constexpr int kExactDigits = 15;

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The common case read in place: blanks, an optional sign and a whole
// number of up to 15 digits, ended by the text or by a character that can
// neither continue a number nor begin its fraction. Empty when the text
// needs the general reading.
std::optional<double> wholeNumberOf(std::string_view text) {
  uint64_t value = 0;
  int digits = 0;
  bool negative = false, sign = false;
  for (char ch : text) {
    if (const auto digit = static_cast<unsigned>(ch - '0'); digit <= 9) {
      if (++digits > kExactDigits) return std::nullopt;
      value = value * 10 + digit;
    } else if (isBlank(ch)) {
      continue;
    } else if ((ch == '-' || ch == '+') && !sign && digits == 0) {
      sign = true;
      negative = ch == '-';
    } else if (ch == '.') {
      return std::nullopt;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  const auto whole = static_cast<double>(value);
  return negative ? -whole : whole;
}

}  // namespace

double readDecimal(std::string_view text) {
  if (const std::optional<double> whole = wholeNumberOf(text)) return *whole;
  std::string number;
  bool digits = false, point = false, sign = false;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n') continue;
    if ((ch == '-' || ch == '+') && !sign && number.empty()) {
      sign = true;
      number += ch;
    } else if (ch >= '0' && ch <= '9') {
      digits = true;
      number += ch;
    } else if (ch == '.' && !point) {
      point = true;
      number += ch;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  if (!point && number.size() - (sign ? 1 : 0) <= kExactDigits) {
    double value = 0;
    for (char ch : number)
      if (ch >= '0') value = value * 10 + (ch - '0');
    return number[0] == '-' ? -value : value;
  }
  return std::strtod(number.c_str(), nullptr);
}

double readDecimal(std::span<const uint8_t> bytes) {
  return readDecimal(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void writeDecimalField(std::span<uint8_t> field, long value) {
  std::string digits = std::to_string(value);
  for (size_t i = 0; i < field.size(); ++i)
    field[i] = i < digits.size() ? static_cast<uint8_t>(digits[i]) : ' ';
}

std::string shortestDecimal(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<long long>(value));
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

}  // namespace paf
