// The check's record of where every value came from and where it goes: the
// section, name and indices of each target, its record and byte offset in
// TOV.INT, and its place in TOV.SQN.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "../input/input_observer.h"
#include "check.h"
#include "check_context.h"

namespace tov {

class Provenance {
 public:
  Provenance(const CheckContext& context, CheckResult& result);

  /// Element `element` of `field` in the current section, not yet placed.
  ValueProvenance describe(const Field& field, int element) const;
  /// Target `target` of the current read ("value 12" past its fields).
  ValueProvenance describe_target(std::size_t target) const;

  /// Stores the value of target `target` of the current read, as
  /// describe_target() has it, and returns it for the rest of its record
  /// (the reference holds until the next value is stored).
  ValueProvenance& add_target(std::size_t target);
  /// Stores element `element` of `field`, as describe() has it.
  ValueProvenance& add(const Field& field, int element);
  bool gear_count_read() const { return gear_count_read_; }
  std::size_t size() const { return result_.values.size(); }
  /// Every value so far, in reading order.
  const std::vector<ValueProvenance>& all() const { return result_.values; }

  /// The last value read of that name and indices, or nullptr.
  const ValueProvenance* find(int section, std::string_view name,
                              const std::vector<int>& index) const;
  /// The place of `value` in the input (no place for a null).
  InputSpan span_of(const ValueProvenance& value) const;

  void remember_line(std::uint64_t line, std::uint64_t offset) {
    if (!line_offsets_.empty() && line_offsets_.back().first == line) {
      line_offsets_.back().second = offset;  // a line of many values
    } else if (line_offsets_.empty() || line_offsets_.back().first < line) {
      line_offsets_.emplace_back(line, offset);  // lines come in order but for a few
    } else {
      remember_earlier_line(line, offset);
    }
  }
  /// The file offset of a line that a value or marker came from (0 if unknown).
  std::uint64_t line_offset_of(std::uint64_t line) const;

  /// The current section ended without a failure and wrote its record: the
  /// values of an earlier section with the same record are no longer in the file.
  void section_written();
  /// The current section failed and writes no record: its values go nowhere.
  void section_failed();

 private:
  const CheckContext& context_;
  CheckResult& result_;
  bool gear_count_read_ = false;
  // The first value given each record number (the values before it need no
  // look when a section of that number is written again); from 0 for larger
  // numbers.
  std::array<std::size_t, 64> first_of_record_;
  // Line and offset of the lines that values came from, by line.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> line_offsets_;
  void remember_earlier_line(std::uint64_t line, std::uint64_t offset);

  // One field describes many values in a row: where it stands in its read
  // and in its record is found once for them.
  struct FieldOfRead {
    const SectionRead* read = nullptr;
    std::int16_t gears = 0;
    const Field* field = nullptr;
    std::size_t first = 0;  // its first target in the read
    std::size_t count = 0;
  };
  struct FieldInRecord {
    const Field* field = nullptr;
    const SectionSpec* spec = nullptr;
    std::int16_t number = 0;
    std::int16_t gears = 0;
    std::optional<std::uint64_t> start;  // the file offset of its first element, if recorded
    std::size_t index = 0;               // its place in the record
  };
  mutable FieldOfRead field_of_read_;
  mutable FieldInRecord field_in_record_;
  const std::optional<std::uint64_t>& record_start(const Field& field) const;
  // Fill in a new value in place: a value stored is described where it stands.
  void describe(const Field& field, int element, ValueProvenance& value) const;
  void describe_target(std::size_t target, ValueProvenance& value) const;
  void added(const ValueProvenance& value);
};

}  // namespace tov
