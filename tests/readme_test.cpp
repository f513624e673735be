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

TEST(Readme, ListsEveryWarningOfTheCheck) {
  const std::string readme = testing::read_file(std::string(TOVCONV_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty());
  for (const WarningInfo& w : warning_table()) {
    const std::string row = "| " + std::string(w.code) + " | " + std::string(w.rule) + " | " +
                            std::string(w.meaning) + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << "README lacks the row: " << row;
  }
}

}  // namespace
}  // namespace tov
