#include "core/float_text.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include <fmt/format.h>

namespace tov {
namespace {

// The shortest digits of a value and their power of ten: value = digits x 10^exponent,
// no leading or trailing zero in digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// fmt finds the shortest digits that read back as the value but lays them out
// its own way ("100000", "1e+20"); take them apart again.
Decimal decimal_of(std::string_view text) {
  Decimal decimal;
  std::size_t i = 0;
  if (text[i] == '-') {
    decimal.negative = true;
    ++i;
  }
  int point = -1;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.')
      point = static_cast<int>(decimal.digits.size());
    else
      decimal.digits += text[i];
  }
  if (point < 0) point = static_cast<int>(decimal.digits.size());
  int exponent = 0;
  if (i < text.size()) exponent = std::stoi(std::string(text.substr(i + 1)));
  const std::size_t first = decimal.digits.find_first_not_of('0');
  decimal.digits.erase(0, first);
  point -= static_cast<int>(first);
  const std::size_t last = decimal.digits.find_last_not_of('0');
  decimal.digits.erase(last + 1);
  decimal.exponent = exponent + point - static_cast<int>(decimal.digits.size());
  return decimal;
}

// The layout of the plain C++ shortest form: fixed or scientific notation,
// whichever is shorter, fixed on a tie; an integer in fixed notation is
// written exactly, as printf would.
template <typename T>
std::string shortest(T value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  const Decimal d = decimal_of(fmt::format("{}", value));
  const int count = static_cast<int>(d.digits.size());
  const int scientific_exponent = d.exponent + count - 1;
  const std::string exponent_text = fmt::format("{:02}", std::abs(scientific_exponent));
  const int scientific_length =
      count + (count > 1 ? 1 : 0) + 2 + static_cast<int>(exponent_text.size());
  const int fixed_length = d.exponent >= 0          ? count + d.exponent
                           : count + d.exponent > 0 ? count + 1
                                                    : 2 - d.exponent;
  std::string text = d.negative ? "-" : "";
  if (fixed_length <= scientific_length) {
    if (d.exponent >= 0) return fmt::format("{:.0f}", value);
    if (count + d.exponent > 0) {
      text += d.digits.substr(0, count + d.exponent);
      text += '.';
      text += d.digits.substr(count + d.exponent);
    } else {
      text += "0.";
      text.append(-d.exponent - count, '0');
      text += d.digits;
    }
    return text;
  }
  text += d.digits[0];
  if (count > 1) {
    text += '.';
    text += d.digits.substr(1);
  }
  text += scientific_exponent < 0 ? "e-" : "e+";
  text += exponent_text;
  return text;
}

}  // namespace

std::string shortest_float(float value) {
  return shortest(value);
}

std::string shortest_double(double value) {
  return shortest(value);
}

std::string six_digits(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

double to_degrees(double radians) {
  return radians * 180.0 / std::numbers::pi;
}

std::string degrees_text(double degrees) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.7g", degrees);
  return buffer;
}

}  // namespace tov
