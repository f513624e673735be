// The model check: the mistakes it must find (one per row, on the shipped
// sample), several errors in one run, no warning on careful models, the
// agreement with the conversion, and the provenance of every value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "check/check.h"
#include "check/marker_lint.h"
#include "input/free_format.h"
#include "sections/in_memory.h"
#include "support.h"
#include "train_input.h"

namespace tov {
namespace {

using testing::lines_of;
using testing::sample_input;

// A careful five-gear model as a person writes one: values spread over
// lines, comments after the last value of each read and between sections,
// repeats, commas with blanks around them, and pair sections for the pairs
// whose S5C is above 2.0.
constexpr std::string_view kFiveGears = R"(Five-gear train written by hand.
[rec=1]
FIVE-GEARS  five spur gears, module 2.5
heading line two
heading line three
[rec=2]
5                   gear count
1 2 3 4 5           one integer per gear
[rec=3]
2.5
18.0 36.0 24.0
48.0 30.0
0.0
4*0.0
5*0.0               S3D, S3E
[rec=4]
STEEL 42CrMo4
[rec=5]
5*0.0
45.0 90.0 60.0 120.0 75.0
3.0 , 1.0 , 2.5 , 1.0
4*0.0                         S5D; S5C above 2.0: pairs 1 and 3
  comment lines between sections are free
[rec=6]
0.34906584
5*0.0
5*0.38
50.0 95.0 65.0 125.0 80.0
38.75 83.75 53.75 113.75 68.75
4*0.0
5*0.0
5*0.0 5*0.0
5*0.0               PRESSANG to S6J
[rec=7]
42.29 84.57 56.38 112.76 70.48
0.34906584 0.0 0.0
5*0.0 5*0.0
4*0.0
30*0.0              S7H to S7M
[rec=8]
45*0.0              S8A to S8I
P
L
P
L
P
10*0.0              S8J, S8K
10*0.0              S8L, S8M
[rec=9]
34*0.0              S9A to S9F
[rec=10]
21*0.0              S10A to S10E
[rec=11]
16*0.0              pair tables
[rec=12]
0.0 0.0             pair 1
[rec=14]
0.0 0.0             pair 3
[rec=16]
4*0.0               section N+11
[rec=17]
0.0 0.25 0.0 0.25 0.0
0.0 1.25 0.0 1.25 0.0
5*0.0
1.0 0.0 1.0 0.0 1.0
10*0.0              SN12A to SN12F
[rec=18]
/                   keep every computed coefficient
)";

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// The sample with lines (from 1) replaced.
std::string sample_with(const std::vector<std::pair<int, std::string>>& replaced) {
  std::vector<std::string> lines = lines_of(sample_input());
  for (const auto& [line, text] : replaced)
    lines.at(static_cast<std::size_t>(line - 1)) = text;
  return joined(lines);
}

std::string sample_with(int line, std::string_view replacement) {
  return sample_with({{line, std::string(replacement)}});
}

// The value of a check with this label ("TIPDIA of gear 1"), or null.
const ValueProvenance* labelled(const CheckResult& result, std::string_view label) {
  const ValueProvenance* found = nullptr;
  for (const ValueProvenance& v : result.values)
    if (v.label() == label) found = &v;
  return found;
}

// The sample with about 9 KB of comment lines before every marker, so that
// sections and values stand across the 64 KiB blocks of the reader.
std::string padded_sample() {
  std::string text;
  for (const std::string& line : lines_of(sample_input())) {
    if (line.starts_with("[rec=")) {
      for (int i = 0; i < 120; ++i)
        text += "  comment line " + std::to_string(i) + " that no read takes, [in brackets]\n";
    }
    text += line + "\n";
  }
  return text;
}

std::string listing(const CheckResult& result) {
  return format_diagnostics(result, "TOV.SQN");
}

bool has(const CheckResult& result, std::string_view code, std::uint64_t line) {
  for (const Diagnostic& d : result.diagnostics)
    if (d.code == code && d.where.line == line) return true;
  return false;
}

struct Mistake {
  const char* what;
  std::string input;
  const char* code;
  std::uint64_t line;
  bool converts;  // the plain conversion still ends with exit 0
};

TEST(Check, FindsEveryMistakeOfTheTable) {
  const std::vector<Mistake> mistakes{
      {"pressure angle in degrees", sample_with(28, "20.0"), "W201", 28, true},
      {"negative fillet from degrees", sample_with(28, "20.0"), "W301", 28, true},
      {"decimal comma", sample_with(13, "3,0"), "W202", 13, true},
      {"a value too many", sample_with(17, "0.0 0.0 0.0 0.0   S3E"), "W203", 17, true},
      {"a value too few", sample_with(17, "0.0 0.0   S3E"), "F2103", 17, false},
      {"marker in capitals", sample_with(27, "[Rec=6]"), "W101", 27, false},
      {"indented marker", sample_with(27, " [rec=6]"), "W102", 27, false},
      {"marker without bracket", sample_with(27, "[rec=6"), "W103", 27, false},
      {"byte order mark", sample_with(5, "\xEF\xBB\xBF[rec=1]"), "W104", 5, false},
      {"second marker", sample_input() + "[rec=4]\nOTHER TEXT\n", "W105", 73, true},
      {"pair section never read", sample_with(23, "1.5 1.0"), "W106", 58, true},
      {"bad marker after the last section", sample_input() + "[rec=ab]\n", "W107", 73, true},
      {"indented gear code", sample_with(48, "  L"), "W207", 48, true},
      {"indented title", sample_with(6, " SAMPLE-TRAIN Three-gear"), "W208", 6, true},
      {"r* before the code lines", sample_with(46, "26*0.0 1*"), "W205", 46, false},
      {"repeat past the end", sample_with(44, "19*0.0"), "W204", 44, true},
      {"numbers after a slash", sample_with(72, "/ 1.0 2.0"), "W206", 72, true},
      {"tooth count not whole", sample_with(14, "20.5 40.0 30.0"), "W209", 14, true},
      {"tip below root", sample_with(31, "36.0 84.0 64.0"), "W210", 31, true},
      {"module of 0: warning", sample_with(13, "0.0"), "W211", 13, false},
      {"module of 0: the computation fails there", sample_with(13, "0.0"), "M6103", 13, false},
      {"bad value", sample_with(31, "46.0 84,0x 64.0"), "F2103", 31, false},
      {"no gears", sample_with(10, "0"), "W212", 10, false},
      {"gear count too large", sample_with(10, "7"), "F3003", 10, false},
  };
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(m.what);
    const CheckResult result = check(m.input);
    EXPECT_TRUE(has(result, m.code, m.line)) << listing(result);
    std::string ignored;
    EXPECT_EQ(convert_in_memory(m.input, ignored).exit_status == 0, m.converts);
    // A mistake that converts is a warning, never an error of the check.
    if (m.converts) {
      EXPECT_EQ(result.errors, 0) << listing(result);
    }
  }
}

