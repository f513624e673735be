/*
 * Reads a record file from disk and turns its values into rows that can be shown or compared.
 * read_record_bytes gets the raw bytes, decode_named the records, and rows_of has field_rows split
 * each written record's fields into Rows; read_record_file runs the whole chain. Refusals leave
 * through fail as a DecodeError that starts with the file's name. Rows keep pointers to the Field
 * descriptions they came from, so these must outlive the decoded file.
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

#include "core/escape.h"

namespace tov::dump {
namespace {

// Being noreturn, it lets decode_named end in its catch without returning a value.
[[noreturn]] void fail(std::string_view file, const std::string& message) {
  throw DecodeError(escaped(file, Escape::TerminalText) + ": " + message);
}

std::vector<Row> field_rows(const Field& field, const Workspace& values, std::int16_t n) {
  const int count = entries(field, n);
  std::vector<Row> rows;
  if (field.kind == FieldKind::Text) {
    const char* text = static_cast<const char*>(field.element(values, 0));
    Row row{std::string(field.name), field.kind, field.extent, {}, {}, {}, {}, field.unit, &field};
    // One character per gear is cut into one text per gear. With a width of 10 and 4 gear entries,
    // characters 0 to 3 become texts and the other 6 go to spare; the min keeps the loop inside
    // the field.
    if (field.shape == TextShape::CharPerGear && field.extent == Extent::One) {
      const int gears = std::min<int>(gear_entries(n), field.text_width);
      row.extent = Extent::PerGear;
      for (int g = 0; g < gears; ++g)
        row.texts.emplace_back(1, text[g]);
      row.spare.assign(text + gears, text + field.text_width);
    } else {
      // Per-gear text lies as count pieces of text_width side by side and is taken as one string.
      const int width = field.text_width * (field.extent == Extent::One ? 1 : count);
      row.texts.emplace_back(text, text + width);
    }
    rows.push_back(std::move(row));
    return rows;
  }
  for (int part = 0; part < field.group; ++part) {
    // The braces follow the member order of Row, so a member added in its middle must be added
    // here and in the text case.
    Row row{field.parts.empty() ? std::string(field.name) : std::string(field.parts[part]),
            field.kind,
            field.extent,
            {},
            {},
            {},
            {},
            field.unit,
            &field,
            part};
    for (int e = 0; e < count; ++e) {
      // Grouped values lie interleaved: in a group of 2, part 1 takes elements 1, 3, 5 and so on.
      const void* element = field.element(values, e * field.group + part);
      if (field.kind == FieldKind::Int16) {
        std::int16_t value;
        // Copying the bytes asks for no particular alignment behind the void pointer.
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

}  // namespace

std::string record_heading(const Record& record) {
  std::string heading =
      "record " + std::to_string(record.number) + " \xC2\xB7 " + std::string(record.spec->title);
  // A record that was written over has another spec than the one fixed for its number. The number
  // is tested first, so fixed_section is not asked beyond 11.
  if (record.number <= 11 && record.spec != &fixed_section(record.number))
    heading += ", written over section " + std::to_string(record.number);
  return heading;
}

DecodedRecordFile decode_named(std::string_view name, std::string_view bytes,
                               RecordsExpected expected) {
  try {
    return decode_record_bytes(bytes, expected);
  } catch (const RecordFileError& error) {
    fail(name, error.what());
  }
}

DecodedFile rows_of(std::string_view name, const DecodedRecordFile& file) {
  DecodedFile out{file, std::string(name), {}};
  for (const DecodedRecord& decoded : file.records) {
    Record record{decoded, {}};
    // A record that was not written is still added, without rows, because DecodedFile::record
    // finds number r at position r - 1.
    if (record.written) {
      for (const Field& field : record.spec->record)
        for (Row& row : field_rows(field, *record.values, file.gears))
          record.rows.push_back(std::move(row));
    }
    out.records.push_back(std::move(record));
  }
  return out;
}

DecodedFile decode_records(std::string_view name, std::string_view bytes) {
  return rows_of(name, decode_named(name, bytes, RecordsExpected::Complete));
}

std::string read_record_bytes(const std::string& path, FileIdentity* identity) {
  // Without blocking: a FIFO or a device must fail the check below, not
  // wait in open for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) fail(path, std::string("cannot open: ") + std::strerror(errno));
  // Closes the descriptor on every way out, including the exceptions thrown by fail.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks the open descriptor and not the path, so type, size and identity belong to the file that
  // is read, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) fail(path, std::string("cannot stat: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail(path, "not a regular file");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    fail(path, std::string("cannot read: ") + std::strerror(errno));
  if (identity != nullptr) *identity = {st.st_dev, st.st_ino};
  const auto size = static_cast<std::uint64_t>(st.st_size);
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(kMaxRecords) * kRecordSize;
  // Checked before the buffer is made, so an oversized file cannot ask for that much memory.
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
    // The file has become shorter since fstat; the resize below cuts the buffer to what was read.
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
