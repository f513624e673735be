#include <gtest/gtest.h>
#include "driver/run.h"
TEST(Smoke, EmptyInputFailsAtSectionOne) {
  std::string out;
  auto r = tov::convert_in_memory("", out);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.report.find("section 1"), std::string::npos) << r.report;
}
