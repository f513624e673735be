/*
 * Converts between byte offsets, the editor's positions and the check's places. The editor counts
 * lines and columns from 0, in UTF-8 or UTF-16 units, and ends a line at LF, CR LF or a lone CR;
 * the check counts from 1, in bytes, and ends lines at LF alone. The index of line starts has to
 * be rebuilt whenever the text changes, and the conversions must be given that same text. Invalid
 * UTF-8 is counted one byte at a time, so each walk gets through any input.
 */
#include "lsp/text_positions.h"

#include <algorithm>
#include <cstring>

namespace tov::lsp {
namespace {

// The length of the valid UTF-8 sequence at `text[i]`, or 0 when the byte
// starts none (a stray continuation byte, an overlong form, a surrogate, a
// sequence cut short or beyond U+10FFFF).
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Bounds for the second byte only, where overlong forms, surrogates and values past U+10FFFF
  // show: ED A0 80 fails because A0 is above 9F.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Has to come before the reads below, which would otherwise run past the text.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// A character beyond U+FFFF takes 4 bytes in UTF-8 and a surrogate pair in UTF-16, so 4 or 2
// units. An invalid byte, length 0, is 1 unit in both.
std::uint64_t units_of(std::size_t length, PositionEncoding encoding) {
  if (encoding == PositionEncoding::Utf8) return length == 0 ? 1 : length;
  return length == 4 ? 2 : 1;
}

}  // namespace

std::size_t line_content_end(std::string_view text, std::size_t start) {
  const std::size_t end = text.find_first_of("\r\n", start);
  return end == std::string_view::npos ? text.size() : end;
}

void LineIndex::rebuild(std::string_view text) {
  starts_.clear();
  feed_starts_.clear();
  // Line feeds first, with memchr: without a lone CR they end the editor's
  // lines and the check's alike.
  starts_.push_back(0);
  // Empty text skips the loop and still has one line, starting at 0.
  for (const char* at = text.data(); at != text.data() + text.size();) {
    const void* feed =
        std::memchr(at, '\n', static_cast<std::size_t>(text.data() + text.size() - at));
    if (feed == nullptr) break;
    at = static_cast<const char*>(feed) + 1;
    starts_.push_back(static_cast<std::size_t>(at - text.data()));
  }
  bool lone_cr = false;
  for (std::size_t i = text.find('\r'); i != std::string_view::npos && !lone_cr;
       i = text.find('\r', i + 1))
    lone_cr = i + 1 == text.size() || text[i + 1] != '\n';
  if (!lone_cr) return;
  // feed_starts_ is filled only when the two line counts differ; empty means starts_ serves both.
  // For "a\rb\nc" it holds {0, 4}, while starts_ becomes {0, 2, 4}.
  feed_starts_.swap(starts_);
  starts_.assign(1, 0);
  for (std::size_t i = text.find_first_of("\r\n"); i != std::string_view::npos;
       i = text.find_first_of("\r\n", i)) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    starts_.push_back(++i);
  }
}

std::optional<std::size_t> LineIndex::offset_of(std::string_view text, Position position,
                                                PositionEncoding encoding) const {
  // A line past the end gives nothing, but a column past the line's end is cut back to it.
  if (position.line >= starts_.size()) return std::nullopt;
  std::size_t i = starts_[position.line];
  const std::size_t end = line_content_end(text, i);
  std::uint64_t units = 0;
  // Whole characters only: column 1 inside a surrogate pair lands behind the pair.
  while (i < end && units < position.character) {
    const std::size_t length = sequence_length(text, i);
    units += units_of(length, encoding);
    i += length == 0 ? 1 : length;
  }
  return std::min(i, end);
}

Position LineIndex::position_of(std::string_view text, std::size_t offset,
                                PositionEncoding encoding) const {
  offset = std::min(offset, text.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto line = static_cast<std::size_t>(after - starts_.begin()) - 1;
  const std::size_t start = starts_[line];
  // An offset inside a line end (between CR and LF) is the line's end.
  offset = std::min(offset, line_content_end(text, start));
  std::uint64_t units = 0;
  for (std::size_t i = start; i < offset;) {
    const std::size_t length = sequence_length(text, i);
    units += units_of(length, encoding);
    i += length == 0 ? 1 : length;
  }
  return {line, units};
}

std::size_t LineIndex::offset_of_check_place(std::string_view text, std::uint64_t line,
                                             std::uint64_t column) const {
  const std::vector<std::size_t>& starts = feed_starts_.empty() ? starts_ : feed_starts_;
  if (line == 0) return 0;
  if (line > starts.size()) return text.size();
  const std::size_t start = starts[line - 1];
  // Column 0 is taken as column 1. The result is held within the text, not within the line.
  return std::min<std::uint64_t>(start + (column == 0 ? 0 : column - 1), text.size());
}

LineIndex::CheckPlace LineIndex::check_place_of(std::size_t offset) const {
  const std::vector<std::size_t>& starts = feed_starts_.empty() ? starts_ : feed_starts_;
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  const auto line = static_cast<std::size_t>(after - starts.begin());
  return {line, offset - starts[line - 1] + 1};
}

std::uint64_t code_units(std::string_view text, PositionEncoding encoding) {
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequence_length(text, i);
    units += units_of(length, encoding);
    i += length == 0 ? 1 : length;
  }
  return units;
}

// Returns nothing when the text is valid, which spares the copy. Each bad byte becomes one '?', so
// the length and all byte offsets stay the same.
std::optional<std::string> replace_invalid_utf8(std::string_view text) {
  std::size_t valid = 0;
  while (valid < text.size()) {
    const std::size_t length = sequence_length(text, valid);
    if (length == 0) break;
    valid += length;
  }
  if (valid == text.size()) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequence_length(text, i);
    if (length == 0) {
      out += '?';
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace tov::lsp