TEST(Check, MessagesNameTheTargetAndTheCounts) {
  const CheckResult few = check(sample_with(17, "0.0 0.0   S3E"));
  ASSERT_FALSE(few.diagnostics.empty());
  EXPECT_EQ(few.diagnostics[0].message,
            "section 3 needs 3N+1 = 10 values; the read took 9 and ran into the text \"S3E\" on "
            "line 17");
  EXPECT_EQ(few.diagnostics[0].name, "S3E");
  EXPECT_EQ(few.diagnostics[0].index, std::vector<int>{3});

  const CheckResult degrees = check(sample_with(28, "20.0"));
  ASSERT_TRUE(has(degrees, "W201", 28));
  EXPECT_EQ(degrees.diagnostics[0].hint, "PRESSANG is in radians: 20 degrees is 0.34906584");

  const CheckResult hidden = check(sample_with(27, "[Rec=6]"));
  bool missing_noted = false;
  for (const Diagnostic& d : hidden.diagnostics) {
    if (d.code != "F2001") continue;
    EXPECT_EQ(d.message, "section 6 is missing: no line [rec=6] in the file");
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0].where.line, 27u);
    missing_noted = true;
  }
  EXPECT_TRUE(missing_noted) << listing(hidden);
}

// A negative ADDEND of a gear given by coefficients comes from the smaller
// of its mates' limits: the SN12B of the mate (less its own SN12A), or its
// own tip diameter where that mate is flagged. The warning names the
// inputs of both limits and points at the one that gave the value.
TEST(Check, NegativeAddendumFromTheMatesNamesTheMatesValues) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> lines;  // sample lines replaced
    std::string blamed;
    std::string takes;
  };
  const std::vector<Case> cases{
      {"gear 3's limit",
       {{64, "0.0 1.25 0.1"}},
       "SN12A of gear 2",
       "the formula takes SN12A 0.25, SN12B(3) 0.1, TIPDIA 84.0, REFDIA 80.0, SHIFT 0.0 and "
       "MODULE 2.0)"},
      {"its own tip diameter, gear 1 being flagged",
       {{64, "0.0 1.25 0.1"}, {31, "46.0 70.0 64.0"}},
       "TIPDIA of gear 2",
       "the formula takes TIPDIA 70.0, SN12A 0.25, REFDIA 80.0, SHIFT 0.0, MODULE 2.0 and "
       "SN12B(3) 0.1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckResult result = check(sample_with(c.lines));
    const Diagnostic* warning = nullptr;
    for (const Diagnostic& d : result.diagnostics)
      if (d.code == "W301") warning = &d;
    ASSERT_NE(warning, nullptr) << listing(result);
    EXPECT_EQ(warning->name, "ADDEND");
    EXPECT_EQ(warning->index, std::vector<int>{2});
    EXPECT_TRUE(warning->message.ends_with(c.takes)) << warning->message;
    const ValueProvenance* blamed = labelled(result, c.blamed);
    ASSERT_NE(blamed, nullptr);
    EXPECT_EQ(warning->where.line, blamed->where.line);
    EXPECT_EQ(warning->where.column, blamed->where.column);
    bool mate_noted = false;
    for (const DiagnosticNote& n : warning->notes)
      mate_noted |= n.message == "SN12B of gear 3 is 0.1 here" && n.where.line == 64;
    EXPECT_TRUE(mate_noted) << listing(result);
  }
}

