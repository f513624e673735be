/*
 * Reads a window of one line from a byte source and escapes it for display. The caret is placed
 * while the bytes are escaped one by one, because an escaped byte can take several columns and
 * shift all that follows.
 */
#include "check/source_view.h"

#include <algorithm>
#include <vector>

#include "core/escape.h"

namespace tov {
namespace {

constexpr std::uint64_t kLead = 60;     // columns shown before the value when the line is cut
constexpr std::uint64_t kWindow = 160;  // bytes shown at most

}  // namespace

ShownLine show_line(ByteSource& source, std::uint64_t line_offset, std::uint64_t column,
                    std::uint64_t end_column) {
  column = std::max<std::uint64_t>(column, 1);
  end_column = std::max(end_column, column);
  // Column 100 gives start 39, so the text begins at column 40 with 60 bytes before the value.
  const std::uint64_t start = column - 1 > kLead ? column - 1 - kLead : 0;
  // The extra byte is never shown; it tells whether the line goes on past the window.
  std::vector<char> bytes(kWindow + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n =
        source.read_at(line_offset + start + got, {bytes.data() + got, bytes.size() - got});
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  const auto end =
      std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
  const bool cut = end == bytes.end() && got > kWindow;
  bytes.erase(std::min(end, bytes.begin() +
                                static_cast<std::ptrdiff_t>(std::min<std::size_t>(got, kWindow))),
              bytes.end());

  ShownLine shown;
  if (start > 0) shown.text = "...";
  // Runs one step past the last byte so that a caret just behind the text finds its place.
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    const std::uint64_t at = start + i + 1;  // the column of bytes[i]
    if (at == column) shown.caret_column = shown.text.size() + 1;
    if (i == bytes.size()) break;
    append_escaped(shown.text, std::string_view(&bytes[i], 1), Escape::SourceLine);
    // A value reaching beyond the window is underlined up to the last byte shown.
    if (at == std::min(end_column, start + bytes.size()))
      shown.caret_width = shown.text.size() + 1 - shown.caret_column;
  }
  if (cut) shown.text += "...";
  if (shown.caret_column == 0) shown.caret_column = shown.text.size() + 1;
  if (shown.caret_width == 0) shown.caret_width = 1;
  return shown;
}

}  // namespace tov
