#include "dump/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/escape.h"

namespace tov::dump {
namespace {

// The one text field that holds a character per gear (0x00 after gear N).
constexpr std::string_view kGearCodes = "S8CODE";

[[noreturn]] void fail(std::string_view file, const std::string& message) {
  throw DecodeError(escaped(file, Escape::TerminalText) + ": " + message);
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

std::vector<Row> rows_of(const Field& field, const Workspace& values, std::int16_t n) {
  const int count = entries(field, n);
  std::vector<Row> rows;
  if (field.kind == FieldKind::Text) {
    const char* text = static_cast<const char*>(field.element(values, 0));
    Row row{std::string(field.name), field.kind, field.extent, {}, {}, {}, {}, false};
    if (field.name == kGearCodes && field.extent == Extent::One) {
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
            field_holds_angle(field.name)};
    for (int e = 0; e < count; ++e) {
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

RecordBytes record_bytes(std::string_view bytes, int number) {
  RecordBytes out{};
  std::memcpy(out.data(), bytes.data() + static_cast<std::size_t>(number - 1) * kRecordSize,
              kRecordSize);
  return out;
}

// The records of a complete file laid out for gear count n.
std::vector<Record> decode_layout(std::string_view name, std::string_view bytes, std::int16_t n) {
  std::vector<Record> records;
  const int count = static_cast<int>(bytes.size() / kRecordSize);
  std::optional<RunPlan> plan;  // known from record 5 on
  for (int number = 1; number <= count; ++number) {
    const std::optional<RecordRole> role = record_role(number, n);
    if (!role) fail(name, "record " + std::to_string(number) + " has no place in the file");
    Record record;
    record.number = number;
    record.spec = role->spec;
    record.pair = role->pair;
    // A pair record is written only where section 5 called for its section.
    if (record.pair > 0) record.written = plan->last_write(number) != nullptr;
    if (record.written) {
      const RecordBytes raw = record_bytes(bytes, number);
      auto decoded = std::make_shared<Workspace>();
      unpack_record(record.spec->record, raw, n, *decoded);
      for (const Field& field : record.spec->record)
        for (Row& row : rows_of(field, *decoded, n))
          record.rows.push_back(std::move(row));
      for (const Row& row : record.rows)
        check_finite(name, record, row);
      record.data_bytes = std::min(list_size(record.spec->record, n), kRecordSize);
      record.fill.assign(raw.begin() + static_cast<std::ptrdiff_t>(record.data_bytes), raw.end());
      record.nonzero_fill = static_cast<std::size_t>(std::count_if(
          record.fill.begin(), record.fill.end(), [](std::byte b) { return b != std::byte{0}; }));
      record.values = std::move(decoded);
    }
    if (number == 5) plan = run_plan(n, record.values->S5C);
    records.push_back(std::move(record));
  }
  return records;
}

bool zero_record(std::string_view bytes, int number) {
  const std::string_view record =
      bytes.substr(static_cast<std::size_t>(number - 1) * kRecordSize, kRecordSize);
  return std::all_of(record.begin(), record.end(), [](char c) { return c == '\0'; });
}

// For N = -9 and -10 sections N+11 to N+13 (no data for such N) write over
// records 2 to 4 or 1 to 3, record 2 among them, so the count is gone from
// the file. Both leave 11 records; a count fits if its three records hold
// only zero bytes. Fills the file's note and returns the count to lay the
// records out for.
std::int16_t unrecorded_gear_count(std::string_view name, std::string_view bytes,
                                   DecodedFile& file) {
  const auto fits = [&](int n) {
    return zero_record(bytes, n + 11) && zero_record(bytes, n + 12) && zero_record(bytes, n + 13);
  };
  for (int n = -9; n >= kMinGears; --n)
    if (fits(n)) file.gears_possible.push_back(n);
  const std::string why =
      "record 2 holds only zero bytes, as sections N+11 to N+13 leave it for N = -9 (records 2 "
      "to 4) and N = -10 (records 1 to 3)";
  if (file.gears_possible.empty()) {
    fail(name, "record 2: the gear count NGEAR is 0, but the file holds 11 records, not 13; " +
                   why + ", and neither fits: records 2 to 4 and 1 to 3 are not all zero bytes");
  }
  file.gears_recorded = false;
  if (file.gears_possible.size() > 1) {
    file.gears_note = why +
                      "; both fit, as records 1 to 4 hold only zero bytes, so the count cannot be "
                      "told: listed as for N = -9";
  } else if (file.gears_possible[0] == -9) {
    file.gears_note = why + "; only N = -9 fits, as record 1 holds data";
  } else {
    file.gears_note = why + "; only N = -10 fits, as record 4 holds data";
  }
  return static_cast<std::int16_t>(file.gears_possible[0]);
}
}  // namespace

std::string record_heading(const Record& record) {
  std::string heading =
      "record " + std::to_string(record.number) + " \xC2\xB7 " + std::string(record.spec->title);
  if (record.number <= 11 && record.spec != &fixed_section(record.number))
    heading += ", written over section " + std::to_string(record.number);
  return heading;
}

DecodedFile decode_records(std::string_view name, std::string_view bytes) {
  DecodedFile file;
  file.name = name;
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
  unpack_record(fixed_section(2).record.first(1), second, 0, *values);
  const std::int16_t n = values->NGEAR;
  if (n == 0 && count == static_cast<std::size_t>(records_for(kMinGears))) {
    file.gears = unrecorded_gear_count(name, bytes, file);
  } else {
    if (n < kMinRecordedGears || n > kMaxGears) {
      fail(name, "record 2: the gear count NGEAR is " + std::to_string(n) + ", outside " +
                     std::to_string(kMinRecordedGears) + " to " + std::to_string(kMaxGears) +
                     ", the counts a complete run leaves there");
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
  }
  file.records = decode_layout(name, bytes, file.gears);
  return file;
}

std::string read_record_bytes(const std::string& path, FileIdentity* identity) {
  // Without blocking: a FIFO or a device must fail the check below, not
  // wait in open for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) fail(path, std::string("cannot open: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(path, std::string("cannot stat: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail(path, "not a regular file");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    fail(path, std::string("cannot read: ") + std::strerror(errno));
  if (identity != nullptr) *identity = {st.st_dev, st.st_ino};
  const auto size = static_cast<std::uint64_t>(st.st_size);
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(kMaxRecords) * kRecordSize;
  if (size > kLargest) {
    fail(path, "size of " + std::to_string(size) + " bytes is more than the " +
                   std::to_string(kMaxRecords) + " records of any record file (record " +
                   std::to_string(kMaxRecords + 1) + " is too many)");
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(path, std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

DecodedFile read_record_file(const std::string& path, FileIdentity* identity) {
  return decode_records(path, read_record_bytes(path, identity));
}

}  // namespace tov::dump