// A failure of the tooth-profile computation points at the inputs of the
// quantity that failed, read from the failure's gear and quantity: one row per
// quantity, each with the step the message names, the value blamed and the
// values noted.
TEST(Check, BlamesTheInputsOfTheFailedComputation) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> lines;  // sample lines replaced
    std::string code;
    std::string step;
    std::string blamed;  // label of the value the error points at
    std::vector<std::string> noted;
  };
  const std::vector<Case> cases{
      {"module of 0",
       {{13, "0.0"}},
       "M6103",
       "gear 1 (ADDEND from TIPDIA)",
       "MODULE",
       {"TIPDIA of gear 1", "REFDIA of gear 1", "SHIFT of gear 1"}},
      {"tip from SN12A, module below a float's reach",
       {{13, "1e-39"}, {31, "40.0 80.0 60.0"}, {34, "0.0 0.0 0.0"}},
       "M6104",
       "gear 3 (ADDEND from SN12A)",
       "SN12A of gear 3",
       {"MODULE", "REFDIA of gear 3", "SHIFT of gear 3"}},
      {"limit from the mate's SN12B",
       {{63, "0.0 -3e38 64.0"}, {64, "0.0 1.25 3e38"}},
       "M6104",
       "gear 2 (ADDEND from the mate's SN12B)",
       "SN12B of gear 3",
       {"SN12A of gear 2"}},
      {"clearance of a tip from SN12A",
       {{63, "0.0 0.25 3e38"}, {64, "0.0 1.25 -3e38"}},
       "M6104",
       "gear 3 (CLEAR)",
       "SN12B of gear 3",
       {"SN12A of gear 3", "MODULE", "REFDIA of gear 3", "SHIFT of gear 3"}},
      {"addendum from the diameters",
       {{31, "3.4e38 84.0 64.0"}, {34, "-1.5e38 0.0 0.0"}},
       "M6104",
       "gear 1 (addendum)",
       "TIPDIA of gear 1",
       {"MODULE", "REFDIA of gear 1", "SHIFT of gear 1"}},
      {"dedendum from the diameters",
       {{31, "3.4e38 84.0 64.0"}, {32, "-3.4e38 75.0 55.0"}, {34, "1e38 0.0 0.0"}},
       "M6104",
       "gear 1 (dedendum)",
       "ROOTDIA of gear 1",
       {"MODULE", "REFDIA of gear 1", "SHIFT of gear 1"}},
      {"DEDEND of a module below a float's reach",
       {{13, "1e-39"}, {31, "40.0 80.0 60.0"}, {34, "0.0 0.0 0.0"}, {66, "1.0 1.0 1.0"}},
       "M6104",
       "gear 1 (DEDEND)",
       "ROOTDIA of gear 1",
       {"MODULE", "REFDIA of gear 1", "SHIFT of gear 1"}},
      {"angle too large for sine and cosine",
       {{28, "1e19"}},
       "M6201",
       "gear 1 (RFILLET)",
       "PRESSANG",
       {"TIPDIA of gear 1", "ROOTDIA of gear 1", "MODULE", "REFDIA of gear 1"}},
      {"tooth-space limit at a right angle",
       {{28, "1.5707964"}, {31, "1e30 84.0 64.0"}, {32, "-1e30 75.0 55.0"}, {34, "0.0 0.0 0.0"}},
       "M6104",
       "gear 1 (RFILLET tooth-space limit)",
       "PRESSANG",
       // The limit takes ADDEND, from the tip diameter: ROOTDIA is no input.
       {"TIPDIA of gear 1", "MODULE", "REFDIA of gear 1", "SHIFT of gear 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckResult result = check(sample_with(c.lines));
    const Diagnostic* failure = nullptr;
    for (const Diagnostic& d : result.diagnostics)
      if (d.code.starts_with("M")) failure = &d;
    ASSERT_NE(failure, nullptr) << listing(result);
    EXPECT_EQ(failure->code, c.code);
    EXPECT_TRUE(failure->message.starts_with("tooth-profile computation, " + c.step + ": "))
        << failure->message;
    // The value blamed is the one on the line the error points at.
    const ValueProvenance* blamed = labelled(result, c.blamed);
    ASSERT_NE(blamed, nullptr) << c.blamed;
    EXPECT_EQ(failure->where.line, blamed->where.line) << listing(result);
    EXPECT_EQ(failure->where.column, blamed->where.column) << listing(result);
    EXPECT_EQ(failure->name, blamed->name);
    EXPECT_EQ(failure->index, blamed->index);
    std::vector<std::string> noted;
    for (const DiagnosticNote& n : failure->notes)
      noted.push_back(n.message.substr(0, n.message.find(" is ")));
    EXPECT_EQ(noted, c.noted) << listing(result);
  }
}

// A read error anywhere (in a section, in the source line of a diagnostic, in
// the scan for markers after the last section) ends the check with that
// error, never with a result of what was read before (such as a W107 made of
// the read error).
TEST(Check, AReadErrorAnywhereEndsTheCheck) {
  const std::vector<std::pair<std::string, std::uint64_t>> inputs{
      {sample_input(), 1},
      {sample_with(28, "20.0"), 1},  // warnings whose source lines are read after the run
      {padded_sample(), 97},
  };
  for (const auto& [input, step] : inputs) {
    const std::string clean = listing(check(input));
    for (std::uint64_t fail_at = 0; fail_at <= input.size() + 1; fail_at += step) {
      SCOPED_TRACE("reads fail from byte " + std::to_string(fail_at));
      testing::FailingSource source(input, fail_at);
      try {
        const CheckResult result = check(source);
        EXPECT_GT(fail_at, input.size()) << listing(result);
        EXPECT_EQ(listing(result), clean);
      } catch (const Failure& failure) {
        EXPECT_LE(fail_at, input.size());
        EXPECT_EQ(failure.error(), Error::InputRead);
      }
    }
  }
}

// The marker rules hold wherever a line stands against the reader's 64 KiB
// blocks: the line of the marker of section 12, written wrong in several
// ways, starts at every offset around the first block boundary (its indent,
// its "[" or its number in the next block), and the check must say what it
// says with that line far from a boundary.
TEST(Check, MarkerRulesHoldAcrossABlockBoundary) {
  struct Case {
    const char* line;
    const char* code;
  };
  const std::vector<Case> cases{
      {" [rec=12]", "W102"},
      {"\t\t[rec=12]", "W102"},
      {"     [Rec=12]", "W102"},
      {"[Rec=12]", "W101"},
      {"\xEF\xBB\xBF[rec=12]", "W104"},
      {"[rec=12", "W103"},
      {"[rec=ab]", "F2002"},
      {"[rec=12]", ""},
  };
  const std::vector<std::string> lines = lines_of(sample_input());
  // The sample with a comment line before line 58 (the marker of section 12)
  // that puts the start of that marker line, now line 59, at `start`, and
  // the marker line replaced.
  const auto model = [&lines](std::size_t start, const std::string& marker) {
    std::string text;
    for (std::size_t i = 0; i < 57; ++i)
      text += lines[i] + "\n";
    text += std::string(start - text.size() - 1, 'x') + "\n" + marker + "\n";
    for (std::size_t i = 58; i < lines.size(); ++i)
      text += lines[i] + "\n";
    return text;
  };
  constexpr std::size_t kBoundary = TextInput::kBlockSize;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string expected = listing(check(model(kBoundary - 1000, c.line)));
    if (*c.code != 0) {
      EXPECT_NE(expected.find(std::string("[") + c.code + "]"), std::string::npos) << expected;
    } else {
      EXPECT_EQ(expected, "");
    }
    for (std::size_t start = kBoundary - 24; start <= kBoundary + 2; ++start) {
      SCOPED_TRACE("line 59 starts at byte " + std::to_string(start));
      EXPECT_EQ(listing(check(model(start, c.line))), expected);
    }
  }
}

