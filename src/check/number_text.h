// Numbers as the free-format reader would take them, for the parts of the
// check that look at text the reader passed over.
#pragma once

#include <cstddef>
#include <string_view>

namespace tov {

/// Whether `token` is a number by the free-format rules, a repeat r*v or r*
/// included.
bool is_number(std::string_view token);

/// The end of the values (numbers, not a comment) that `text` starts with,
/// or 0 when it starts with none. Of text the reader showed only in part
/// (`cut`) the last token counts only with a separator after it.
std::size_t leading_numbers(std::string_view text, bool cut);

/// Digits only, after an optional sign where `sign_allowed`.
bool digits_only(std::string_view text, bool sign_allowed);

}  // namespace tov
