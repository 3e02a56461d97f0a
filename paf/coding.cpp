#include "paf/coding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace paf {

double readDecimal(std::string_view text) {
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
  // A whole number of up to 15 digits is exact as a double: no need of strtod.
  if (!point && number.size() - (sign ? 1 : 0) <= 15) {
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