// A value on the marker's line is found the same on a line short enough
// for the locator to hand over whole (10 characters at most) and on a
// longer one, which is read again.
TEST(Check, FindsAValueOnShortAndLongMarkerLines) {
  struct Case {
    const char* line;
    const char* value;  // "" where none is reported
    std::uint64_t column;
    bool fixed;
  };
  const std::vector<Case> cases{
      {"[rec=6]0.3", "0.3", 8, true},
      {"[rec=6] 1", "1", 9, true},
      {"[rec=6]0.3\r", "0.3", 8, true},
      {"[rec=6]0.34906584", "0.34906584", 8, true},
      {"[rec=6]0.3 note", "0.3", 8, false},
      {"[rec=6]  ", "", 0, false},
      {"[rec=6]", "", 0, false},
      {"[rec=6]x", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CheckResult result = check(sample_with(27, c.line));
    const auto found = std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                                    [](const Diagnostic& d) { return d.code == "W109"; });
    if (*c.value == 0) {
      EXPECT_EQ(found, result.diagnostics.end()) << listing(result);
      continue;
    }
    ASSERT_NE(found, result.diagnostics.end()) << listing(result);
    EXPECT_EQ(found->where.line, 27u);
    EXPECT_EQ(found->where.column, c.column);
    EXPECT_EQ(found->where.end_column, c.column + std::strlen(c.value) - 1);
    EXPECT_EQ(found->message.substr(0, 10 + std::strlen(c.value)),
              std::string("the value ") + c.value);
    EXPECT_EQ(found->fixes.empty(), !c.fixed);
  }
}

