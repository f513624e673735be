// The check's rules about reads: what a free-format read passes over (values
// left over, after a slash, a whole line after "r*"), repeats cut off, the
// decimal comma, and indented code and title lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../input/input_observer.h"
#include "check.h"
#include "check_context.h"
#include "diagnostics.h"
#include "provenance.h"

namespace tov {

class ReadLint {
 public:
  ReadLint(CheckContext& context, const Provenance& values, Diagnostics& diagnostics);

  void read_started();
  /// A free-format read settled a target: `value` is its provenance, the
  /// last one stored.
  void value_settled(const ValueProvenance& value, std::size_t target, ValueOrigin origin,
                     const InputSpan& where, std::string_view text);
  void repeat_cut(const InputSpan& where, std::string_view text);
  void rest_discarded(const InputSpan& where, std::string_view text, bool after_slash,
                      bool whole_line);
  /// A text read stored `value` from field `field_index` of its read.
  void text_read(const ValueProvenance& value, std::size_t field_index, const InputSpan& where,
                 std::string_view text);

 private:
  void out_of_step();
  void check_decimal_comma(const ValueProvenance& value, const InputSpan& where);
  void check_lines_after_slash(const InputSpan& where);
  void check_code_line(const ValueProvenance& value, const InputSpan& where);
  void check_text_line(const ValueProvenance& value, std::size_t field_index,
                       const InputSpan& where, std::string_view text);
  bool targets_left_ = false;   // a slash left targets of the read unchanged
  bool comma_in_read_ = false;  // a decimal comma already explains a value too many
  int code_line_long_in_ = 0;   // the section in which a code line held two codes

  CheckContext& context_;
  const Provenance& values_;
  Diagnostics& diagnostics_;
  static constexpr std::size_t kNoTarget = SIZE_MAX - 1;  // +1 matches no target
  std::size_t last_value_at_ = 0;  // in `values_`, of the value of target last_value_target_
  std::size_t last_value_target_ = kNoTarget;
  InputSpan last_star_;
  std::string last_star_text_;
};

}  // namespace tov
