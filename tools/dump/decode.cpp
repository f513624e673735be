/*
 * Decodes the bytes of a record file into a DecodedFile, or throws a DecodeError through fail, so
 * a caller never gets a partial result. read_record_file loads a file and passes its bytes to
 * decode_records, which takes the gear count from record 2 and requires exactly the number of
 * records which that count calls for. It then walks the records in ascending order, unpacking each
 * written one into its own Workspace and turning its fields into rows. Record 5 must come before
 * the pair records, because its values tell which of them were written.
 */
#include "dump/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tov::dump {
namespace {

// Values in radians, shown in degrees as well.
constexpr std::array<std::string_view, 2> kAngles{"PRESSANG", "S7B"};
// The one text field that holds a character per gear (0x00 after gear N).
constexpr std::string_view kGearCodes = "S8CODE";

[[noreturn]] void fail(std::string_view file, const std::string& message) {
  throw DecodeError(std::string(file) + ": " + message);
}

std::string records_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

std::string entry_name(Extent extent, int index) {
  if (extent == Extent::PerGear) return "gear " + std::to_string(index + 1);
  if (extent == Extent::PerPair)
    return "pair " + std::to_string(index + 1) + "-" + std::to_string(index + 2);
  return {};
}

void check_finite(std::string_view file, const Record& record, const Row& row) {
  for (std::size_t i = 0; i < row.reals.size(); ++i) {
    const float value = row.reals[i];
    if (std::isfinite(value)) continue;
    std::string where = row.name;
    const std::string entry = entry_name(row.extent, static_cast<int>(i));
    if (!entry.empty()) where += ", " + entry;
    fail(file, "record " + std::to_string(record.number) + ": " + where + " holds " +
                   (std::isnan(value) ? "a NaN" : "an infinity") + " bit pattern");
  }
}

// Makes one row per part of a numeric field, or a single row for a text field. n must already be
// range-checked, as it sets how many entries are read from the workspace.
std::vector<Row> rows_of(const Field& field, const Workspace& values, std::int16_t n) {
  const int count = entries(field, n);
  std::vector<Row> rows;
  if (field.kind == FieldKind::Text) {
    const char* text = static_cast<const char*>(field.element(values, 0));
    Row row{std::string(field.name), field.kind, field.extent, {}, {}, {}, {}, false};
    if (field.name == kGearCodes && field.extent == Extent::One) {
      // With gear_entries at 4 and a width of 6, the first 4 characters become one text each and
      // the other 2 bytes go to spare. The min keeps the reads inside the field.
      const int gears = std::min<int>(gear_entries(n), field.text_width);
      row.extent = Extent::PerGear;
      for (int g = 0; g < gears; ++g)
        row.texts.emplace_back(1, text[g]);
      row.spare.assign(text + gears, text + field.text_width);
    } else {
      const int width = field.text_width * (field.extent == Extent::One ? 1 : count);
      row.texts.emplace_back(text, text + width);
    }
    rows.push_back(std::move(row));
    return rows;
  }
  for (int part = 0; part < field.group; ++part) {
    Row row{field.parts.empty() ? std::string(field.name) : std::string(field.parts[part]),
            field.kind,
            field.extent,
            {},
            {},
            {},
            {},
            std::find(kAngles.begin(), kAngles.end(), field.name) != kAngles.end()};
    for (int e = 0; e < count; ++e) {
      // Parts are interleaved entry by entry: with a group of 2, part 1 takes elements 1, 3, 5 and
      // so on.
      const void* element = field.element(values, e * field.group + part);
      if (field.kind == FieldKind::Int16) {
        std::int16_t value;
        std::memcpy(&value, element, sizeof value);
        row.ints.push_back(value);
      } else {
        float value;
        std::memcpy(&value, element, sizeof value);
        row.reals.push_back(value);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// number counts from 1, so with 300-byte records record 2 starts at byte 300. There is no bounds
// check: the caller must know that the record is present and whole.
RecordBytes record_bytes(std::string_view bytes, int number) {
  RecordBytes out{};
  std::memcpy(out.data(), bytes.data() + static_cast<std::size_t>(number - 1) * kRecordSize,
              kRecordSize);
  return out;
}

}  // namespace

std::string record_heading(const Record& record) {
  return "record " + std::to_string(record.number) + " \xC2\xB7 " + std::string(record.spec->title);
}

DecodedFile decode_records(std::string_view name, std::string_view bytes) {
  DecodedFile file;
  file.name = name;
  // A file of 650 bytes leaves a remainder of 50, and 650 / 300 + 1 names record 3 as the one cut
  // short. An empty file passes this test and is refused by the next one.
  if (bytes.size() % kRecordSize != 0) {
    fail(name, "size of " + std::to_string(bytes.size()) +
                   " bytes is not a whole number of 300-byte records (record " +
                   std::to_string(bytes.size() / kRecordSize + 1) + " is cut short)");
  }
  const std::size_t count = bytes.size() / kRecordSize;
  if (count < 2) {
    fail(name, "record 2 (the gear count) is missing: the file holds " + records_text(count));
  }

  // N stands first in record 2; the rest of that record depends on it.
  auto values = std::make_unique<Workspace>();
  const RecordBytes second = record_bytes(bytes, 2);
  // Only the first field is unpacked, with 0 standing in for the gear count, which is not known
  // yet.
  unpack_record(fixed_section(2).record.first(1), second, 0, *values);
  const std::int16_t n = values->NGEAR;
  // This check has to precede the other uses of n, which sets the expected record count and the
  // sizes of the fields below.
  if (n < 0 || n > kMaxGears) {
    fail(name, "record 2: the gear count NGEAR is " + std::to_string(n) + ", outside 0 to " +
                   std::to_string(kMaxGears));
  }
  file.gears = n;
  const std::size_t expected = static_cast<std::size_t>(records_for(n));
  if (count < expected) {
    fail(name, "record " + std::to_string(count + 1) + " is missing: the file holds " +
                   records_text(count) + ", a file for " + std::to_string(n) + " gears holds " +
                   std::to_string(expected));
  }
  if (count > expected) {
    fail(name, "record " + std::to_string(expected + 1) + " is one too many: a file for " +
                   std::to_string(n) + " gears holds " + std::to_string(expected) +
                   " records, this one " + std::to_string(count));
  }

  std::shared_ptr<const Workspace> fifth;
  for (int number = 1; number <= static_cast<int>(count); ++number) {
    const std::optional<RecordRole> role = record_role(number, n);
    if (!role) fail(name, "record " + std::to_string(number) + " has no place in the file");
    Record record;
    record.number = number;
    record.spec = role->spec;
    record.pair = role->pair;
    if (record.pair > 0) {
      // Written only where section 5 called for the pair section.
      record.written = fifth->S5C[record.pair - 1] > 2.0f;
    }
    // A pair record that was not written still takes its place in file.records, without rows
    // decoded from its bytes, so record k stays at index k - 1.
    if (record.written) {
      const RecordBytes raw = record_bytes(bytes, number);
      auto decoded = std::make_shared<Workspace>();
      unpack_record(record.spec->record, raw, n, *decoded);
      for (const Field& field : record.spec->record)
        for (Row& row : rows_of(field, *decoded, n))
          record.rows.push_back(std::move(row));
      for (const Row& row : record.rows)
        check_finite(name, record, row);
      // A field list longer than a record is capped at kRecordSize; the fill is then empty and its
      // start cannot pass raw.end().
      record.data_bytes = std::min(list_size(record.spec->record, n), kRecordSize);
      record.fill.assign(raw.begin() + static_cast<std::ptrdiff_t>(record.data_bytes), raw.end());
      record.nonzero_fill = static_cast<std::size_t>(std::count_if(
          record.fill.begin(), record.fill.end(), [](std::byte b) { return b != std::byte{0}; }));
      record.values = std::move(decoded);
    }
    // Has to come before the move below, which takes the values out of record. The shared pointer
    // keeps them at hand for the pair records that follow.
    if (number == 5) fifth = record.values;
    file.records.push_back(std::move(record));
  }
  return file;
}

DecodedFile read_record_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path, std::string("cannot open: ") + std::strerror(errno));
  // Closes the descriptor on each way out of the function, including the throws from fail.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor and not the path, so the checks apply to the very file that is
  // read.
  if (::fstat(fd, &st) != 0) fail(path, std::string("cannot stat: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail(path, "not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(kMaxRecords) * kRecordSize;
  if (size > kLargest) {
    fail(path, "size of " + std::to_string(size) + " bytes is more than the " +
                   std::to_string(kMaxRecords) + " records of any record file (record " +
                   std::to_string(kMaxRecords + 1) + " is too many)");
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  // A read may return fewer bytes than asked for, so it is repeated from done, and an interrupted
  // call is retried. If the file shrank after fstat, read returns 0 early and decode_records
  // judges the shortened length.
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(path, std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return decode_records(path, bytes);
}

}  // namespace tov::dump