// Past the cap, indented near misses are only counted, a block of the
// reader at a time: one whose indent or marker word is cut by the end of a
// block is counted once, as any other, and a bracket after other text on
// its line is none.
TEST(Check, CountsNearMissesPastTheCapAcrossABlockBoundary) {
  std::string counted_ones;
  for (int i = 0; i < 300; ++i)  // past the diagnostics kept and the near misses remembered
    counted_ones += " [rec=6]\n";
  struct Case {
    const char* line;
    int warnings;
  };
  const std::vector<Case> cases{
      {" [rec=6]", 1},
      {"\t  [REC=6]", 1},
      {"\xEF\xBB\xBF[rec=6]", 1},
      {" \xEF\xBB\xBF[rec=6]", 1},
      {" x [rec=6]", 0},
      {" [rec:6]", 0},
      {"x\xEF\xBB\xBF[rec=6]", 0},
  };
  // Counting begins with the block after the one where the cap is reached.
  constexpr std::size_t kBoundary = 2 * TextInput::kBlockSize;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (std::size_t start = kBoundary - 12; start <= kBoundary + 1; ++start) {
      SCOPED_TRACE("the line starts at byte " + std::to_string(start));
      std::string text = counted_ones;
      text += std::string(start - text.size() - 1, 'x') + "\n" + c.line + "\n" + sample_input();
      const CheckResult result = check(text);
      EXPECT_EQ(result.errors, 0);
      EXPECT_EQ(result.warnings, 300 + c.warnings);
    }
  }
}

// The scan for marker-like lines, which a missing section's error makes,
// against a plain look at every line from the top, over random lines and
// blocks that cut them anywhere.
TEST(Check, FindsMarkerLikeLinesAsALookAtEveryLineDoes) {
  const auto look_at_every_line = [](const std::string& text, std::size_t limit) {
    std::vector<MarkerLint::NearMiss> found;
    std::uint64_t line = 1;
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string head = text.substr(start, std::min<std::size_t>(end - start, 24));
      const std::size_t first = head.find_first_not_of(" \t");
      std::string word = first == std::string::npos ? "" : head.substr(first + 1, 3);
      for (char& ch : word)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const std::size_t digit =
          word == "rec" ? head.find_first_of("0123456789", first + 4) : std::string::npos;
      if (first != std::string::npos &&
          std::string_view("[({<").find(head[first]) != std::string::npos &&
          digit != std::string::npos && digit <= first + 7 && found.size() < limit) {
        int number = 0;
        for (std::size_t i = digit; i < head.size() && i < digit + 5 && std::isdigit(head[i]); ++i)
          number = number * 10 + (head[i] - '0');
        found.push_back({number, {line, start, first + 1, digit}});
      }
      start = end + 1;
      ++line;
    }
    return found;
  };
  static const char* const kPieces[] = {"(rec=4)",
                                        "{REC 12}",
                                        "<rec:7>",
                                        "[rec=5]",
                                        " (rec=3)",
                                        "\t(Rec#9",
                                        "(rec",
                                        "(rec-",
                                        "(recx9",
                                        "((rec=1)",
                                        "x(rec=2)",
                                        "(re",
                                        "c=3",
                                        "   ",
                                        "\r",
                                        "123456",
                                        "(rec=",
                                        "(rec=123456789)",
                                        "                    ",
                                        "[rEc 2",
                                        "<R",
                                        ""};
  const auto compare = [&](const std::string& text, std::size_t limit) {
    const std::vector<MarkerLint::NearMiss> expected = look_at_every_line(text, limit);
    for (std::size_t block : {1, 2, 5, 24, 57, 64, 65, 200, 65536}) {
      MemorySource source(text);
      const std::vector<MarkerLint::NearMiss> found = marker_like_lines(source, limit, block);
      ASSERT_EQ(found.size(), expected.size()) << "blocks of " << block << " in:\n" << text;
      for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& [number, where] = found[i];
        const auto& [expected_number, expected_where] = expected[i];
        EXPECT_EQ(number, expected_number);
        EXPECT_EQ(std::tie(where.line, where.line_offset, where.column, where.end_column),
                  std::tie(expected_where.line, expected_where.line_offset, expected_where.column,
                           expected_where.end_column))
            << "line " << expected_where.line << ", blocks of " << block << " in:\n"
            << text;
      }
    }
  };
  // A line that begins in one block and goes on past the end of the next,
  // which then holds no line feed: its opening at any offset from that
  // block's start.
  for (const std::size_t indent : {0, 3, 16, 20})
    for (std::size_t shift = 0; shift < 130; ++shift)
      compare(std::string(shift, 'y') + "\n" + std::string(indent, ' ') + "(rec=4)" +
                  std::string(150, 'z') + "\n(rec=5)\n",
              64);
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> lines(0, 14);
  std::uniform_int_distribution<int> per_line(1, 4);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = lines(random); n > 0; --n) {
      for (int k = per_line(random); k > 0; --k)
        text += kPieces[piece(random)];
      text += '\n';
    }
    if (!text.empty() && random() % 3 == 0) text.pop_back();
    compare(text, round % 5 == 0 ? 2 : 64);
  }
}

