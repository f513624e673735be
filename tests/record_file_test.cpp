/*
 * Checks how write_record packs a list of typed fields into fixed 300-byte records and hands them
 * to a sink, in memory or on a file descriptor. The fields reach their elements through accessors
 * into one shared global, so a test that changes those values affects later writes. Expected bytes
 * are spelled out by hand and compared with the sink's contents. The file tests share a fixture
 * that opens a new file, and the failure cases check which error is thrown.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/failure.h"
#include "core/workspace.h"
#include "output/record_file.h"
#include "output/record_layout.h"
#include "support.h"

namespace tov {
namespace {

using testing::TempDir;

// The values the test layouts write; the writer reaches them through the
// element accessors of the fields, as it reaches the workspace.
struct Values {
  std::int16_t count = 6;
  std::array<std::int16_t, kCapacity> ints{1, -2, 3, 4, 5, 6};
  std::array<float, kCapacity> reals{1.0f, -2.0f, 0.5f, 0, 0, 0};
  std::array<char, 5> text{'A', 'B', 'C', ' ', 'e'};
  std::array<float, 80> many{};
};
// Mutable and shared: two tests refill many and neither restores it, so a test that depends on
// particular floats there must set them itself.
Values g;

const void* count_at(const Workspace&, int) {
  return &g.count;
}
const void* int_at(const Workspace&, int i) {
  return &g.ints[i];
}
const void* real_at(const Workspace&, int i) {
  return &g.reals[i];
}
// The index is ignored because a text field is one element. The field's width, 5 for TEXT, bounds
// the copy, as the array has no terminating zero.
const void* text_at(const Workspace&, int) {
  return g.text.data();
}
const void* many_at(const Workspace&, int i) {
  return &g.many[i];
}

const Field kCount{"COUNT", FieldKind::Int16, Extent::One, 1, 0, count_at};
const Field kInts{"INTS", FieldKind::Int16, Extent::PerGear, 1, 0, int_at};
// A list per pair has one element fewer than there are gears: n = 3 gives 1.0 and -2.0, n = 1
// gives nothing.
const Field kPairReals{"REALS", FieldKind::Float32, Extent::PerPair, 1, 0, real_at};
const Field kText{"TEXT", FieldKind::Text, Extent::One, 1, 5, text_at};
const Field kLayout[] = {kCount, kInts, kPairReals, kText};

// Expected record bytes, written out by hand, zero-filled to 300.
std::string record_of(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes)
    out.push_back(static_cast<char>(b));
  out.resize(300, '\0');
  return out;
}

// The layout above for n = 3: 06 00 | 01 00 FE FF 03 00 | 1.0 -2.0 | "ABC e".
const std::string kRecordN3 =
    record_of({0x06, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x80,
               0x3F, 0x00, 0x00, 0x00, 0xC0, 'A',  'B',  'C',  ' ',  'e'});

std::string bytes_of(const MemoryRecords& records) {
  // The length is passed explicitly because records contain zero bytes, at which a plain C string
  // would end.
  return {reinterpret_cast<const char*>(records.bytes().data()), records.bytes().size()};
}

TEST(RecordWriter, PacksWithoutAlignmentAndFillsWithZeros) {
  struct Case {
    std::int16_t n;
    std::string bytes;
  };
  const Case cases[] = {
      {3, kRecordN3},
      // One gear: no pairs; the text follows the integers directly.
      {1, record_of({0x06, 0x00, 0x01, 0x00, 'A', 'B', 'C', ' ', 'e'})},
      // No gears, or a negative count: every list is empty.
      {0, record_of({0x06, 0x00, 'A', 'B', 'C', ' ', 'e'})},
      {-4, record_of({0x06, 0x00, 'A', 'B', 'C', ' ', 'e'})},
  };
  auto workspace = std::make_unique<Workspace>();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n = " << c.n);
    MemoryRecords records;
    write_record(records, 1, kLayout, *workspace, c.n);
    EXPECT_EQ(bytes_of(records), c.bytes);
  }
}

TEST(RecordWriter, RecordsByNumberInMemory) {
  auto workspace = std::make_unique<Workspace>();
  MemoryRecords records;
  // The highest record goes first: 19 * 300 = 5700 bytes, a size the later writes to records 1 and
  // 2 must leave unchanged.
  write_record(records, 19, kLayout, *workspace, 3);
  ASSERT_EQ(records.bytes().size(), 5700u);
  write_record(records, 1, {}, *workspace, 3);
  write_record(records, 2, kLayout, *workspace, 3);
  const std::string file = bytes_of(records);
  ASSERT_EQ(file.size(), 5700u);
  EXPECT_EQ(file.substr(0, 300), std::string(300, '\0'));  // an empty list
  EXPECT_EQ(file.substr(300, 300), kRecordN3);
  // Records 3 to 18 take 16 * 300 = 4800 bytes, so record 19 starts at 5400.
  EXPECT_EQ(file.substr(600, 4800), std::string(4800, '\0'));  // never written
  EXPECT_EQ(file.substr(5400), kRecordN3);
}

// Gives each test its own directory with an empty TOV.INT open for writing. Members are destroyed
// in reverse order, so file_ goes before dir_.
class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::open((dir_ / "TOV.INT").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    // A fatal failure in SetUp keeps the test body from running with a null file_.
    ASSERT_GE(fd_, 0);
    file_ = std::make_unique<RecordFile>(fd_);
  }
  std::string contents() const { return testing::read_file(dir_ / "TOV.INT"); }

  TempDir dir_;
  int fd_ = -1;
  std::unique_ptr<RecordFile> file_;
  std::unique_ptr<Workspace> workspace_ = std::make_unique<Workspace>();
};

TEST_F(RecordFileTest, RecordsAtTheirOffsetsAndRewritten) {
  write_record(*file_, 19, kLayout, *workspace_, 3);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "TOV.INT"), 5700u);  // on disk at once
  // Each -1.0f has nonzero bytes (00 00 80 BF), so leftovers of this full record would show once
  // record 1 is rewritten with only 9 bytes of data.
  g.many.fill(-1.0f);
  const Field many{"MANY", FieldKind::Float32, Extent::One, 75, 0, many_at};
  const Field long_list[] = {many};
  write_record(*file_, 1, long_list, *workspace_, 3);
  write_record(*file_, 16, kLayout, *workspace_, 3);
  // A shorter list over record 1 replaces all 300 bytes, zero fill included.
  write_record(*file_, 1, kLayout, *workspace_, 1);
  file_->close();

  const std::string file = contents();
  ASSERT_EQ(file.size(), 5700u);
  EXPECT_EQ(file.substr(0, 300), record_of({0x06, 0x00, 0x01, 0x00, 'A', 'B', 'C', ' ', 'e'}));
  EXPECT_EQ(file.substr(4500, 300), kRecordN3);
  EXPECT_EQ(file.substr(5400), kRecordN3);
}

TEST_F(RecordFileTest, RecordNumberOfZeroOrLessWritesNothing) {
  // Gives the file known contents, a gap of 300 zeros and then the record, so that a stray write
  // by a refused number would show.
  write_record(*file_, 2, kLayout, *workspace_, 3);
  // -32768 is the lowest 16-bit value, where number - 1 no longer fits in 16 bits.
  for (std::int16_t number : {0, -3, -32768}) {
    try {
      write_record(*file_, number, kLayout, *workspace_, 3);
      ADD_FAILURE() << "record " << number << " was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.error(), Error::RecordNumber);
    }
  }
  const std::string file = contents();
  EXPECT_EQ(file, std::string(300, '\0') + kRecordN3);

  MemoryRecords records;
  EXPECT_THROW(write_record(records, 0, kLayout, *workspace_, 3), Failure);
  EXPECT_TRUE(records.bytes().empty());
}

TEST_F(RecordFileTest, ListOverThreeHundredBytes) {
  for (int i = 0; i < 80; ++i)
    g.many[i] = static_cast<float>(i + 1);
  // Exactly 300 bytes fit.
  const Field exact{"MANY", FieldKind::Float32, Extent::One, 75, 0, many_at};
  const Field exact_list[] = {exact};
  // Record 2 is in place before the overlong write to record 1, so 22 bytes spilling over would
  // overwrite its first floats and be caught by the last loop.
  write_record(*file_, 2, exact_list, *workspace_, 3);
  // 2 + 320 bytes: the first 300 are written, then the write fails.
  const Field over{"MANY", FieldKind::Float32, Extent::One, 80, 0, many_at};
  const Field over_list[] = {kCount, over};
  try {
    write_record(*file_, 1, over_list, *workspace_, 3);
    ADD_FAILURE() << "a list of 322 bytes was accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::RecordTooLong);
  }
  const std::string file = contents();
  ASSERT_EQ(file.size(), 600u);  // nothing spilled into record 3
  EXPECT_EQ(testing::i16_at(file, 0), 6);
  // Float k+1 at 2 + 4k; the 75th float (75.0) is cut after two bytes.
  for (int k = 0; k < 74; ++k)
    EXPECT_EQ(testing::f32_at(file, 2 + 4 * k), static_cast<float>(k + 1)) << k;
  EXPECT_EQ(static_cast<unsigned char>(file[298]), 0x00);  // 75.0 = 00 00 96 42
  EXPECT_EQ(static_cast<unsigned char>(file[299]), 0x00);
  for (int k = 0; k < 75; ++k)
    EXPECT_EQ(testing::f32_at(file, 300 + 4 * k), static_cast<float>(k + 1)) << k;
}

// A sink that keeps nothing is given no record, and a list too long for a
// record fails there as it fails in the file.
TEST_F(RecordFileTest, ASinkThatKeepsNothingStillFailsOnAListTooLong) {
  class KeepsNothing final : public RecordSink {
   public:
    void store(std::int16_t, const RecordBytes&) override { ++stored; }
    // Returning false must keep write_record from calling store, while the length of the list is
    // still checked.
    bool keeps_records() const override { return false; }
    int stored = 0;
  };
  const Field exact{"MANY", FieldKind::Float32, Extent::One, 75, 0, many_at};
  const Field over{"MANY", FieldKind::Float32, Extent::One, 80, 0, many_at};
  const Field exact_list[] = {exact};
  const Field over_list[] = {kCount, over};
  KeepsNothing sink;
  write_record(sink, 2, exact_list, *workspace_, 3);
  // Both strings stay empty if nothing is thrown, and the comparison with the literal message then
  // fails, so the try blocks need no explicit failure.
  std::string kept_nothing;
  std::string file;
  try {
    write_record(sink, 1, over_list, *workspace_, 3);
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::RecordTooLong);
    kept_nothing = failure.message();
  }
  try {
    write_record(*file_, 1, over_list, *workspace_, 3);
  } catch (const Failure& failure) {
    file = failure.message();
  }
  EXPECT_EQ(kept_nothing, "record 1 holds 322 bytes; only the first 300 were written");
  EXPECT_EQ(kept_nothing, file);
  EXPECT_EQ(sink.stored, 0);
}

TEST_F(RecordFileTest, GearCountAboveCapacityWritesNothing) {
  try {
    // Seven is one above the capacity of 6. The count must be rejected before anything is stored,
    // leaving the file that SetUp created empty.
    write_record(*file_, 1, kLayout, *workspace_, 7);
    ADD_FAILURE() << "seven gears were accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::GearCount);
  }
  EXPECT_EQ(contents(), "");
}

TEST(RecordFile, RefusedWriteIsAFailure) {
  TempDir dir;
  testing::write_file(dir / "TOV.INT", "");
  // The file must exist beforehand because this open has no O_CREAT. Writing to a read-only
  // descriptor fails whatever the user's privileges, unlike permission bits, which root bypasses.
  const int fd = ::open((dir / "TOV.INT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  RecordFile file(fd);
  auto workspace = std::make_unique<Workspace>();
  try {
    write_record(file, 1, kLayout, *workspace, 3);
    ADD_FAILURE() << "a write on a read-only descriptor succeeded";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::OutputWrite);
  }
}

}  // namespace
}  // namespace tov
