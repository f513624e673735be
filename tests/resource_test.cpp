// Large inputs through the real program: hundreds of megabytes of text, one
// line of hundreds of megabytes, ten million empty lines. The program's peak
// memory must stay where the small sample leaves it. The times are printed
// for a reader; how they grow with the input is measured by bench/run.sh,
// since a timed assertion fails on a busy machine though nothing is wrong.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sections/in_memory.h"
#include "support.h"

namespace tov {
namespace {

using testing::TempDir;

// The most the peak resident memory of a large run may exceed that of the
// sample's run. The program reads in 64 KiB blocks and allocates nothing
// while it runs, so any growth with the input shows far above this.
constexpr long kMemorySlackKb = 4096;

std::string complete_sample_output() {
  std::string output;
  EXPECT_EQ(convert_in_memory(testing::sample_input(), output).exit_status, 0);
  return output;
}

/// The sample with `insert` placed just before the line `before`.
std::string sample_with(const std::string& before, const std::string& insert) {
  std::string text = testing::sample_input();
  const std::size_t at = text.find("\n" + before + "\n");
  EXPECT_NE(at, std::string::npos) << before;
  text.insert(at + 1, insert);
  return text;
}

struct Measured {
  long peak_rss_kb = 0;
  double seconds = 0.0;
};

/// Converts `input` in a fresh directory and checks the run is the sample's.
Measured convert_large(const std::string& input, const std::string& what) {
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", input);
  const testing::LimitedResult run =
      testing::run_tovconv_limited(dir.path(), {{}, {}, std::chrono::seconds(120)});
  EXPECT_FALSE(run.timed_out) << what;
  EXPECT_EQ(run.exit_status, 0) << what << run.err;
  EXPECT_TRUE(testing::read_file(dir / "TOV.INT") == complete_sample_output()) << what;
  EXPECT_TRUE(testing::file_equals(dir / "TOV.SQN", input)) << what;
  std::printf("%-40s %8.1f MB  %6ld kB peak  %6.3f s\n", what.c_str(),
              static_cast<double>(input.size()) / 1e6, run.peak_rss_kb, run.seconds);
  return {run.peak_rss_kb, run.seconds};
}

long sample_peak_kb() {
  return convert_large(testing::sample_input(), "the sample").peak_rss_kb;
}

std::string comment_lines(std::size_t bytes) {
  const std::string line = "  a comment line of the kind a long job heading might have ......\n";
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes)
    text += line;
  return text;
}

// One case at two sizes: the memory of the larger is checked against the
// sample's and the smaller's.
void check_scaling(const std::string& what, std::string (*make)(std::size_t), std::size_t size) {
  const long sample = sample_peak_kb();
  const Measured small = convert_large(make(size / 4), what + ", a quarter");
  const Measured large = convert_large(make(size), what);
  ASSERT_GT(small.peak_rss_kb, 0) << what;  // both runs last long enough to be sampled
  ASSERT_GT(large.peak_rss_kb, 0) << what;
  // The sample's run may end before it is sampled; the quarter's run then
  // stands in for it.
  const long baseline = sample > 0 ? sample : small.peak_rss_kb;
  EXPECT_LE(large.peak_rss_kb, baseline + kMemorySlackKb) << what;
  EXPECT_LE(large.peak_rss_kb, small.peak_rss_kb + kMemorySlackKb) << what;
}

TEST(LargeInput, HundredsOfMegabytesOfCommentLinesBetweenSections) {
  check_scaling(
      "comment lines between sections",
      [](std::size_t bytes) { return sample_with("[rec=7]", comment_lines(bytes)); }, 300u << 20);
}

TEST(LargeInput, OneLineOfHundredsOfMegabytes) {
  check_scaling(
      "one long comment line",
      [](std::size_t bytes) { return sample_with("[rec=2]", std::string(bytes, 'x') + "\n"); },
      300u << 20);
}

TEST(LargeInput, TenMillionEmptyLinesInsideARead) {
  // Between the first and the second value line of section 3, so that both
  // the read and the search for section 4 pass over them.
  check_scaling(
      "ten million empty lines",
      [](std::size_t lines) { return sample_with("20.0 40.0 30.0", std::string(lines, '\n')); },
      10'000'000);
}

TEST(LargeInput, BlanksRunningOverMegabytesInsideARead) {
  check_scaling(
      "blanks between two values",
      [](std::size_t bytes) { return sample_with("20.0 40.0 30.0", std::string(bytes, ' ')); },
      64u << 20);
}

}  // namespace
}  // namespace tov
