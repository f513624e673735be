/*
 * Cuts one input line into consecutive fixed-width fields, copying characters straight into the
 * callers' buffers and padding with blanks, then moves to the next line.
 */
#include "input/text_fields.h"

#include <algorithm>
#include <array>

namespace tov {

void read_text_line(TextInput& input, std::span<const TextField> fields, InputObserver* observer) {
  input.begin_line();
  const std::uint64_t line_offset = input.position().offset;
  std::uint64_t column = 1;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const TextField& field = fields[f];
    const int length = static_cast<int>(field.target.size());
    // Width 5 into 3 characters skips 2 columns and stores columns 3 to 5; width 3 into 5 skips
    // none, and the loop after the columns blanks slots 3 and 4.
    const int skipped = std::max(0, field.width - length);
    std::array<char, InputObserver::kObservedRest> supplied;
    std::size_t supplied_length = 0;
    for (int column_in_field = 0; column_in_field < field.width; ++column_in_field) {
      const int c = input.peek();
      // The position stays at a line end, so the remaining columns of this and later fields read
      // as blanks too.
      if (c != kLineEnd) {
        input.advance();
        if (observer != nullptr && supplied_length < supplied.size())
          supplied[supplied_length++] = static_cast<char>(c);
      }
      const int slot = column_in_field - skipped;
      if (slot >= 0) field.target[slot] = c == kLineEnd ? ' ' : static_cast<char>(c);
    }
    for (int slot = field.width; slot < length; ++slot)
      field.target[slot] = ' ';
    if (observer != nullptr) {
      InputSpan where;
      if (supplied_length > 0)
        where = {input.line_number(), line_offset, column, column + supplied_length - 1};
      observer->text_read(f, where, std::string_view(supplied.data(), supplied_length));
    }
    column += static_cast<std::uint64_t>(field.width);
  }
  input.skip_line();
}

}  // namespace tov
