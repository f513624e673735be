// tovconv --check through the built program: the text form on standard
// error, the JSON object on standard output, the exit statuses, and that no
// file is ever created or changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/check_run.h"
#include "json_text.h"
#include "support.h"

namespace tov {
namespace {

using testing::run_tovconv;
using testing::TempDir;

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The sample with three independent mistakes, in sections 3, 6 and 9.
std::string mistaken_sample() {
  std::string text = testing::sample_input();
  const auto replace = [&text](std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace("20.0 40.0 30.0", "20.0x 40.0 30.0");
  replace("2*0.0\n", "2*0.0q\n");
  replace("18*0.0                              S9A", "17*0.0                              S9A");
  return text;
}

TEST(CheckCommand, ReportsInTextAndChangesNothing) {
  TempDir dir;
  const std::string model = mistaken_sample();
  testing::write_file(dir / "TOV.SQN", model);
  const testing::ProcessResult run = run_tovconv(dir.path(), {"--check"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with(
      "TOV.SQN:14:1: error: TEETH of gear 1: bad real number \"20.0x\" [F2103]\n20.0x 40.0 30.0\n"
      "^~~~~\n"))
      << run.err;
  EXPECT_TRUE(run.err.ends_with("TOV.SQN: 3 errors, 0 warnings\n")) << run.err;
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"TOV.SQN"});
  EXPECT_EQ(testing::read_file(dir / "TOV.SQN"), model);
}

TEST(CheckCommand, PrintsOneJsonObject) {
  TempDir dir;
  testing::write_file(dir / "model.sqn", mistaken_sample());
  const testing::ProcessResult run = run_tovconv(dir.path(), {"--check", "--json", "model.sqn"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(testing::parse_json(run.out).is_object());
  EXPECT_TRUE(run.out.starts_with(
      "{\"file\": \"model.sqn\", \"gears\": 3, \"errors\": 3, \"warnings\": 0,"))
      << run.out.substr(0, 200);
  // Section 5 has no mistake: REFDIA of gear 2 at 1200 + 4N + 4.
  EXPECT_NE(run.out.find("{\"section\": 5, \"name\": \"REFDIA\", \"index\": [2], \"record\": 5, "
                         "\"offset\": 1216, \"size\": 4, \"type\": \"real\", \"line\": 22, "
                         "\"column\": 6, \"end_column\": 9, \"text\": \"80.0\", \"origin\": "
                         "\"value\"}"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"model.sqn"});

  testing::write_file(dir / "TOV.SQN", testing::sample_input());
  const testing::ProcessResult clean = run_tovconv(dir.path(), {"--check", "--json"});
  EXPECT_EQ(clean.exit_status, 0);
  EXPECT_TRUE(testing::parse_json(clean.out).is_object());
}

TEST(CheckCommand, ExitStatuses) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Without TOV.SQN: nothing to check, and nothing is created.
  for (const Case& c : std::vector<Case>{{{"--check"}, 2},
                                         {{"--check", "--json"}, 2},
                                         {{"--check", "missing.sqn"}, 2},
                                         {{"--check", "."}, 2},
                                         {{"--json"}, 2},
                                         {{"--check", "a", "b"}, 2},
                                         {{"--check", "--json", "--json"}, 2},
                                         {{"--check", "--xml"}, 2}}) {
    const testing::ProcessResult run = run_tovconv(dir.path(), c.args);
    EXPECT_EQ(run.exit_status, c.status) << c.args.back();
    EXPECT_NE(run.err, "");
    EXPECT_TRUE(files_in(dir.path()).empty());
  }
  testing::write_file(dir / "TOV.SQN", testing::sample_input());
  const testing::ProcessResult clean = run_tovconv(dir.path(), {"--check"});
  EXPECT_EQ(clean.exit_status, 0);
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"TOV.SQN"});

  // Warnings alone do not fail the check.
  std::string degrees = testing::sample_input();
  degrees.replace(degrees.find("0.34906584\n"), 11, "20.0\n");
  testing::write_file(dir / "TOV.SQN", degrees);
  const testing::ProcessResult warned = run_tovconv(dir.path(), {"--check"});
  EXPECT_EQ(warned.exit_status, 0);
  EXPECT_NE(warned.err.find("TOV.SQN:28:1: warning: "), std::string::npos) << warned.err;
}

TEST(CheckCommand, AResultThatCannotBeWrittenIsNoSuccess) {
  TempDir dir;
  testing::write_file(dir / "model.sqn", testing::sample_input());
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(run_check((dir / "model.sqn").string(), true, full, err), 2);
  std::rewind(err);
  char message[200] = {};
  EXPECT_NE(std::fgets(message, sizeof message, err), nullptr);
  EXPECT_TRUE(std::string_view(message).starts_with("tovconv: standard output: write error"))
      << message;
  std::fclose(err);  // `full` was closed by the check, as standard output is
}

}  // namespace
}  // namespace tov
