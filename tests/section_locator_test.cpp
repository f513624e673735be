/*
 * Searches small texts for section markers and checks which line the input stands on afterwards,
 * or how the search fails. Located joins a text, a memory source, a buffered input and a locator,
 * and its find turns the locator's status into the line after the marker or nullopt. That line is
 * consumed, so each search starts from wherever the last one left the input, and results must not
 * depend on this. Several tests repeat the same searches with tiny blocks, since the block size
 * must not show either.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "input/section_locator.h"
#include "input/text_fields.h"
#include "input/text_input.h"

namespace tov {
namespace {

// Block sizes small enough that markers and lines straddle buffer refills.
constexpr std::size_t kBlockSizes[] = {1, 3, 7, TextInput::kBlockSize};

// The first 12 characters of the line the input stands on, trailing blanks
// removed; the input moves to the next line.
std::string take_line(TextInput& input) {
  char text[12];
  const TextField field[] = {{12, text}};
  read_text_line(input, field);
  std::string line(text, sizeof text);
  // For an all-blank line find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
  // line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// A locator over its own copy of a text, with the input's block size.
class Located {
 public:
  Located(std::string text, std::size_t block_size)
      : text_(std::move(text)), source_(text_), input_(source_, block_size), locator_(input_) {}

  /// The line after the marker, or nullopt when the search found nothing
  /// (then checks the status, the overwritten number and the input's end).
  std::optional<std::string> find(std::int16_t number) {
    std::int16_t wanted = number;
    // 99 is neither the found status 0 nor the missing status -1, so a search that leaves it unset
    // is noticed.
    std::int16_t status = 99;
    locator_.find(wanted, status);
    if (status == 0) {
      EXPECT_EQ(wanted, number);
      // A marker on the last line is found with nothing after it; take_line would throw here.
      if (input_.at_end()) return std::string("<end>");
      return take_line(input_);
    }
    EXPECT_EQ(status, -1);
    // When -1 itself was searched for, this holds trivially and only the status tells the outcomes
    // apart.
    EXPECT_EQ(wanted, -1);
    EXPECT_TRUE(input_.at_end());
    return std::nullopt;
  }

  TextInput& input() { return input_; }
  SectionLocator& locator() { return locator_; }

 private:
  // Members are constructed in this order, each from the one above it; reordering them would pass
  // on an object that does not exist yet.
  std::string text_;
  MemorySource source_;
  TextInput input_;
  SectionLocator locator_;
};

TEST(SectionLocator, MarkerForms) {
  struct Case {
    std::string_view marker;
    std::int16_t number;
  };
  // The number field starts in column 6 and ends before the first "]" in columns 7 to 10, so it
  // has one to four characters: "[rec=9999]" closes in column 10, "[rec=12345]" only in column 11.
  // Blanks within it are dropped, which makes "1 2" read as 12.
  const Case cases[] = {
      {"[rec=7]", 7},       {"[rec=07]", 7},
      {"[rec= 7]", 7},      {"[rec=7 ]", 7},
      {"[rec=+7]", 7},      {"[rec=0007]", 7},
      {"[rec=1 2]", 12},    {"[rec=7] a comment", 7},
      {"[rec=7]]", 7},      {"[rec=7]\r", 7},
      {"[rec=-5]", -5},     {"[rec=- 5]", -5},
      {"[rec=-999]", -999}, {"[rec=9999]", 9999},
      {"[rec=12345]", 0},  // no "]" in columns 7 to 10: an empty field
      {"[rec=]", 0},        {"[rec=7", 0},
      {"[rec=  ]", 0},      {"[rec=\r1]", 0},  // the carriage return hides the rest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "marker \"" << c.marker << "\"");
    Located located("first\n" + std::string(c.marker) + "\nbody\n", TextInput::kBlockSize);
    EXPECT_EQ(located.find(c.number), "body");
    // A marker with a real number must not also match 0, the number of an empty field.
    if (c.number != 0) {
      EXPECT_EQ(located.find(0), std::nullopt);
    }
  }
}

// "[rec=12345]" and "[rec=\r1]" are markers, but of number 0, so a search for 1 passes them.
TEST(SectionLocator, LinesThatAreNotMarkers) {
  for (std::string_view line :
       {"x[rec=1]", " [rec=1]", "[REC=1]", "[Rec=1]", "[rec 1]", "rec=1]", "[rec=12345]",
        "[rec=\r1]", "abc\r[rec=1]", "[rec=1\r]", "[rec\r=1]"}) {
    SCOPED_TRACE(::testing::Message() << "line \"" << line << "\"");
    Located located(std::string(line) + "\nbody\n", TextInput::kBlockSize);
    EXPECT_EQ(located.find(1), std::nullopt);
    // A missing section leaves the input at its end: the next read fails.
    try {
      take_line(located.input());
      ADD_FAILURE() << "a line was read after a failed search";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.error(), Error::EndOfFile);
    }
  }
}

TEST(SectionLocator, EmptyNumberFieldMatchesZero) {
  Located located("[rec=12345]\nfive digits\n[rec=]\nempty\n", TextInput::kBlockSize);
  EXPECT_EQ(located.find(0), "five digits");
  // 1234 and 2345 are what cutting 12345 to its first or last four digits would give.
  for (std::int16_t n : {1, 1234, 2345, 9999})
    EXPECT_EQ(located.find(n), std::nullopt) << n;
}

TEST(SectionLocator, AnyOrderFirstMarkerWinsRepeatedSearches) {
  const std::string text =
      "title\n[rec=3]\nthree\n[rec=1]\none\n[rec=3]\nsecond three\n"
      "[rec=2]\ntwo\n[rec=1]\nsecond one\n";
  for (std::size_t block : kBlockSizes) {
    SCOPED_TRACE(::testing::Message() << "block size " << block);
    Located located(text, block);
    EXPECT_EQ(located.find(1), "one");
    EXPECT_EQ(located.find(2), "two");
    EXPECT_EQ(located.find(3), "three");
    EXPECT_EQ(located.find(1), "one");
    EXPECT_EQ(located.find(4), std::nullopt);
    EXPECT_EQ(located.find(3), "three");
    EXPECT_EQ(located.find(2), "two");
    EXPECT_EQ(located.find(4), std::nullopt);
    EXPECT_EQ(located.find(1), "one");
    EXPECT_EQ(located.input().line_number(), 6u);
  }
}

TEST(SectionLocator, SearchesStartingWithAMissingSection) {
  for (std::size_t block : kBlockSizes) {
    SCOPED_TRACE(::testing::Message() << "block size " << block);
    Located located("[rec=2]\ntwo\n[rec=1]\none", block);
    // This first search scans the whole text, so the later ones must find markers already passed.
    // The last line has no newline and is still read.
    EXPECT_EQ(located.find(5), std::nullopt);
    EXPECT_EQ(located.find(1), "one");
    EXPECT_EQ(located.find(2), "two");
    EXPECT_EQ(located.find(-1), std::nullopt);
    EXPECT_EQ(located.find(30000), std::nullopt);
  }
}

TEST(SectionLocator, ReportsTheLineAfterTheMarker) {
  Located located("a\nb\n[rec=4]\nc\n", TextInput::kBlockSize);
  std::int16_t wanted = 4, status = 1;
  located.locator().find(wanted, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(located.input().line_number(), 4u);
}

TEST(SectionLocator, BadNumberFieldFailsWhenTheScanReachesIt) {
  for (std::string_view bad : {"[rec=ab]", "[rec=-]", "[rec=+]", "[rec=1a]", "[rec=5-]",
                               "[rec=--5]", "[rec=+-5]", "[rec=1.]"}) {
    for (std::size_t block : kBlockSizes) {
      SCOPED_TRACE(::testing::Message() << "marker \"" << bad << "\", block size " << block);
      Located located("[rec=1]\none\n" + std::string(bad) + " trailing\n[rec=2]\ntwo\n", block);
      EXPECT_EQ(located.find(1), "one");
      for (int attempt = 0; attempt < 2; ++attempt) {
        try {
          located.find(2);
          ADD_FAILURE() << "the scan passed the bad marker";
        } catch (const Failure& failure) {
          EXPECT_EQ(failure.error(), Error::BadMarker);
          EXPECT_EQ(failure.location().line, 3u);
        }
      }
      // A marker before the bad one is still found.
      EXPECT_EQ(located.find(1), "one");
    }
  }
}

TEST(SectionLocator, BadMarkerMessageShowsUnprintableBytesEscaped) {
  // The length of 9 keeps the zero byte and what follows it in the string.
  Located located(std::string("[rec=\0\x1b]\n", 9), TextInput::kBlockSize);
  try {
    located.find(1);
    ADD_FAILURE() << "the bad marker was passed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::BadMarker);
    // Taken as unsigned char, bytes from 0x80 up compare as large values rather than negative
    // ones.
    for (unsigned char c : failure.message())
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int{c} << " in " << failure.message();
  }
}

TEST(SectionLocator, BadMarkerBeforeTheWantedOne) {
  Located located("[rec=x]\n[rec=1]\none\n", TextInput::kBlockSize);
  EXPECT_THROW(located.find(1), Failure);
}

TEST(SectionLocator, VeryLongLines) {
  const std::string filler(200000, 'x');
  const std::string text = "[rec=1]" + filler + "\n" + filler + "[rec=3]\n" + "after one\n" +
                           "[rec=2]\ntwo " + filler + "\n";
  for (std::size_t block : {std::size_t{7}, std::size_t{4096}, TextInput::kBlockSize}) {
    SCOPED_TRACE(::testing::Message() << "block size " << block);
    Located located(text, block);
    EXPECT_EQ(located.find(2), "two xxxxxxxx");
    EXPECT_EQ(located.find(1), "xxxxxxxxxxxx");
    EXPECT_EQ(located.input().line_number(), 3u);
    EXPECT_EQ(located.find(3), std::nullopt);
  }
}

TEST(SectionLocator, FileEndingRightAfterTheMarker) {
  for (std::string_view text : {"[rec=1]", "[rec=1]\n", "[rec=1]\r\n"}) {
    SCOPED_TRACE(::testing::Message() << "input \"" << text << "\"");
    // With blocks of one byte the carriage return and the newline arrive in separate refills.
    Located located(std::string(text), 1);
    EXPECT_EQ(located.find(1), "<end>");
    try {
      take_line(located.input());
      ADD_FAILURE() << "a line was read after the last marker";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.error(), Error::EndOfFile);
      EXPECT_TRUE(failure.location().at_end_of_input);
    }
  }
}

TEST(SectionLocator, EmptyInput) {
  Located located("", TextInput::kBlockSize);
  EXPECT_EQ(located.find(1), std::nullopt);
  EXPECT_EQ(located.find(1), std::nullopt);
}

}  // namespace
}  // namespace tov
