#include "sections/record_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "output/record_layout.h"
#include "sections/run_plan.h"

namespace tov {
namespace {

[[noreturn]] void fail(const std::string& message) {
  throw RecordFileError(message);
}

std::string records_text(std::size_t count, std::string_view what = "record") {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

std::string entry_name(Extent extent, int index) {
  if (extent == Extent::PerGear) return "gear " + std::to_string(index + 1);
  if (extent == Extent::PerPair)
    return "pair " + std::to_string(index + 1) + "-" + std::to_string(index + 2);
  return {};
}

// No run writes a NaN or an infinity: the reader refuses them and the
// computation fails on them.
void check_finite(int number, std::span<const Field> layout, const Workspace& values,
                  std::int16_t n) {
  for (const Field& field : layout) {
    if (field.kind != FieldKind::Float32) continue;
    for (int part = 0; part < field.group; ++part) {
      for (int e = 0; e < entries(field, n); ++e) {
        float value;
        std::memcpy(&value, field.element(values, e * field.group + part), sizeof value);
        if (std::isfinite(value)) continue;
        std::string where =
            field.parts.empty() ? std::string(field.name) : std::string(field.parts[part]);
        const std::string entry = entry_name(field.extent, e);
        if (!entry.empty()) where += ", " + entry;
        fail("record " + std::to_string(number) + ": " + where + " holds " +
             (std::isnan(value) ? "a NaN" : "an infinity") + " bit pattern");
      }
    }
  }
}

RecordBytes record_bytes(std::string_view bytes, int number) {
  RecordBytes out{};
  std::memcpy(out.data(), bytes.data() + static_cast<std::size_t>(number - 1) * kRecordSize,
              kRecordSize);
  return out;
}

bool zero_record(std::string_view bytes, int number) {
  const std::string_view record =
      bytes.substr(static_cast<std::size_t>(number - 1) * kRecordSize, kRecordSize);
  return std::all_of(record.begin(), record.end(), [](char c) { return c == '\0'; });
}

// The whole records of `bytes`, laid out for gear count n, walked in the
// order of the plan: a pair record is written only where record 5's S5C
// called for its section.
void decode_layout(std::string_view bytes, std::int16_t n, DecodedRecordFile& file) {
  const int count = static_cast<int>(bytes.size() / kRecordSize);
  auto run = std::make_shared<Workspace>();
  std::optional<RunPlan> plan;  // known from record 5 on
  for (int number = 1; number <= count; ++number) {
    const std::optional<RecordRole> role = record_role(number, n);
    if (!role) fail("record " + std::to_string(number) + " has no place in the file");
    DecodedRecord record;
    record.number = number;
    record.spec = role->spec;
    record.pair = role->pair;
    if (record.pair > 0) record.written = plan->last_write(number) != nullptr;
    const RecordBytes raw = record_bytes(bytes, number);
    if (record.written) {
      auto decoded = std::make_shared<Workspace>();
      unpack_record(record.spec->record, raw, n, *decoded);
      check_finite(number, record.spec->record, *decoded, n);
      unpack_record(record.spec->record, raw, n, *run);
      record.data_bytes = std::min(list_size(record.spec->record, n), kRecordSize);
      record.values = std::move(decoded);
    }
    record.fill.assign(raw.begin() + static_cast<std::ptrdiff_t>(record.data_bytes), raw.end());
    record.nonzero_fill = static_cast<std::size_t>(std::count_if(
        record.fill.begin(), record.fill.end(), [](std::byte b) { return b != std::byte{0}; }));
    if (number == 5) plan = run_plan(n, record.values->S5C);
    file.records.push_back(std::move(record));
  }
  file.values = std::move(run);
}

// For N = -9 and -10 sections N+11 to N+13 (no data for such N) write over
// records 2 to 4 or 1 to 3, record 2 among them, so the count is gone from
// the file. Both leave 11 records; a count fits if its three records hold
// only zero bytes. Fills the file's note and returns the count to lay the
// records out for.
std::int16_t unrecorded_gear_count(std::string_view bytes, DecodedRecordFile& file) {
  const auto fits = [&](int n) {
    return zero_record(bytes, n11_section_number(n)) && zero_record(bytes, n12_section_number(n)) &&
           zero_record(bytes, final_section_number(n));
  };
  for (int n = -9; n >= kMinGears; --n)
    if (fits(n)) file.gears_possible.push_back(n);
  const std::string why =
      "record 2 holds only zero bytes, as sections N+11 to N+13 leave it for N = -9 (records 2 "
      "to 4) and N = -10 (records 1 to 3)";
  if (file.gears_possible.empty()) {
    fail("record 2: the gear count NGEAR is 0, but the file holds 11 records, not 13; " + why +
         ", and neither fits: records 2 to 4 and 1 to 3 are not all zero bytes");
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

std::int16_t recorded_gear_count(std::string_view bytes) {
  // N stands first in record 2; the rest of that record depends on it.
  auto values = std::make_unique<Workspace>();
  unpack_record(fixed_section(2).record.first(1), record_bytes(bytes, 2), 0, *values);
  return values->NGEAR;
}

DecodedRecordFile decode_complete(std::string_view bytes) {
  DecodedRecordFile file;
  file.file_bytes = bytes.size();
  if (bytes.size() % kRecordSize != 0) {
    fail("size of " + std::to_string(bytes.size()) +
         " bytes is not a whole number of 300-byte records (record " +
         std::to_string(bytes.size() / kRecordSize + 1) + " is cut short)");
  }
  const std::size_t count = bytes.size() / kRecordSize;
  if (count < 2)
    fail("record 2 (the gear count) is missing: the file holds " + records_text(count));
  const std::int16_t n = recorded_gear_count(bytes);
  if (n == 0 && count == static_cast<std::size_t>(records_for(kMinGears))) {
    file.gears = unrecorded_gear_count(bytes, file);
  } else {
    if (n < kMinRecordedGears || n > kMaxGears) {
      fail("record 2: the gear count NGEAR is " + std::to_string(n) + ", outside " +
           std::to_string(kMinRecordedGears) + " to " + std::to_string(kMaxGears) +
           ", the counts a complete run leaves there");
    }
    file.gears = n;
    const std::size_t expected = static_cast<std::size_t>(records_for(n));
    if (count < expected) {
      fail("record " + std::to_string(count + 1) + " is missing: the file holds " +
           records_text(count) + ", a file for " + std::to_string(n) + " gears holds " +
           std::to_string(expected));
    }
    if (count > expected) {
      fail("record " + std::to_string(expected + 1) + " is one too many: a file for " +
           std::to_string(n) + " gears holds " + std::to_string(expected) + " records, this one " +
           std::to_string(count));
    }
  }
  decode_layout(bytes, file.gears, file);
  return file;
}

// The whole records a failed run left, laid out as in a complete file.
DecodedRecordFile decode_partial(std::string_view bytes) {
  DecodedRecordFile file;
  file.file_bytes = bytes.size();
  file.cut_bytes = bytes.size() % kRecordSize;
  const std::size_t whole = bytes.size() / kRecordSize;
  const std::int16_t n = whole >= 2 ? recorded_gear_count(bytes) : 0;
  if (n > kMaxGears) {
    fail("record 2: the gear count NGEAR is " + std::to_string(n) +
         ", above 6: a run stops before it writes record 2");
  }
  // Below 0 gears every list is empty, as for 0 gears; the layouts of the
  // first eleven records are those of 0 gears.
  const std::int16_t layout = std::max<std::int16_t>(n, 0);
  const auto full = static_cast<std::size_t>(records_for(layout));
  if (whole > full) {
    fail(records_text(whole, "whole record") + ", more than the " + std::to_string(full) +
         " of a file for " + std::to_string(layout) + " gears");
  }
  decode_layout(bytes.substr(0, whole * kRecordSize), layout, file);
  file.gears = n;
  file.complete = whole == full && n >= 0;

  // Without record 5 no S5C has called for a pair section yet.
  const PairList s5c = whole >= 5 ? file.record(5).values->S5C : PairList{};
  for (const PlanStep& step : run_plan(n, s5c).steps) {
    if (!step.writes_record()) {
      file.stops_at = step.number;
      break;
    }
    if (step.number <= static_cast<int>(whole)) continue;  // written, or written again
    file.next_record = step.number;
    break;
  }
  if (whole < 2) file.next_record = static_cast<int>(whole) + 1;
  if (file.complete) file.next_record.reset();
  return file;
}

}  // namespace

DecodedRecordFile decode_record_bytes(std::string_view bytes, RecordsExpected expected) {
  return expected == RecordsExpected::Complete ? decode_complete(bytes) : decode_partial(bytes);
}

}  // namespace tov