// A missing section's marker-like line is found in what the conversion
// reads, also where the line crosses the end of a block and after the
// searches went back to a marker passed earlier (the reader then reads again
// bytes it had read). The sections stand out of order: 2, a long comment,
// 1, 3 and 4, then section 5 with its marker written "  (rec=5)".
TEST(Check, NamesAMissingSectionsMarkerLikeLineWhereverTheReadsCutIt) {
  const std::string sample = sample_input();
  std::vector<std::string> parts{sample.substr(0, sample.find("[rec=1]"))};
  for (std::size_t at = parts[0].size(); at < sample.size();) {
    const std::size_t next = std::min(sample.find("\n[rec=", at), sample.size() - 1) + 1;
    parts.push_back(sample.substr(at, next - at));
    at = next;
  }
  std::string filler;
  while (filler.size() < 70000)
    filler += "  comment line that no read takes\n";
  std::string rest;
  for (std::size_t i = 6; i < parts.size(); ++i)
    rest += parts[i];
  const std::string hidden = "  (rec=5)" + parts[5].substr(parts[5].find('\n'));
  constexpr std::size_t kBoundary = 2 * TextInput::kBlockSize;
  for (std::size_t start = kBoundary - 30; start <= kBoundary + 2; ++start) {
    SCOPED_TRACE("the line starts at byte " + std::to_string(start));
    std::string text = parts[0] + parts[2] + filler + parts[1] + parts[3] + parts[4];
    text += std::string(start - text.size() - 1, 'x') + "\n";
    const auto line = static_cast<std::uint64_t>(1 + std::count(text.begin(), text.end(), '\n'));
    text += hidden + rest;
    const CheckResult result = check(text);
    const auto missing =
        std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                     [](const Diagnostic& d) { return d.code == "F2001" && d.section == 5; });
    ASSERT_NE(missing, result.diagnostics.end()) << listing(result);
    ASSERT_EQ(missing->notes.size(), 1u) << listing(result);
    const DiagnosticNote& note = missing->notes[0];
    EXPECT_EQ(std::tie(note.where.line, note.where.column, note.where.end_column),
              std::make_tuple(line, std::uint64_t{3}, std::uint64_t{7}));
    EXPECT_EQ(note.message, "this line is almost its marker: write it as [rec=5] from column 1");
  }
}

// A NUL byte is looked for in the first MiB, past the first block too: the
// first one is placed by line and column, and the others in that MiB are
// counted.
TEST(Check, PlacesTheFirstNulByteOfTheFirstMebibyte) {
  std::string filler;
  while (filler.size() < (1u << 20) + 1000)
    filler += "  comment line " + std::to_string(filler.size()) + " that no read takes\n";
  const std::vector<std::vector<std::size_t>> cases{
      {100}, {65535, 70000}, {65536}, {200001, 200000, 1048575, 1048576}, {1048575}, {1048576},
  };
  for (const std::vector<std::size_t>& nuls : cases) {
    std::string text = filler;
    for (const std::size_t at : nuls)
      text[at] = '\0';
    text += sample_input();
    const std::size_t first = *std::min_element(nuls.begin(), nuls.end());
    SCOPED_TRACE("the first NUL at byte " + std::to_string(first));
    const CheckResult result = check(text);
    EXPECT_EQ(result.errors, 0) << listing(result);
    if (first >= (1u << 20)) {
      EXPECT_EQ(result.warnings, 0) << listing(result);
      continue;
    }
    ASSERT_EQ(result.diagnostics.size(), 1u) << listing(result);
    const std::size_t line_start = text.rfind('\n', first) + 1;
    const auto line = 1 + std::count(text.begin(), text.begin() + first, '\n');
    const auto more =
        std::count_if(nuls.begin(), nuls.end(), [](std::size_t at) { return at < (1u << 20); }) - 1;
    EXPECT_EQ(result.diagnostics[0].message,
              "a NUL byte (00) at line " + std::to_string(line) + ", column " +
                  std::to_string(first - line_start + 1) +
                  (more > 0 ? ", and " + std::to_string(more) + " more" : "") +
                  ": no value or marker can hold it");
  }
}

// A file of control bytes is no text: every byte value is counted as it
// should be (09 to 0D and 80 to FF are not control bytes), in the blocks
// of the head and in the bytes after the last block.
TEST(Check, CountsTheControlBytesOfAFileThatIsNoText) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte)
    every_byte += static_cast<char>(byte);
  const std::vector<std::tuple<std::string, std::size_t>> cases{
      {every_byte, 28},  // 00-08, 0E-1F and 7F
      {every_byte + every_byte + std::string(5, '\x01'), 61},
      {std::string(64, '\x7F'), 64},
      {std::string(300, '\x1F'), 300},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x0E\x7F", 10},
  };
  for (const auto& [text, controls] : cases) {
    SCOPED_TRACE(std::to_string(text.size()) + " bytes");
    const CheckResult result = check(text);
    ASSERT_FALSE(result.diagnostics.empty());
    EXPECT_EQ(result.diagnostics[0].code, "E003");
    EXPECT_EQ(result.diagnostics[0].message,
              "the file is no text: " + std::to_string(controls) + " of its first " +
                  std::to_string(text.size()) +
                  " bytes are control bytes (a record file such as TOV.INT, or another binary "
                  "file)");
  }
}

