// The fix of CR-only line ends as each face shows it: applied by --fix, as
// the edits of the JSON report and of the SARIF log, and as the language
// server's quick fix. Each gives the text with LF for every CR and every
// other byte as it was, and the check holds no edit for each line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check/fixes.h"
#include "check/sarif.h"
#include "lsp/code_actions.h"
#include "lsp/document.h"
#include "support.h"

namespace tov {
namespace {

std::string with_cr(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '\r');
  return text;
}

std::string with_lf(std::string text) {
  std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

struct Case {
  const char* name;
  std::string text;
};

std::vector<Case> cases() {
  std::string comments;  // lines that cross the 64 KiB blocks at many places
  for (int i = 0; comments.size() < 200000; ++i)
    comments += "  comment line " + std::to_string(i) + " that no read takes, K\xC3\xA4se\n";
  return {
      {"the sample", with_cr(testing::sample_input())},
      {"200 KB of comment lines first", with_cr(comments + testing::sample_input())},
      {"a line longer than a block",
       with_cr("  short line\n  " + std::string(150000, 'x') + "\n" + testing::sample_input())},
      {"no CR at the end", with_cr(testing::sample_input() + "  last words")},
      {"CRs only, over many blocks", std::string(300001, '\r')},
  };
}

// The fix of the error of CR-only line ends, if it has one.
const Fix* line_end_fix(const CheckResult& result) {
  const auto d = std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                              [](const Diagnostic& x) { return x.code == "E001"; });
  if (d == result.diagnostics.end() || d->fixes.size() != 1) return nullptr;
  return &d->fixes[0];
}

// A string of the JSON report: a byte for each character (U+0000 to U+00FF).
std::string report_bytes(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    bytes +=
        c < 0x80 ? static_cast<char>(c) : static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F));
  }
  return bytes;
}

// `texts` in place of the byte ranges of `text`, from the last one back, so
// that the earlier ranges stay where they were.
std::string applied(std::string text, std::vector<std::array<std::size_t, 2>> ranges,
                    const std::vector<std::string>& texts) {
  for (std::size_t i = ranges.size(); i-- > 0;)
    text.replace(ranges[i][0], ranges[i][1] - ranges[i][0], texts[i]);
  return text;
}

// The byte offset of character column `column` (from 1) of a text that is
// one line.
std::size_t byte_of_character(const std::string& text, std::uint64_t column) {
  std::size_t at = 0;
  for (std::uint64_t c = 1; c < column && at < text.size(); ++c)
    do
      ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return at;
}

