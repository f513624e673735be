// What the readers of TOV.SQN report, as they go, to an observer that wants
// to know where every value came from: the model check. The plain
// conversion passes no observer and pays nothing for these hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text_input.h"

namespace tov {

/// A place in the input: a line (from 1) that starts at file offset
/// `line_offset`, and the first and last column (from 1, in bytes) of a text
/// on it. `line` is 0 where a value has no place (a null, or a target left
/// unchanged by a slash).
struct InputSpan {
  std::uint64_t line = 0;
  std::uint64_t line_offset = 0;
  std::uint64_t column = 0;
  std::uint64_t end_column = 0;
};

/// How a free-format read settled one of its targets.
enum class ValueOrigin : std::uint8_t {
  Value,      ///< a value written out
  Repeat,     ///< from a repeat r*v; the text is the whole r*v
  Null,       ///< a null value: the target keeps what it held
  Unchanged,  ///< passed over after a slash: the target keeps what it held
};

class InputObserver {
 public:
  virtual ~InputObserver() = default;

  /// A free-format read settled target `target` (counted from 0 in its list).
  /// `where` and `text` are those of the value for Value and Repeat, of the
  /// "r*" for the nulls of a repeat, and empty otherwise.
  virtual void value_settled(std::size_t /*target*/, ValueOrigin /*origin*/,
                             const InputSpan& /*where*/, std::string_view /*text*/) {}

  /// A free-format read rejects the text at `where` for target `target`; the
  /// Failure follows.
  virtual void value_rejected(std::size_t /*target*/, const InputSpan& /*where*/,
                              std::string_view /*text*/) {}

  /// A repeat r*v or r* at `where` reaches past the end of the read's list
  /// and is cut off there.
  virtual void repeat_cut(const InputSpan& /*where*/, std::string_view /*text*/) {}

  /// A read ends and passes over the rest of a line: after its last value,
  /// after a slash (`after_slash`), or the whole next line after an "r*" that
  /// stood at a line end (`whole_line`). `text` is at most the first
  /// kObservedRest characters of what is passed over.
  virtual void rest_discarded(const InputSpan& /*where*/, std::string_view /*text*/,
                              bool /*after_slash*/, bool /*whole_line*/) {}

  /// A text read stored field `field` from the columns at `where` (no place
  /// when the line ends before the field). `text` is what the line supplied.
  virtual void text_read(std::size_t /*field*/, const InputSpan& /*where*/,
                         std::string_view /*text*/) {}

  /// The section locator passes a line that starts with "[": `scan` is its
  /// first 10 characters, blank-padded. Called before the line's number is
  /// read, so also for a line whose number field is bad.
  virtual void bracket_line(const LinePosition& /*line*/, const char (&/*scan*/)[10]) {}

  /// The locator has read the number of a marker line. `whole_line` is the
  /// readable part of the line where it ends within the first 10
  /// characters, and empty where the line goes on.
  virtual void marker_passed(const LinePosition& /*line*/, std::int16_t /*number*/,
                             std::string_view /*whole_line*/) {}

  /// The locator passes a "[" that begins the word of a marker in any case
  /// ("[rec=", "[REC=", see `begins_marker_word_in_any_case`) that is not in
  /// column 1 but has nothing but blanks, tabs or a byte order mark before it
  /// on its line: it stands in column `column` (from 1, in bytes), a byte of
  /// a byte order mark is among what stands before it
  /// (`after_byte_order_mark`), and `text` is what follows from the "[" on,
  /// up to 16 bytes of its line.
  virtual void indented_bracket(const LinePosition& /*line*/, std::uint64_t /*column*/,
                                bool /*after_byte_order_mark*/, std::string_view /*text*/) {}

  /// Whether indented brackets are only counted from now on: the locator
  /// then adds them up and passes the sums to `indented_brackets_counted`,
  /// without the line and column that would cost it a count of line feeds
  /// up to each of them, and without a call for each.
  virtual bool counts_indented_brackets_only() const { return false; }
  /// Indented brackets as `indented_bracket` has them, when only counted:
  /// `plain` of them with only blanks and tabs before them, and
  /// `after_byte_order_mark` with a byte of a byte order mark among those.
  virtual void indented_brackets_counted(std::uint64_t /*plain*/,
                                         std::uint64_t /*after_byte_order_mark*/) {}

  /// Bytes of the input from `offset` on, the first of them on line
  /// `line`, as the reader reads them: each byte once, in order from the
  /// start; empty at the end of the input. Only where asked for
  /// (`TextInput::pass_bytes_to`).
  virtual void bytes_read(std::uint64_t /*offset*/, std::uint64_t /*line*/,
                          std::string_view /*bytes*/) {}

  static constexpr std::size_t kObservedRest = 256;
};

/// Whether `text` begins with "[rec=", the word of a marker, in any case.
/// Setting bit 0x20 makes lower case of "R", "E" and "C" and of nothing
/// else; the four bytes after the "[" are compared at once (it is asked of
/// every indented bracket).
inline bool begins_marker_word_in_any_case(std::string_view text) {
  if (text.size() < 5 || text[0] != '[') return false;
  constexpr char kWord[4] = {'r', 'e', 'c', '='};
  constexpr char kLowerCase[4] = {0x20, 0x20, 0x20, 0};
  std::uint32_t word, lower_case, bytes;
  std::memcpy(&word, kWord, 4);
  std::memcpy(&lower_case, kLowerCase, 4);
  std::memcpy(&bytes, text.data() + 1, 4);
  return (bytes | lower_case) == word;
}

}  // namespace tov
