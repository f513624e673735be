/*
 * Converts the sample input once with the built program and once in memory, and requires both to
 * produce identical bytes.
 */
#include <gtest/gtest.h>

#include "sections/in_memory.h"
#include "support.h"

namespace tov {
namespace {

using testing::TempDir;

TEST(Sample, ConvertsThroughTheProgram) {
  TempDir dir;
  const std::string input = testing::sample_input();
  testing::write_file(dir / "TOV.SQN", input);
  const testing::ProcessResult run = testing::run_tovconv(dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string file = testing::read_file(dir / "TOV.INT");
  // Records lie end to end, 300 bytes each, so sixteen make exactly 4800 bytes.
  EXPECT_EQ(file.size(), 16u * 300u);
  // The run must leave its input unchanged.
  EXPECT_EQ(testing::read_file(dir / "TOV.SQN"), input);

  std::string in_memory;
  EXPECT_EQ(convert_in_memory(input, in_memory).exit_status, 0);
  EXPECT_EQ(in_memory, file);
}

}  // namespace
}  // namespace tov
