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

// The common case read in place: digits and blanks only, up to the end of
// the text or a character that can neither continue a number nor begin its
// sign or fraction, with at most 15 digits. Empty when the text needs the
// general reading.
std::optional<double> wholeNumberOf(std::string_view text) {
  uint64_t value = 0;  // wraps past 19 digits, and is then not used
  int digits = 0;
  for (char ch : text) {
    if (const auto digit = static_cast<unsigned>(ch - '0'); digit <= 9) {
      value = value * 10 + digit;
      ++digits;
    } else if (ch == '-' || ch == '+' || ch == '.' || ch == '\t' || ch == '\n') {
      return std::nullopt;
    } else if (ch != ' ') {
      break;
    }
  }
  if (digits == 0 || digits > kExactDigits) return std::nullopt;
  return static_cast<double>(value);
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
  char digits[24];  // a sign and the 19 digits of the largest long
  const size_t length =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  for (size_t i = 0; i < field.size(); ++i) field[i] = i < length ? static_cast<uint8_t>(digits[i]) : ' ';
}

std::string shortestDecimal(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<long long>(value));
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

}  // namespace paf
