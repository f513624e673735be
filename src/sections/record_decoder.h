// The one decoder of record files (TOV.INT): it walks the run plan over the
// bytes, unpacks every record by the layout it was written with, and says
// what the file holds beyond the records: bytes that are not zero where a
// run leaves zero, whether record 2 still holds the gear count, and where a
// file that a failed run left ends. Every reader of record files (tovdump's
// views, --partial, --sqn, the web module) stands on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../core/workspace.h"
#include "records.h"

namespace tov {

/// The gear counts a record file can be written for.
inline constexpr int kMaxGears = kCapacity;
/// The lowest gear count a run completes for: below it section N+11 has a
/// record number of 0 or less.
inline constexpr int kMinGears = -10;
/// The lowest gear count a complete run leaves in record 2: from N = -9 on,
/// sections N+11 to N+13 write over record 2 itself.
inline constexpr int kMinRecordedGears = -8;
/// The number of the final record (section N+13) for gear count n.
constexpr int final_record(int n) {
  return final_section_number(n);
}
/// Records of a complete file for gear count n: up to the final record, but
/// at least the 11 of sections 1 to 11 (for N of -2 or less the final
/// record is one of those).
constexpr int records_for(int n) {
  return final_record(n) > 11 ? final_record(n) : 11;
}
inline constexpr int kMaxRecords = records_for(kMaxGears);

/// Bytes that no run of tovconv leaves; the message says why, and names the
/// record where one is to blame (not the file).
class RecordFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DecodedRecord {
  int number = 0;
  const SectionSpec* spec = nullptr;
  int pair = 0;                  ///< the pair of a pair record, else 0
  bool written = true;           ///< false for a pair record its S5C left out
  std::size_t data_bytes = 0;    ///< bytes the fields take (0 when not written)
  std::size_t nonzero_fill = 0;  ///< bytes after them that are not zero
  std::vector<std::byte> fill;   ///< the bytes after the fields
  /// The record's values in a workspace of their own (zero elsewhere);
  /// null when not written.
  std::shared_ptr<const Workspace> values;
};

/// Whether the bytes must be every record of their gear count, or may be
/// what a failed run left: the whole records written before the failure.
enum class RecordsExpected : std::uint8_t { Complete, Partial };

/// The gear count a record file is laid out for, and how it is known.
struct RecordedGearCount {
  /// N: from record 2, or, where a run wrote over record 2, from what the
  /// records fit. Records are laid out for it (for a partial file of fewer
  /// than 0 gears, for 0 gears: every list is empty either way).
  std::int16_t gears = 0;
  /// False when record 2 no longer holds the gear count (N = -9 or -10).
  bool gears_recorded = true;
  /// Where the count is not recorded: every count whose records fit the
  /// file, `gears` first.
  std::vector<int> gears_possible;
  /// Where the count is not recorded: what record 2 holds and why.
  std::string gears_note;
};

struct DecodedRecordFile : RecordedGearCount {
  /// The whole records, from record 1.
  std::vector<DecodedRecord> records;
  /// What a run's workspace holds after writing these records, in order.
  std::shared_ptr<const Workspace> values;

  // Where the file ends (a partial file).
  std::size_t file_bytes = 0;
  std::size_t cut_bytes = 0;  ///< bytes of a record cut short after the whole ones
  bool complete = true;       ///< all records of the gear count are there
  /// The record a run would have written next, if any.
  std::optional<int> next_record;
  /// Where there is none: the section without a record number (0 or
  /// less) at which a run stops.
  std::optional<int> stops_at;

  const DecodedRecord& record(int number) const { return records.at(number - 1); }
};

/// Decodes `bytes`. Raises RecordFileError for a size that is not whole
/// records (Complete), a missing record 2, a gear count no run leaves,
/// records that are not those of the gear count (Complete: exactly them;
/// Partial: at most them), and NaN or infinite values.
DecodedRecordFile decode_record_bytes(std::string_view bytes, RecordsExpected expected);

}  // namespace tov
