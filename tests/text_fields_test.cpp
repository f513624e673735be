#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "input/text_fields.h"
#include "input/text_input.h"

namespace tov {
namespace {

struct FieldSpec {
  int width;
  std::size_t length;
};

// Reads the first line of `text` as the given fields (each variable filled
// with '#' before) and returns the variables; `next_line` receives the line
// number the input then stands on.
std::vector<std::string> read_fields(std::string_view text, const std::vector<FieldSpec>& specs,
                                     std::uint64_t* next_line = nullptr) {
  std::vector<std::string> values;
  for (const FieldSpec& spec : specs)
    values.emplace_back(spec.length, '#');
  std::vector<TextField> fields;
  for (std::size_t i = 0; i < specs.size(); ++i)
    fields.push_back({specs[i].width, values[i]});
  MemorySource source(text);
  TextInput input(source);
  read_text_line(input, fields);
  if (next_line != nullptr) *next_line = input.line_number();
  return values;
}

TEST(TextFields, WidthAgainstVariableLength) {
  struct Case {
    std::string_view line;
    std::vector<FieldSpec> fields;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"ABCDEFGH", {{4, 4}}, {"ABCD"}},
      {"ABCDEFGH", {{3, 5}}, {"ABC  "}},
      {"ABCDEFGH", {{5, 3}}, {"CDE"}},  // the rightmost characters of the field
      {"ABCDEFGHIJKLM", {{3, 3}, {2, 4}, {4, 2}, {1, 1}}, {"ABC", "DE  ", "HI", "J"}},
      // The line ends inside a field: blanks, and every later field is blank.
      {"AB", {{4, 4}, {3, 3}}, {"AB  ", "   "}},
      {"ABCD", {{5, 3}, {2, 2}}, {"CD ", "  "}},
      {"A", {{5, 3}}, {"   "}},
      {"", {{2, 4}, {1, 1}}, {"    ", " "}},
      // A carriage return ends the readable part of the line.
      {"AB\rCD", {{4, 4}, {2, 2}}, {"AB  ", "  "}},
      // Tabs and control characters are stored as they stand.
      {"\tA\x01\x7f\xff b", {{7, 7}}, {"\tA\x01\x7f\xff b"}},
      {" lower Case ", {{12, 12}}, {" lower Case "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "line \"" << c.line << "\"");
    std::uint64_t next_line = 0;
    const std::string text = std::string(c.line) + "\nnext\n";
    EXPECT_EQ(read_fields(text, c.fields, &next_line), c.values);
    EXPECT_EQ(next_line, 2u);  // the rest of the line is skipped
  }
}

TEST(TextFields, SuccessiveLinesAndEndOfFile) {
  MemorySource source("first line is long\r junk\nsecond\n");
  TextInput input(source);
  char a[5], b[6];
  const TextField first[] = {{5, a}};
  const TextField second[] = {{6, b}};
  read_text_line(input, first);
  read_text_line(input, second);
  EXPECT_EQ(std::string(a, 5), "first");
  EXPECT_EQ(std::string(b, 6), "second");
  try {
    read_text_line(input, first);
    ADD_FAILURE() << "a line was read past the end";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::EndOfFile);
    EXPECT_TRUE(failure.location().at_end_of_input);
  }
}

TEST(TextFields, EmptyFieldListStillTakesALine) {
  MemorySource source("skipped\n");
  TextInput input(source);
  read_text_line(input, {});
  EXPECT_TRUE(input.at_end());
  EXPECT_THROW(read_text_line(input, {}), Failure);
}

}  // namespace
}  // namespace tov
