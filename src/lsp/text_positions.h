// Where things are in an open document, in the two ways of counting: the
// check's lines (ended by a line feed) and byte columns, and the editor's
// lines (ended by LF, CR LF or a lone CR) and characters counted in UTF-8
// bytes or UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::lsp {

enum class PositionEncoding : std::uint8_t { Utf8, Utf16 };

/// A place as the protocol gives it: line and character, both from 0.
struct Position {
  std::uint64_t line = 0;
  std::uint64_t character = 0;
  bool operator==(const Position&) const = default;
};

/// The line starts of one text. It keeps no copy of the text: every call
/// takes the text the index was built from.
class LineIndex {
 public:
  LineIndex() = default;
  explicit LineIndex(std::string_view text) { rebuild(text); }
  void rebuild(std::string_view text);

  /// The editor's line count (a text ending in a line end has an empty last line).
  std::size_t line_count() const { return starts_.size(); }

  /// The byte offset of `position`, or none when its line is beyond the
  /// text. A character beyond its line's end means the line's end, as the
  /// protocol says; one inside a character means the end of that character.
  std::optional<std::size_t> offset_of(std::string_view text, Position position,
                                       PositionEncoding encoding) const;

  /// The position of byte `offset` (clamped to the text's size).
  Position position_of(std::string_view text, std::size_t offset, PositionEncoding encoding) const;

  /// The byte offset of the check's line `line` (from 1, counted by line
  /// feeds) and byte column `column` (from 1), clamped to the text.
  std::size_t offset_of_check_place(std::string_view text, std::uint64_t line,
                                    std::uint64_t column) const;

  /// The check's line and byte column (both from 1) of byte `offset`.
  struct CheckPlace {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
  };
  CheckPlace check_place_of(std::size_t offset) const;

 private:
  std::vector<std::size_t> starts_;       // of the editor's lines
  std::vector<std::size_t> feed_starts_;  // of the check's lines, when a lone CR makes them differ
};

/// The end of the editor's line that starts at `start`: before its LF, CR LF or CR.
std::size_t line_content_end(std::string_view text, std::size_t start);

/// How many code units of `encoding` the bytes `text` take; a byte that is
/// not part of a valid UTF-8 sequence counts as one unit.
std::uint64_t code_units(std::string_view text, PositionEncoding encoding);

/// `text` with every byte that is not valid UTF-8 replaced by "?", or none
/// when all of it is valid. A client that passes on the raw bytes of such a
/// file counts each of them as one unit in either encoding, and so does
/// the "?" that stands for it.
std::optional<std::string> replace_invalid_utf8(std::string_view text);

}  // namespace tov::lsp
