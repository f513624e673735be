// The free-format value syntax of TOV.SQN: one read fills an ordered list of
// 16-bit integer and 32-bit float targets from values separated by blanks,
// tabs, line ends, commas or a slash, with null values and r*v repeats.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "input_observer.h"
#include "text_input.h"

namespace tov {

/// One target of a read: a 16-bit integer or a 32-bit float of the workspace.
class Target {
 public:
  enum class Kind : std::uint8_t { Int16, Float32 };

  Target() = default;
  Target(std::int16_t& value) : kind_(Kind::Int16), value_(&value) {}  // NOLINT
  Target(float& value) : kind_(Kind::Float32), value_(&value) {}       // NOLINT

  Kind kind() const { return kind_; }
  std::int16_t& as_int16() const { return *static_cast<std::int16_t*>(value_); }
  float& as_float() const { return *static_cast<float*>(value_); }

 private:
  Kind kind_ = Kind::Int16;
  void* value_ = nullptr;
};

/// One free-format read. It starts at the beginning of the line the input
/// stands on, fills or skips every target in order, and ends at the start of
/// a later line: the rest of the line where the read ended is discarded.
/// A target given a null value, or left after a slash, keeps its value.
/// Raises a Failure on the first bad value or at the end of the input; the
/// targets filled before it keep their new values. An observer, if given,
/// is told how each target was settled and where its text stands.
void read_free_format(TextInput& input, std::span<const Target> targets,
                      InputObserver* observer = nullptr);

/// The conversion of one float value alone: the text between separators.
/// Raises BadReal, RealRange or ValueTooLong.
float parse_float_value(std::string_view text);

/// The conversion of one integer value alone. Raises BadInteger or IntegerRange.
std::int16_t parse_int16_value(std::string_view text);

}  // namespace tov
