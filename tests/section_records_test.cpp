// Records 1 to N+13 of whole runs over generated trains, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/workspace.h"
#include "input/text_input.h"
#include "output/record_file.h"
#include "sections/convert.h"
#include "sections/in_memory.h"
#include "sections/records.h"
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
// The check and tovdump name each element of a record's field alike: a list
// by its entry, the gear codes by their gear, a part of a grouped field by its
// table and indices, for a list of pairs from the entry and for a pair
// section from its pair.
// The check finds a field of a read in its record by name: a record has
// each name once.
TEST(SectionRecords, EachRecordHasEachNameOnce) {
  std::vector<const SectionSpec*> specs{&section_n11(), &section_n12(), &final_section()};
  for (int number = 1; number <= 11; ++number)
    specs.push_back(&fixed_section(number));
  for (int pair = 1; pair <= 5; ++pair)
    specs.push_back(&pair_section(pair));
  for (const SectionSpec* spec : specs) {
    std::vector<std::string_view> names;
    for (const Field& field : spec->record)
      names.push_back(field.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << spec->title;
  }
}

TEST(SectionRecords, ElementsNamedAsTheCheckNamesThem) {
  const auto field = [](const SectionSpec& spec, std::string_view name) -> const Field& {
    const auto it = std::find_if(spec.record.begin(), spec.record.end(),
                                 [&](const Field& f) { return f.name == name; });
    if (it != spec.record.end()) return *it;
    ADD_FAILURE() << "no field " << name;
    return spec.record.front();
  };
  struct Case {
    const Field& field;
    int element;
    int pair;
    std::string name;
    std::vector<int> index;
  };
  const Case cases[] = {
      {field(fixed_section(1), "TITLE1"), 0, 0, "TITLE1", {}},
      {field(fixed_section(6), "PRESSANG"), 0, 0, "PRESSANG", {}},
      {field(fixed_section(6), "TIPDIA"), 1, 0, "TIPDIA", {2}},
      {field(fixed_section(8), "S8CODE"), 2, 0, "S8CODE", {3}},
      {field(fixed_section(9), "S9PAIR"), 0, 0, "S9PAIR", {1, 2}},
      {field(fixed_section(9), "S9PAIR"), 3, 0, "S9PAIR", {3, 2}},
      {field(fixed_section(11), "S11"), 1, 0, "S11A", {1, 1, 2}},
      {field(fixed_section(11), "S11"), 6, 0, "S11B", {2, 3, 2}},
      {field(pair_section(3), "SPAIR"), 1, 3, "SPAIR", {3, 3, 4}},
  };
  std::string name;
  ElementIndex index;
  index.push_back(99);
  for (const Case& c : cases) {
    name_element(c.field, c.element, c.pair, name, index);
    EXPECT_EQ(name, c.name) << c.field.name << " " << c.element;
    EXPECT_EQ(std::vector<int>(index.begin(), index.end()), c.index)
        << c.field.name << " " << c.element;
  }
}

}  // namespace tov
