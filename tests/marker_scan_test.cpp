// The section search passes over whole blocks of lines that cannot be
// markers. These tests hold it to a plain line-by-line rescan from the top,
// over random inputs and block sizes that cut lines anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/failure.h"
#include "input/section_locator.h"
#include "input/text_input.h"

namespace tov {
namespace {

// What one search gives: the line start after the marker, or no match, or a
// bad marker on a line.
struct Outcome {
  enum class Kind { Found, Missing, BadMarker } kind = Kind::Missing;
  std::uint64_t offset = 0;
  std::uint64_t line = 0;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  static const char* const kNames[] = {"found", "missing", "bad marker"};
  return out << kNames[static_cast<int>(o.kind)] << " offset " << o.offset << " line " << o.line;
}

// The search done the slow way: every line from the top, its first 10
// readable characters, until the wanted marker or a bad one.
Outcome rescan(const std::string& text, std::int16_t wanted) {
  std::size_t start = 0;
  std::uint64_t line = 1;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t next = lf == std::string::npos ? text.size() : lf + 1;
    char scan[10];
    std::size_t n = 0;
    for (; n < 10 && start + n < next && text[start + n] != '\n' && text[start + n] != '\r'; ++n)
      scan[n] = text[start + n];
    for (std::size_t i = n; i < 10; ++i)
      scan[i] = ' ';
    std::optional<std::int16_t> number;
    try {
      number = marker_number(scan);
    } catch (const Failure&) {
      return {Outcome::Kind::BadMarker, 0, line};
    }
    if (lf != std::string::npos) ++line;  // the last line may have no line feed
    if (number == wanted) return {Outcome::Kind::Found, next, line};
    start = next;
  }
  return {Outcome::Kind::Missing, 0, 0};
}

Outcome search(SectionLocator& locator, TextInput& input, std::int16_t wanted) {
  std::int16_t status = 0;
  try {
    locator.find(wanted, status);
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::BadMarker);
    return {Outcome::Kind::BadMarker, 0, failure.location().line.value_or(0)};
  }
  if (status != 0) {
    EXPECT_EQ(status, -1);
    EXPECT_EQ(wanted, -1);
    EXPECT_TRUE(input.at_end()) << "a search without a match leaves the input at its end";
    return {Outcome::Kind::Missing, 0, 0};
  }
  return {Outcome::Kind::Found, input.position().offset, input.position().line};
}

// Line pieces chosen to put markers, near-markers, bad markers, carriage
// returns and stray brackets at line starts, inside lines and across blocks.
std::string random_input(std::mt19937& random) {
  static const char* const kPieces[] = {
      "[rec=1]", "[rec=2]",     "[rec=3] comment", "[rec= 2 ]", "[rec=02]", "[rec=ab]",
      "[rec=+]", "[rec=12345]", "[REC=1]",         " [rec=1]",  "x[rec=3]", "[rec=",
      "[",       "[[",          "\r[rec=1]",       "\r",        "1.5 2.5",  "comment text",
      "",        "  "};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> count(0, 12);
  std::uniform_int_distribution<int> per_line(1, 3);
  std::string text;
  for (int lines = count(random); lines > 0; --lines) {
    for (int k = per_line(random); k > 0; --k)
      text += kPieces[piece(random)];
    text += '\n';
  }
  if (!text.empty() && random() % 3 == 0) text.pop_back();  // no line feed at the end
  return text;
}

TEST(MarkerScan, AgreesWithARescanFromTheTop) {
  std::mt19937 random(20240611);
  const std::int16_t searches[] = {2, 3, 1, 2, 9, 1, 3};
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_input(random);
    for (std::size_t block : {1, 2, 3, 5, 8, 64, 65536}) {
      MemorySource source(text);
      TextInput input(source, block);
      SectionLocator locator(input);
      for (std::int16_t wanted : searches) {
        ASSERT_EQ(search(locator, input, wanted), rescan(text, wanted))
            << "searching " << wanted << " with blocks of " << block << " in:\n"
            << text;
      }
    }
  }
}

TEST(MarkerScan, CountsLinesAcrossLongFillerAndBlockEdges) {
  // Thousands of filler lines between the markers, some longer than a block.
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += i % 97 == 0 ? std::string(300, 'x') + "[rec=2]\n" : "filler [ text\n";
  text += "[rec=2]\n";
  const std::uint64_t after_first = 3000 + 2;
  for (int i = 0; i < 500; ++i)
    text += "\n";
  text += "[rec=1]\r\n";
  std::uint64_t lines = 0;
  for (char c : text)
    lines += c == '\n' ? 1 : 0;
  for (std::size_t block : {7, 100, 4096, 65536}) {
    MemorySource source(text);
    TextInput input(source, block);
    SectionLocator locator(input);
    EXPECT_EQ(search(locator, input, 1), rescan(text, 1));
    EXPECT_EQ(input.line_number(), after_first + 500 + 1);
    EXPECT_EQ(search(locator, input, 2),
              (Outcome{Outcome::Kind::Found, text.find("[rec=2]\n\n") + 8, after_first}));
    // Reading on from there, past the short first read after the seek.
    while (!input.at_end())
      input.skip_line();
    EXPECT_EQ(input.line_number(), lines + 1);
    EXPECT_EQ(input.position().offset, text.size());
  }
}

}  // namespace
}  // namespace tov