TEST(LineEndFix, EveryFaceOfTheFixGivesLfLineEndsAndNothingElse) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string expected = with_lf(c.text);
    const CheckResult result = check(c.text);
    const Fix* fix = line_end_fix(result);
    ASSERT_NE(fix, nullptr) << format_diagnostics(result, "TOV.SQN");
    // The result holds no edit for each line: the edits come from the text.
    EXPECT_TRUE(fix->line_ends);
    EXPECT_TRUE(fix->edits.empty());
    const std::vector<TextEdit> edits = edits_of(*fix, c.text);
    EXPECT_LE(edits.size(), c.text.size() / 65536 + 2);

    // --fix
    std::vector<AppliedFix> fixes;
    EXPECT_EQ(apply_fixes(c.text, result.diagnostics, fixes), expected);
    EXPECT_EQ(fixes.size(), 1u);

    // The JSON report: byte columns of line 1.
    const auto report = nlohmann::json::parse(check_json(result, "TOV.SQN", c.text));
    std::vector<std::array<std::size_t, 2>> ranges;
    std::vector<std::string> texts;
    for (const auto& e : report["diagnostics"][0]["fixes"][0]["edits"]) {
      EXPECT_EQ(e["line"], 1);
      ranges.push_back({e["column"].get<std::size_t>() - 1, e["end_column"].get<std::size_t>()});
      texts.push_back(report_bytes(e["text"]));
    }
    EXPECT_EQ(ranges.size(), edits.size());
    EXPECT_EQ(applied(c.text, ranges, texts), expected);

    // The SARIF log: character columns, the end one after the last.
    const SarifFile file{"TOV.SQN", &result, c.text, {}};
    const auto log = nlohmann::json::parse(check_sarif({&file, 1}));
    ranges.clear();
    texts.clear();
    for (const auto& r :
         log["runs"][0]["results"][0]["fixes"][0]["artifactChanges"][0]["replacements"]) {
      const auto& region = r["deletedRegion"];
      EXPECT_EQ(region["startLine"], 1);
      ranges.push_back({byte_of_character(c.text, region["startColumn"]),
                        byte_of_character(c.text, region["endColumn"])});
      texts.push_back(r["insertedContent"]["text"]);
    }
    EXPECT_EQ(applied(c.text, ranges, texts), expected);

    // The language server's quick fix, in both encodings of positions.
    for (const lsp::PositionEncoding encoding :
         {lsp::PositionEncoding::Utf8, lsp::PositionEncoding::Utf16}) {
      const lsp::Document document(c.text, 1);
      const lsp::Json actions = lsp::code_actions(document, result, "file:///TOV.SQN", {0, 0},
                                                  {1u << 30, 0}, lsp::Json(), encoding);
      ranges.clear();
      texts.clear();
      for (const auto& action : actions) {
        if (action["title"] != "write LF line ends") continue;
        for (const auto& e : action["edit"]["changes"]["file:///TOV.SQN"]) {
          const auto position = [&](const lsp::Json& p) {
            return document.lines()
                .offset_of(c.text,
                           {p["line"].get<std::uint64_t>(), p["character"].get<std::uint64_t>()},
                           encoding)
                .value_or(c.text.size());
          };
          ranges.push_back({position(e["range"]["start"]), position(e["range"]["end"])});
          texts.push_back(e["newText"]);
        }
      }
      EXPECT_EQ(ranges.size(), edits.size());
      EXPECT_EQ(applied(c.text, ranges, texts), expected);
    }
  }
}

// The edits of a file of 4 MiB of bare CRs: a few large ones, not one for
// each of its 4 million lines.
TEST(LineEndFix, AFileOfShortLinesGetsFewEdits) {
  const std::string text(4u << 20, '\r');
  const CheckResult result = check(text);
  const Fix* fix = line_end_fix(result);
  ASSERT_NE(fix, nullptr);
  const std::vector<TextEdit> edits = edits_of(*fix, text);
  EXPECT_EQ(edits.size(), 64u);
  std::size_t bytes = 0;
  for (const TextEdit& e : edits)
    bytes += e.text.size();
  EXPECT_EQ(bytes, text.size());
}

// Where the check reads on past the first block: a line feed later on means
// the file has LF line ends after all; past 64 MiB the error has no fix.
TEST(LineEndFix, ALineFeedLaterOnOrAVeryLargeFile) {
  const std::string late_feed = "  a comment line ended by a CR\r" + std::string(100000, ' ') +
                                "\n" + testing::sample_input();
  const CheckResult fine = check(late_feed);
  EXPECT_TRUE(std::none_of(fine.diagnostics.begin(), fine.diagnostics.end(),
                           [](const Diagnostic& d) { return d.code == "E001"; }));
  const std::string large((64u << 20) + 1, '\r');
  const CheckResult result = check(large);
  ASSERT_FALSE(result.diagnostics.empty());
  EXPECT_EQ(result.diagnostics[0].code, "E001");
  EXPECT_TRUE(result.diagnostics[0].fixes.empty());
  // The line feeds are looked for in the blocks of 64 KiB up to the first
  // that ends past 64 MiB: one in its last byte counts, the next one does
  // not. The text does not convert, so the error shows.
  constexpr std::size_t kLooked = (64u << 20) + 65536;
  for (const auto& [feed, error] : {std::pair{kLooked - 1, false}, std::pair{kLooked, true}}) {
    SCOPED_TRACE("a line feed at byte " + std::to_string(feed));
    const CheckResult late = check(std::string(feed, '\r') + "\n[rec=1]\n");
    const auto e001 = std::find_if(late.diagnostics.begin(), late.diagnostics.end(),
                                   [](const Diagnostic& d) { return d.code == "E001"; });
    ASSERT_EQ(e001 != late.diagnostics.end(), error);
    if (error) {
      EXPECT_TRUE(e001->fixes.empty());
    }
  }
}

}  // namespace
}  // namespace tov
