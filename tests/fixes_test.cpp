// The fixes of a check applied to a text, and the unified diff between a
// text and its fixed form.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "check/fixes.h"

namespace tov {
namespace {

// Only the fixes differ between the cases; the code and position are fixed filler.
Diagnostic with_fixes(std::vector<Fix> fixes) {
  Diagnostic d;
  d.code = "W000";
  d.where = {1, 1, 1};
  d.fixes = std::move(fixes);
  return d;
}

TEST(ApplyFixes, EditsInsertionsAndFixesThatCannotApply) {
  struct Case {
    const char* name;
    std::vector<Diagnostic> diagnostics;
    std::string expected;
    std::size_t applied;
  };
  // Lines of 7, 5 and 3 characters, the last without a line feed, so edits can be tried at the end
  // of a line and at the end of the text.
  const std::string text = "[Rec=6]\n3,5 1\nend";
  // An edit is line, first column, last column and new text, counted from 1 with the last column
  // included: {1, 2, 4, "rec"} replaces "Rec". A last column one below the first makes it an
  // insertion before the first: {2, 4, 3, "\n"} breaks "3,5 1" after "3,5".
  const std::vector<Case> cases = {
      {"a replacement",
       {with_fixes({{"lower case", {{1, 2, 4, "rec"}}}})},
       "[rec=6]\n3,5 1\nend",
       1},
      {"an insertion and a line feed",
       {with_fixes({{"move", {{2, 4, 3, "\n"}, {3, 1, 0, "x"}}}})},
       "[Rec=6]\n3,5\n 1\nxend",
       1},
      {"the last line, to its end",
       {with_fixes({{"end", {{3, 1, 3, "END"}}}})},
       "[Rec=6]\n3,5 1\nEND",
       1},
      {"the second of two overlapping fixes waits",
       {with_fixes({{"a", {{2, 1, 3, "3.5"}}}}), with_fixes({{"b", {{2, 2, 2, "."}}}})},
       "[Rec=6]\n3.5 1\nend",
       1},
      {"two insertions at one place: the second waits",
       {with_fixes({{"a", {{2, 1, 0, "a"}}}}), with_fixes({{"b", {{2, 1, 0, "b"}}}})},
       "[Rec=6]\na3,5 1\nend",
       1},
      {"an insertion inside a replaced range waits",
       {with_fixes({{"a", {{2, 1, 3, "x"}}}}), with_fixes({{"b", {{2, 2, 1, "y"}}}})},
       "[Rec=6]\nx 1\nend",
       1},
      {"past the end of its line, over the line feed, or on no line",
       {with_fixes({{"a", {{2, 6, 6, "x"}}}}), with_fixes({{"b", {{2, 5, 6, "x"}}}}),
        with_fixes({{"c", {{4, 1, 0, "x"}}}}), with_fixes({{"d", {{0, 1, 1, "x"}}}})},
       text,
       0},
      {"a fix with one bad edit is left out whole",
       {with_fixes({{"a", {{1, 2, 4, "rec"}, {9, 1, 1, "x"}}}})},
       text,
       0},
      {"only the first usable fix of a diagnostic",
       {with_fixes({{"a", {{9, 1, 1, "x"}}}, {"b", {{3, 1, 3, "b"}}}, {"c", {{1, 1, 1, "c"}}}})},
       "[Rec=6]\n3,5 1\nb",
       1},
  };
  for (const Case& c : cases) {
    std::vector<AppliedFix> applied;
    EXPECT_EQ(apply_fixes(text, c.diagnostics, applied), c.expected) << c.name;
    // Counts whole fixes, not edits: "move" has two edits and counts as 1.
    EXPECT_EQ(applied.size(), c.applied) << c.name;
  }
}

// Applies a unified diff as patch(1) would, hunk by hunk, checking that
// every context and removed line is what `before` holds there.
std::string patched(const std::string& before, const std::string& diff) {
  std::vector<std::string> lines;
  // Each piece keeps its line feed, so a last line without one stays distinguishable.
  for (std::size_t at = 0; at < before.size();) {
    const std::size_t end = before.find('\n', at);
    const std::size_t next = end == std::string::npos ? before.size() : end + 1;
    lines.push_back(before.substr(at, next - at));
    at = next;
  }
  std::vector<std::string> diff_lines;
  for (std::size_t at = 0; at < diff.size();) {
    const std::size_t next = diff.find('\n', at) + 1;
    diff_lines.push_back(diff.substr(at, next - at));
    at = next;
  }
  std::string out;
  std::size_t taken = 0;  // lines of `before` copied or consumed
  // Starts at 2 to skip the "---" and "+++" lines.
  for (std::size_t i = 2; i < diff_lines.size(); ++i) {
    const std::string& line = diff_lines[i];
    if (line.starts_with("@@ -")) {
      std::size_t first = std::stoul(line.substr(4));
      const std::size_t comma = line.find(',');
      const std::size_t space = line.find(' ', 4);
      if (comma < space && std::stoul(line.substr(comma + 1)) == 0) ++first;
      while (taken + 1 < first)
        out += lines.at(taken++);
      continue;
    }
    // Removes the line feed that the diff had to add to the line before. After a '-' line nothing
    // was appended to out, so there is nothing to take back.
    if (line.starts_with("\\")) {
      // About the line before it: only one that stays in the text matters.
      if (diff_lines[i - 1][0] != '-') out.pop_back();
      continue;
    }
    const std::string content = line.substr(1);
    if (line[0] == ' ' || line[0] == '-') {
      // at() throws if a hunk reaches beyond the last line of `before`.
      std::string expected = lines.at(taken++);
      if (expected.back() != '\n') expected += '\n';
      EXPECT_EQ(content, expected) << diff;
    }
    if (line[0] == ' ' || line[0] == '+') out += content;
  }
  // Lines after the last hunk are unchanged and do not appear in the diff.
  while (taken < lines.size())
    out += lines[taken++];
  return out;
}

TEST(UnifiedDiff, TheFormOfAHunk) {
  EXPECT_EQ(unified_diff("a\nb\n", "a\nb\n", "TOV.SQN"), "");
  EXPECT_EQ(unified_diff("1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nfive\n6\n7\n8\n9\n", "m.sqn"),
            "--- m.sqn\n+++ m.sqn\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n");
  EXPECT_EQ(unified_diff("a\nb", "a\nB", "f"),
            "--- f\n+++ f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+B\n"
            "\\ No newline at end of file\n");
  // An empty side is written "0,0", while a count of 1 is left out, as in "+1".
  EXPECT_EQ(unified_diff("", "x\n", "f"), "--- f\n+++ f\n@@ -0,0 +1 @@\n+x\n");
}

TEST(UnifiedDiff, PatchingBeforeWithTheDiffGivesAfter) {
  std::mt19937 random(18);
  // So few different lines give many repeats, and with them several ways to match the two texts. A
  // blank line and one with a carriage return are among them.
  const std::vector<std::string> words = {"[rec=1]\n", "1.0 2.0\n", "\n", "x\r\n", "3*0.0\n"};
  for (int round = 0; round < 300; ++round) {
    std::string before;
    const int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i)
      before += words[random() % words.size()];
    std::string after = before;
    const int changes = static_cast<int>(random() % 5);
    // The check for an empty text comes before each change because the position is taken modulo
    // its size.
    for (int i = 0; i < changes && !after.empty(); ++i) {
      const std::size_t at = random() % after.size();
      const std::string piece = random() % 2 ? "\n" : std::string("A\n");
      // Works on bytes, not lines: erasing a line feed joins two lines, and inserting a piece
      // inside a line splits it.
      if (random() % 3 == 0)
        after.erase(at, 1);
      else
        after.insert(at, piece);
    }
    if (random() % 4 == 0 && !after.empty() && after.back() == '\n') after.pop_back();
    const std::string diff = unified_diff(before, after, "f");
    // With no changes, or changes that cancel out, the texts are equal and the diff must be empty;
    // otherwise it must not be.
    EXPECT_EQ(diff.empty(), before == after);
    if (!diff.empty()) {
      EXPECT_EQ(patched(before, diff), after) << before << "\n=>\n" << diff;
    }
  }
}

}  // namespace
}  // namespace tov
