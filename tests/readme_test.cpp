// The README's table of error codes is what users read: it must list every
// code with the tag and exit status the program really reports.
#include <gtest/gtest.h>

#include <string>

#include "check/check.h"
#include "core/failure.h"
#include "support.h"

namespace tov {
namespace {

TEST(Readme, ErrorTableMatchesTheProgram) {
  const std::string readme = testing::read_file(std::string(TOVCONV_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty());
  for (const ErrorInfo& e : error_table()) {
    const std::string row = "| " + std::string(e.code) + " | " + std::string(e.operation) + " | " +
                            std::to_string(e.exit_status) + " | " + std::string(e.meaning) + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << "README lacks the row: " << row;
  }
}

// The README's table of warnings is made from the rule table: the same rows
// in the same order, and nothing else.
TEST(Readme, WarningTableIsTheRuleTable) {
  const std::string readme = testing::read_file(std::string(TOVCONV_SOURCE_DIR) + "/README.md");
  const std::string head = "| code | name | meaning | example |\n|---|---|---|---|\n";
  const auto start = readme.find(head);
  ASSERT_NE(start, std::string::npos) << "README lacks the table of warnings";
  const auto end = readme.find("\n\n", start);
  const std::string shown = readme.substr(start, end + 1 - start);
  std::string table = head;
  for (const RuleInfo& r : rule_table()) {
    if (r.severity != Severity::Warning) continue;
    table += "| " + std::string(r.code) + " | " + std::string(r.name) + " | " +
             std::string(r.summary) + " | " + std::string(r.example) + " |\n";
  }
  EXPECT_EQ(shown, table);
}

// Every error of the check's own (a file that is no text) has its row.
TEST(Readme, ErrorsOfTheFileAreListed) {
  const std::string readme = testing::read_file(std::string(TOVCONV_SOURCE_DIR) + "/README.md");
  for (const RuleInfo& r : rule_table()) {
    if (!r.code.starts_with("E")) continue;
    const std::string row = "| " + std::string(r.code) + " | " + std::string(r.name) + " | ";
    EXPECT_NE(readme.find(row), std::string::npos) << "README lacks the row: " << row;
  }
}

// The README shows the check of the sample with four mistakes; it must be what
// the check prints for that model today.
TEST(Readme, ShowsTheCheckAsItIs) {
  const std::string readme = testing::read_file(std::string(TOVCONV_SOURCE_DIR) + "/README.md");
  std::string model = testing::sample_input();
  const auto replace = [&model](std::string_view from, std::string_view to) {
    const auto at = model.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    model.replace(at, from.size(), to);
  };
  replace("\n20.0 40.0 30.0\n", "\n20.0 40.0x 30.0\n");
  replace("\n0.34906584\n", "\n20.0\n");
  replace("\nL\n", "\n L\n");
  replace("\n[rec=12]", "\n[Rec=12]");
  const std::string shown = "```\n" + format_diagnostics(check(model), "TOV.SQN") + "```\n";
  EXPECT_NE(readme.find(shown), std::string::npos) << shown;
}

}  // namespace
}  // namespace tov
