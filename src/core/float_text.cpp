#include "core/float_text.h"

#include <charconv>

namespace tov {
namespace {

template <typename T>
std::string shortest(T value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string shortest_float(float value) {
  return shortest(value);
}

std::string shortest_double(double value) {
  return shortest(value);
}

}  // namespace tov
