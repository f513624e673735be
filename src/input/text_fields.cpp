#include "input/text_fields.h"

#include <algorithm>

namespace tov {

void read_text_line(TextInput& input, std::span<const TextField> fields) {
  input.begin_line();
  for (const TextField& field : fields) {
    const int length = static_cast<int>(field.target.size());
    const int skipped = std::max(0, field.width - length);
    for (int column = 0; column < field.width; ++column) {
      const int c = input.peek();
      if (c != kLineEnd) input.advance();
      const int slot = column - skipped;
      if (slot >= 0) field.target[slot] = c == kLineEnd ? ' ' : static_cast<char>(c);
    }
    for (int slot = field.width; slot < length; ++slot)
      field.target[slot] = ' ';
  }
  input.skip_line();
}

}  // namespace tov
