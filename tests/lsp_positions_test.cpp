// The language server's two ways of counting places: the check's lines
// (ended by a line feed) and byte columns, and the editor's lines (LF, CR LF
// or a lone CR) and characters in UTF-8 bytes or UTF-16 code units.
#include <gtest/gtest.h>

#include <string>

#include "lsp/text_positions.h"

namespace tov::lsp {
namespace {

constexpr auto kUtf8 = PositionEncoding::Utf8;
constexpr auto kUtf16 = PositionEncoding::Utf16;

TEST(LspPositions, ByteOffsetsAndPositionsBothWays) {
  // "é" is 2 bytes and 1 UTF-16 unit, "😀" 4 bytes and 2 units; \xFF is no
  // UTF-8 and counts as one unit either way.
  const std::string text =
      "a\xC3\xA9"
      "b\r\nx\xF0\x9F\x98\x80y\n\xFFz\rlast";
  const LineIndex lines(text);
  EXPECT_EQ(lines.line_count(), 4u);
  const struct {
    std::size_t offset;
    Position utf8;
    Position utf16;
  } cases[] = {
      {0, {0, 0}, {0, 0}},  {3, {0, 3}, {0, 2}},  {4, {0, 4}, {0, 3}},  {6, {1, 0}, {1, 0}},
      {7, {1, 1}, {1, 1}},  {11, {1, 5}, {1, 3}}, {12, {1, 6}, {1, 4}}, {13, {2, 0}, {2, 0}},
      {14, {2, 1}, {2, 1}}, {16, {3, 0}, {3, 0}}, {20, {3, 4}, {3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines.position_of(text, c.offset, kUtf8), c.utf8) << c.offset;
    EXPECT_EQ(lines.position_of(text, c.offset, kUtf16), c.utf16) << c.offset;
    EXPECT_EQ(lines.offset_of(text, c.utf8, kUtf8), c.offset) << c.offset;
    EXPECT_EQ(lines.offset_of(text, c.utf16, kUtf16), c.offset) << c.offset;
  }
  // Inside a line end: the line's end. Inside a character: its end.
  EXPECT_EQ(lines.position_of(text, 5, kUtf16), (Position{0, 3}));
  EXPECT_EQ(lines.offset_of(text, {1, 2}, kUtf16), 11u);
  EXPECT_EQ(lines.offset_of(text, {1, 3}, kUtf8), 11u);
  // Beyond a line's end: the line's end; beyond the last line: none.
  EXPECT_EQ(lines.offset_of(text, {0, 99}, kUtf16), 4u);
  EXPECT_EQ(lines.offset_of(text, {3, 99}, kUtf8), text.size());
  EXPECT_FALSE(lines.offset_of(text, {4, 0}, kUtf8));
}

TEST(LspPositions, TheChecksLinesEndAtALineFeedOnly) {
  // A lone CR ends an editor's line but not one of the check's.
  const std::string text = "ab\rcd\nef\r\ngh";
  const LineIndex lines(text);
  EXPECT_EQ(lines.line_count(), 4u);
  EXPECT_EQ(lines.offset_of_check_place(text, 1, 4), 3u);  // "c"
  EXPECT_EQ(lines.position_of(text, lines.offset_of_check_place(text, 1, 4), kUtf16),
            (Position{1, 0}));
  EXPECT_EQ(lines.offset_of_check_place(text, 2, 1), 6u);
  EXPECT_EQ(lines.offset_of_check_place(text, 3, 2), 11u);
  EXPECT_EQ(lines.offset_of_check_place(text, 9, 1), text.size());
  EXPECT_EQ(lines.check_place_of(4).line, 1u);
  EXPECT_EQ(lines.check_place_of(4).column, 5u);
  EXPECT_EQ(lines.check_place_of(10).line, 3u);
  EXPECT_EQ(lines.check_place_of(10).column, 1u);
}

TEST(LspPositions, BytesThatAreNoUtf8BecomeOneCharacterEach) {
  EXPECT_FALSE(replace_invalid_utf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
  // A stray continuation byte, an overlong form, a surrogate, a cut sequence.
  EXPECT_EQ(replace_invalid_utf8("a\x80"
                                 "b\xC0\xAF"
                                 "c\xED\xA0\x80"
                                 "d\xE2\x82"),
            "a?b??c???d??");
  EXPECT_EQ(code_units("\xE2\x82", kUtf16), 2u);
  EXPECT_EQ(code_units("\xF0\x9F\x98\x80", kUtf16), 2u);
  EXPECT_EQ(code_units("\xF0\x9F\x98\x80", kUtf8), 4u);
}

}  // namespace
}  // namespace tov::lsp
