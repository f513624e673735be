// Decoding a record file (TOV.INT) into named values. Every record is
// decoded by the field lists the converter writes it with, so this reader
// knows no byte offset of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../core/workspace.h"
#include "../output/record_layout.h"
#include "../sections/record_decoder.h"
#include "../sections/records.h"
#include "../sections/run_plan.h"

namespace tov::dump {

/// A file that is not a record file as tovconv writes it. The message names
/// the file and, where one is to blame, the record.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One row of a record: a field, or one part of a grouped field, with all
/// its entries.
struct Row {
  std::string name;  ///< the workspace name, or the part name of a group
  FieldKind kind;
  Extent extent;
  std::vector<std::int16_t> ints;  ///< Int16: one per entry
  std::vector<float> reals;        ///< Float32: one per entry
  /// Text: the field's characters as one string; for the gear codes one
  /// string of one character per gear.
  std::vector<std::string> texts;
  /// Gear codes only: the code bytes after gear N, which tovconv leaves 0x00.
  std::string spare;
  Unit unit = Unit::None;  ///< Radians: also shown in degrees
  /// The record's field the row shows, and its part for a grouped field:
  /// entry e is element e x group + part (see name_element).
  const Field* field = nullptr;
  int part = 0;
};

/// A record as the one decoder gives it, with its values as rows.
struct Record : DecodedRecord {
  std::vector<Row> rows;  ///< empty when not written
};

/// A record file as the one decoder gives it, with its records' values as
/// rows.
struct DecodedFile : RecordedGearCount {
  std::string name;
  std::vector<Record> records;
  /// The record of number r (from 1).
  const Record& record(int number) const { return records.at(number - 1); }
};

/// Decodes the bytes of a whole record file. `name` is used in messages.
/// Throws DecodeError where decode_record_bytes raises RecordFileError, its
/// message after the file's name.
DecodedFile decode_records(std::string_view name, std::string_view bytes);

/// The same for what the decoder gave: the records' values as rows.
DecodedFile rows_of(std::string_view name, const DecodedRecordFile& file);

/// decode_record_bytes, its RecordFileError raised as a DecodeError that
/// names the file.
DecodedRecordFile decode_named(std::string_view name, std::string_view bytes,
                               RecordsExpected expected);

/// The device and inode of a file that was read.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// Reads and decodes the file at `path`; a file that cannot be read, is not
/// a regular file (opened without blocking, so a FIFO fails at once), or is
/// larger than any record file, is a DecodeError as well. `identity`, if
/// given, receives the file's device and inode.
DecodedFile read_record_file(const std::string& path, FileIdentity* identity = nullptr);

/// The bytes of the file at `path`, opened without blocking: a regular file
/// of at most the largest record file's size, else a DecodeError.
std::string read_record_bytes(const std::string& path, FileIdentity* identity = nullptr);

/// The heading of a record, "record 6 · gear dimensions"; a record
/// that a later section wrote over says so.
std::string record_heading(const Record& record);

}  // namespace tov::dump
