// Records 1 to N+13 of whole runs over generated trains, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/workspace.h"
#include "input/text_input.h"
#include "output/record_file.h"
#include "sections/convert.h"
#include "sections/in_memory.h"
#include "support.h"
#include "train_input.h"

namespace tov {
namespace {

using testing::Train;

// Bytes of data of each record as documented, for N of 1 or more; the pair
// records (12 to N+10) hold 8.
int documented_size(int record, int n) {
  if (record == n + 13 || record == n + 12) return 24 * n;
  if (record == n + 11) return 4 * (n - 1);
  if (record >= 12) return 8;
  const int sizes[] = {0,      62,         2 + 2 * n,  4 + 12 * n,  36,          16 * n - 8,
                       32 * n, 40 * n + 8, 36 * n + 6, 32 * n - 24, 20 * n - 16, 16 * (n - 1)};
  return sizes[record];
}

TEST(SectionRecords, EveryRecordOfAGeneratedTrainByteForByte) {
  for (int n : {0, 1, 2, 3, 6}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const Train train(n);
    std::string file;
    const RunResult result = convert_in_memory(train.text(), file);
    ASSERT_EQ(result.exit_status, 0) << result.report;
    EXPECT_EQ(result.report, "");
    ASSERT_EQ(file.size(), static_cast<std::size_t>(n + 13) * 300);
    for (int r = 1; r <= n + 13; ++r) {
      SCOPED_TRACE("record " + std::to_string(r));
      const testing::Record& expected = train.records.at(r);
      // The layouts of this test agree with the documented record sizes.
      if (n >= 1) {
        EXPECT_EQ(expected.data_size, static_cast<std::size_t>(documented_size(r, n)));
      }
      EXPECT_EQ(testing::record_difference(expected, testing::record(file, r)), "");
    }
  }
}

TEST(SectionRecords, ZeroGearsGiveTheDocumentedShortRecords) {
  const Train train(0);
  std::string file;
  ASSERT_EQ(convert_in_memory(train.text(), file).exit_status, 0);
  ASSERT_EQ(file.size(), 3900u);
  // Data bytes of records 1 to 13 for N = 0: section 11 is also N+11, 12 is
  // N+12 and 13 the final section, all without data.
  const int sizes[] = {62, 2, 8, 36, 0, 4, 12, 6, 0, 0, 0, 0, 0};
  for (int r = 1; r <= 13; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    EXPECT_EQ(train.records.at(r).data_size, sizes[r - 1]);
    EXPECT_EQ(testing::record_difference(train.records.at(r), testing::record(file, r)), "");
  }
  // Record 3: MODULE, then S3C directly; record 7: S7B, S7C, S7D.
  EXPECT_EQ(testing::f32_at(testing::record(file, 3), 4), 3002.0f);
  EXPECT_EQ(testing::f32_at(testing::record(file, 7), 8), 7003.0f);
  // Record 8 holds only the six 0x00 code bytes.
  EXPECT_EQ(testing::record(file, 8), std::string(300, '\0'));
}

TEST(SectionRecords, SectionsInAnyOrderGiveTheSameFile) {
  for (int n : {1, 4}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    Train train(n);
    std::string in_order;
    ASSERT_EQ(convert_in_memory(train.text(), in_order).exit_status, 0);
    std::reverse(train.order.begin(), train.order.end());
    std::string reversed;
    const RunResult result = convert_in_memory(train.text(), reversed);
    ASSERT_EQ(result.exit_status, 0) << result.report;
    EXPECT_EQ(reversed, in_order);
  }
}

// Keeps the order of the writes besides the records.
class LoggingRecords final : public RecordSink {
 public:
  void store(std::int16_t number, const RecordBytes& record) override {
    numbers.push_back(number);
    records.store(number, record);
  }
  std::vector<int> numbers;
  MemoryRecords records;
};

std::vector<int> writes_of(const std::string& text) {
  MemorySource source(text);
  TextInput input(source);
  LoggingRecords sink;
  auto workspace = std::make_unique<Workspace>();
  convert(input, sink, *workspace);
  return sink.numbers;
}

TEST(SectionRecords, RecordsAreWrittenInRunOrder) {
  // N = 0: section 11 is read again as N+11 and its record written twice.
  EXPECT_EQ(writes_of(Train(0).text()),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12, 13}));
  // N = 1: 12 is N+11, 13 is N+12.
  EXPECT_EQ(writes_of(Train(1).text()),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  // N = 6: only the pairs with S5C above 2.0 have their section read.
  EXPECT_EQ(writes_of(Train(6, {"3.0", "1.0", "2.5", "2.0", "2.1"}).text()),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 17, 18, 19}));
}

}  // namespace
}  // namespace tov