TEST(Check, ReportsThreeErrorsInOneRun) {
  std::vector<std::string> lines = lines_of(sample_input());
  lines[13] = "20.0x 40.0 30.0";             // section 3
  lines[32] = "2*0.0q";                      // section 6
  lines[52] = "17*0.0     one value short";  // section 9
  const CheckResult result = check(joined(lines));
  EXPECT_EQ(result.errors, 3) << listing(result);
  EXPECT_FALSE(result.stopped);
  EXPECT_TRUE(has(result, "F2103", 14));
  EXPECT_TRUE(has(result, "F2103", 33));
  EXPECT_TRUE(has(result, "F2103", 53));
  const std::string text = listing(result);
  EXPECT_NE(text.find("TOV.SQN:14:1: error: TEETH of gear 1: bad real number \"20.0x\" [F2103]\n"
                      "20.0x 40.0 30.0\n"
                      "^~~~~\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("TOV.SQN: 3 errors, 0 warnings\n"), std::string::npos);
}

TEST(Check, StopsWhereLaterSectionsLoseTheirMeaning) {
  const CheckResult result = check(sample_with(10, "7"));
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.errors, 1);
  EXPECT_EQ(result.diagnostics.at(0).code, "F3003");
  EXPECT_EQ(result.diagnostics.back().severity, Severity::Note);
}

TEST(Check, GivesNoWarningOnCarefulModels) {
  for (const std::string& model : {sample_input(), std::string(kFiveGears), padded_sample()}) {
    const CheckResult result = check(model);
    EXPECT_EQ(result.errors, 0);
    EXPECT_TRUE(result.diagnostics.empty()) << listing(result);
    std::string ignored;
    EXPECT_EQ(convert_in_memory(model, ignored).exit_status, 0);
  }
  EXPECT_EQ(check(kFiveGears).gears, 5);
}

// The inputs of the agreement and provenance properties: the fuzz corpus,
// generated trains of every gear count, and the sample with each line in
// turn removed or doubled.
std::vector<std::string> property_inputs() {
  std::vector<std::string> inputs;
  const std::filesystem::path corpus =
      std::filesystem::path(TOVCONV_SOURCE_DIR) / "fuzz/corpus/conversion_fuzzer";
  for (const auto& entry : std::filesystem::directory_iterator(corpus))
    inputs.push_back(testing::read_file(entry.path()));
  for (int n = -3; n <= 7; ++n)
    inputs.push_back(testing::Train(n).text());
  inputs.push_back(std::string(kFiveGears));
  inputs.push_back(padded_sample());
  const std::vector<std::string> lines = lines_of(sample_input());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> removed = lines;
    removed.erase(removed.begin() + static_cast<std::ptrdiff_t>(i));
    inputs.push_back(joined(removed));
    std::vector<std::string> doubled = lines;
    doubled.insert(doubled.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
    inputs.push_back(joined(doubled));
  }
  return inputs;
}

TEST(Check, AgreesWithTheConversion) {
  const std::regex at_line("TOV\\.SQN line ([0-9]+) : run-time error ([FM][0-9]{4})");
  int failures_at_a_line = 0;
  for (const std::string& input : property_inputs()) {
    std::string output;
    const RunResult run = convert_in_memory(input, output);
    const CheckResult result = check(input);
    SCOPED_TRACE(run.report + "\n" + listing(result));
    if (run.exit_status == 0) {
      EXPECT_EQ(result.errors, 0);
      continue;
    }
    EXPECT_GE(result.errors, 1);
    std::smatch match;
    if (!std::regex_search(run.report, match, at_line)) continue;
    ++failures_at_a_line;
    const auto first =
        std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::Error; });
    ASSERT_NE(first, result.diagnostics.end());
    EXPECT_EQ(first->where.line, std::stoull(match[1]));
    EXPECT_EQ(first->code, match[2]);
  }
  EXPECT_GT(failures_at_a_line, 10);  // the inputs do exercise failures at a line
}

