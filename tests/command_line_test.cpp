#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace tov {
namespace {

using testing::TempDir;

struct Program {
  const char* name;
  const char* binary;
};
constexpr Program kPrograms[] = {{"tovconv", TOVCONV_BINARY}, {"tovdump", TOVDUMP_BINARY}};

TEST(CommandLine, HelpAndVersionPrintToStandardOutputAndTouchNoFile) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    const testing::ProcessResult help =
        testing::run_program(dir.path(), program.binary, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + program.name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const testing::ProcessResult version =
        testing::run_program(dir.path(), program.binary, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')),
              std::string(program.name) + " " + TOVCONV_VERSION);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(CommandLine, TovconvRefusesAnyOtherArgumentWithoutTouchingAFile) {
  const std::vector<std::vector<std::string>> cases = {
      {"-x"}, {"TOV.SQN"}, {"--help", "--version"}, {"--version", "extra"}, {""}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    TempDir dir;
    const testing::ProcessResult run = testing::run_tovconv(dir.path(), args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("tovconv: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Usage: tovconv"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "TOV.INT"));
    EXPECT_FALSE(std::filesystem::exists(dir / "TOV.SQN"));
  }
}

TEST(CommandLine, TovconvWithoutArgumentsStillConverts) {
  TempDir dir;
  testing::write_file(dir / "TOV.SQN",
                      testing::read_file(std::string(TOVCONV_SOURCE_DIR) + "/examples/TOV.SQN"));
  const testing::ProcessResult run = testing::run_tovconv(dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(std::filesystem::file_size(dir / "TOV.INT"), 16u * 300u);
}

}  // namespace
}  // namespace tov