TEST(Check, EveryPlacedValueIsTheValueInTheRecordFile) {
  int checked = 0;
  for (const std::string& input : property_inputs()) {
    std::string output;
    if (convert_in_memory(input, output).exit_status != 0) continue;
    const std::vector<std::string> lines = lines_of(input);
    const CheckResult result = check(input);
    for (const ValueProvenance& v : result.values) {
      if (v.where.line == 0 || !v.offset) continue;
      SCOPED_TRACE(v.label() + " of section " + std::to_string(v.section) + ", line " +
                   std::to_string(v.where.line));
      ASSERT_LE(v.where.line, lines.size());
      std::string line = lines[v.where.line - 1];
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ASSERT_LE(v.where.end_column, line.size());
      const std::string text =
          line.substr(v.where.column - 1, v.where.end_column - v.where.column + 1);
      EXPECT_EQ(text, v.text);
      ASSERT_LE(*v.offset + static_cast<std::uint64_t>(v.size), output.size());
      const std::string_view stored(output.data() + *v.offset, static_cast<std::size_t>(v.size));
      std::string_view written = text;
      if (v.origin == ValueOrigin::Repeat) written = written.substr(written.find('*') + 1);
      switch (v.type) {
        case ValueType::Real: {
          const float value = parse_float_value(written);
          EXPECT_EQ(testing::bits_of(testing::f32_at(stored, 0)), testing::bits_of(value));
          break;
        }
        case ValueType::Int:
          EXPECT_EQ(testing::i16_at(stored, 0), parse_int16_value(written));
          break;
        case ValueType::Text:
          EXPECT_EQ(stored.substr(0, text.size()), text);
          break;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(Check, ProvenanceOfRepeatsNullsAndSlashes) {
  const CheckResult result = check(sample_input());
  const auto find = [&](int section, std::string_view name, std::vector<int> index) {
    for (const ValueProvenance& v : result.values)
      if (v.section == section && v.name == name && v.index == index) return v;
    ADD_FAILURE() << "no " << name;
    return ValueProvenance{};
  };
  const ValueProvenance tip = find(6, "TIPDIA", {2});
  EXPECT_EQ(tip.record, 6);
  EXPECT_EQ(tip.offset, 1532u);  // record 6 at 1500, TIPDIA at 4 + 8N
  EXPECT_EQ(tip.text, "84.0");
  EXPECT_EQ(tip.where.line, 31u);
  EXPECT_EQ(tip.where.column, 6u);
  const ValueProvenance repeat = find(6, "S6B", {3});
  EXPECT_EQ(repeat.origin, ValueOrigin::Repeat);
  EXPECT_EQ(repeat.text, "3*0.0");
  const ValueProvenance unchanged = find(16, "RFILLET", {2});
  EXPECT_EQ(unchanged.origin, ValueOrigin::Unchanged);
  EXPECT_EQ(unchanged.where.line, 0u);
  const ValueProvenance dropped = find(6, "S6J", {1});
  EXPECT_FALSE(dropped.record.has_value());  // read, never recorded
  const ValueProvenance pair = find(9, "S9PAIR", {2, 1});
  EXPECT_EQ(pair.offset, 8u * 300 + 12 * 2 + 8 * 3 + 4);
  const ValueProvenance code = find(8, "S8CODE", {2});
  EXPECT_EQ(code.type, ValueType::Text);
  EXPECT_EQ(code.text, "L");

  // A failed section writes no record, so its values go nowhere.
  const CheckResult failed = check(sample_with(31, "46.0 84.0x 64.0"));
  for (const ValueProvenance& v : failed.values) {
    if (v.section == 6) {
      EXPECT_FALSE(v.offset.has_value()) << v.label();
    }
    if (v.section == 7) {
      EXPECT_TRUE(v.offset.has_value()) << v.label();
    }
  }

  const CheckResult nulls = check(sample_with(22, "40.0,, 60.0"));
  bool null_seen = false;
  for (const ValueProvenance& v : nulls.values) {
    if (v.section == 5 && v.name == "REFDIA" && v.index == std::vector<int>{2}) {
      EXPECT_EQ(v.origin, ValueOrigin::Null);
      null_seen = true;
    }
  }
  EXPECT_TRUE(null_seen);
}

TEST(Check, KeepsItsOutputBoundedAndTerminalSafe) {
  std::string input = sample_input();
  for (int i = 0; i < 1000; ++i)
    input += "[rec=4]\n";
  const CheckResult many = check(input);
  EXPECT_EQ(many.warnings, 1000);
  ASSERT_EQ(many.diagnostics.size(), kMaxDiagnostics + 1);
  EXPECT_EQ(many.diagnostics.back().severity, Severity::Note);

  // Near misses past the cap, over several blocks, are still each counted
  // (and only those).
  std::string near_misses;
  for (int i = 0; i < 5000; ++i)
    near_misses += " [rec=6]\n\t[REC=7\n\xEF\xBB\xBF[rec=8]\n [ref=6]\n x [rec=6]\n";
  const CheckResult counted = check(near_misses + sample_input());
  EXPECT_EQ(counted.warnings, 15000);
  EXPECT_EQ(counted.errors, 0);
  ASSERT_EQ(counted.diagnostics.size(), kMaxDiagnostics + 1);

  const CheckResult escaped = check(sample_with(14, "20.0\x1b[2J 40.0 30.0"));
  ASSERT_FALSE(escaped.diagnostics.empty());
  const std::string text = listing(escaped);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("20.0\\x1B[2J 40.0 30.0\n^~~~~~~~~~~\n"), std::string::npos) << text;

  std::string long_line;
  for (int i = 0; i < 25000; ++i)
    long_line += "4.0 ";
  const CheckResult huge = check(sample_with(14, "20.0 40.0 30.0 " + long_line));
  ASSERT_TRUE(has(huge, "W203", 14));
  EXPECT_LT(huge.diagnostics[0].source_line.size(), 400u);
}

}  // namespace
}  // namespace tov
