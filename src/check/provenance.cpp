/*
 * Turns the position of a target in the current read into a field and element, and these into a
 * name, a label and a byte offset. A new value is appended to the result first, described where it
 * stands, and then entered by added() into the index by record. Two one-entry caches serve runs of
 * values from one field. Offsets are given while a section is being read; section_written() and
 * section_failed() take back those that do not hold once its end is known.
 */
#include "check/provenance.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>

#include "core/failure.h"
#include "output/record_file.h"

namespace tov {

namespace {

// Appends the decimal digits of `number`, without a temporary string.
void append_number(std::string& text, int number) {
  // The longest int, -2147483648, has 11 characters, so to_chars cannot run out of room and its
  // error code needs no look.
  char digits[12];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  text.append(digits, end);
}

}  // namespace

std::string value_name(std::string_view name, std::span<const int> index) {
  std::string text;
  text.reserve(name.size() + 2 + 4 * index.size());
  text.append(name);
  if (index.empty()) return text;
  text += '(';
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (i) text += ',';
    append_number(text, index[i]);
  }
  text += ')';
  return text;
}

std::string ValueProvenance::label() const {
  using Form = LabelForm;
  if (label_form == Form::Indexed) return value_name(name, index);
  if (label_form == Form::Name || index.empty()) return name;
  const std::string_view of = label_form == Form::OfGear ? " of gear " : " of pair ";
  std::string text;
  text.reserve(name.size() + of.size() + 3);
  text.append(name).append(of);
  append_number(text, index[0]);
  return text;
}

Provenance::Provenance(const CheckContext& context, CheckResult& result)
    : context_(context), result_(result) {
  result_.values.reserve(512);  // a model of six gears has fewer values than that
  // SIZE_MAX stands for no value yet: std::min in added() replaces it with a real position, and
  // the loop in section_written() ends at once when it starts there.
  first_of_record_.fill(SIZE_MAX);
}

ValueProvenance Provenance::describe(const Field& field, int element) const {
  ValueProvenance value;
  describe(field, element, value);
  return value;
}

ValueProvenance Provenance::describe_target(std::size_t target) const {
  ValueProvenance value;
  describe_target(target, value);
  return value;
}

void Provenance::describe(const Field& field, int element, ValueProvenance& value) const {
  const std::int16_t number = context_.number;
  value.section = number;
  value.size = element_size(field);
  value.type = field.kind == FieldKind::Int16  ? ValueType::Int
               : field.kind == FieldKind::Text ? ValueType::Text
                                               : ValueType::Real;
  // Sections 12 and on are the pair sections, of pairs 1 and on.
  name_element(field, element, number - 11, value.name, value.index);
  using Form = ValueProvenance::LabelForm;
  // A field with parts needs its indices in the label; one without parts is told apart by its gear
  // or pair number, and a single value by its name alone.
  value.label_form = !field.parts.empty()              ? Form::Indexed
                     : field.extent == Extent::PerGear ? Form::OfGear
                     : field.extent != Extent::One     ? Form::OfPair
                                                       : Form::Name;
  if (context_.spec == nullptr || number < 1) return;
  if (const std::optional<std::uint64_t>& start = record_start(field)) {
    value.record = number;
    // Element 2 of a field that starts at byte 100 and has elements of 4 bytes lies at byte 108.
    value.offset = *start + static_cast<std::uint64_t>(element) * element_size(field);
  }
}

// Where the current section's record holds the field: nowhere when the
// record has no field of its name, or when the gear count leaves no room.
const std::optional<std::uint64_t>& Provenance::record_start(const Field& field) const {
  // The entry kept answers only for the same field, spec, section and gear count, since the sizes
  // of fields depend on the gear count. A field without a place is kept too, with an empty start,
  // so its other elements do not repeat the search.
  FieldInRecord& kept = field_in_record_;
  const std::int16_t number = context_.number;
  const std::int16_t gears = context_.w.NGEAR;
  if (kept.field == &field && kept.spec == context_.spec && kept.number == number &&
      kept.gears == gears)
    return kept.start;
  // Fields come in the record's order: the offset of one after the field
  // kept is that one's plus the fields between.
  const bool after_kept = kept.spec == context_.spec && kept.number == number &&
                          kept.gears == gears && kept.start.has_value();
  const FieldInRecord before = kept;
  kept = {&field, context_.spec, number, gears, std::nullopt, 0};
  const std::span<const Field> record = context_.spec->record;
  // Most reads read the record's own fields; the rest are found by name (a
  // record has each name once).
  const std::less<const Field*> before_in_memory;
  // std::less orders pointers into different arrays too, where a plain < promises nothing, and the
  // field may belong to a list outside the record.
  const bool own = !before_in_memory(&field, record.data()) &&
                   before_in_memory(&field, record.data() + record.size());
  for (std::size_t i = own ? static_cast<std::size_t>(&field - record.data()) : 0;
       i < record.size(); ++i) {
    if (!own && record[i].name != field.name) continue;
    kept.index = i;
    try {
      // From field 2 with a known start to field 5, the sizes of fields 2, 3 and 4 are added. For
      // a field before the one kept, the offset is worked out anew from the start of the record,
      // (number - 1) * kRecordSize.
      if (after_kept && before.index <= i) {
        kept.start =
            *before.start + list_size(record.subspan(before.index, i - before.index), gears);
      } else {
        kept.start =
            static_cast<std::uint64_t>(number - 1) * kRecordSize + field_offset(record, i, gears);
      }
    } catch (const Failure&) {
      kept.start.reset();
    }
    break;
  }
  return kept.start;
}

void Provenance::describe_target(std::size_t target, ValueProvenance& value) const {
  FieldOfRead& kept = field_of_read_;
  // If the field kept starts at target 6 and has 6 elements, targets 6 to 11 are answered here,
  // target 8 as element 2. The comparison with first must precede the subtraction, which is
  // unsigned.
  if (context_.read != nullptr && kept.read == context_.read && kept.gears == context_.w.NGEAR &&
      target >= kept.first && target - kept.first < kept.count)
    return describe(*kept.field, static_cast<int>(target - kept.first), value);
  if (context_.read != nullptr) {
    const std::span<const Field> fields = context_.read->fields;
    // Targets come in order: the field after the one kept is looked at first.
    std::size_t next = 0;
    std::size_t first = 0;
    if (kept.read == context_.read && kept.gears == context_.w.NGEAR &&
        target >= kept.first + kept.count) {
      // The pointer difference is valid because the field kept lies in this same read's list. For
      // a target before that field the walk starts at the first field again.
      next = static_cast<std::size_t>(kept.field - fields.data()) + 1;
      first = kept.first + kept.count;
    }
    for (; next < fields.size(); ++next) {
      const Field& field = fields[next];
      std::size_t count = 0;
      try {
        count = static_cast<std::size_t>(elements(field, context_.w.NGEAR));
      } catch (const Failure&) {
        // When a count cannot be worked out, the starts of the later fields are unknown too, so
        // the target gets the numbered name below.
        break;
      }
      // The walk passes a field only when the target lies beyond it, so first is at most target
      // and the difference cannot wrap.
      if (target - first < count) {
        kept = {context_.read, context_.w.NGEAR, &field, first, count};
        return describe(field, static_cast<int>(target - first), value);
      }
      first += count;
    }
  }
  value.section = context_.number;
  value.name = "value " + std::to_string(target + 1);
}

ValueProvenance& Provenance::add_target(std::size_t target) {
  ValueProvenance& value = result_.values.emplace_back();
  describe_target(target, value);
  added(value);
  return value;
}

ValueProvenance& Provenance::add(const Field& field, int element) {
  ValueProvenance& value = result_.values.emplace_back();
  describe(field, element, value);
  added(value);
  return value;
}

void Provenance::added(const ValueProvenance& value) {
  if (value.record && *value.record < static_cast<int>(first_of_record_.size())) {
    std::size_t& first = first_of_record_[static_cast<std::size_t>(*value.record)];
    // The value must already be in the list here, as its position is taken to be the last one.
    first = std::min(first, result_.values.size() - 1);
  }
  if (value.section == 2 && value.name == "NGEAR") {
    gear_count_read_ = true;
    result_.gears = context_.w.NGEAR;
  }
}

const ValueProvenance* Provenance::find(int section, std::string_view name,
                                        const std::vector<int>& index) const {
  for (auto it = result_.values.rbegin(); it != result_.values.rend(); ++it)
    if (it->section == section && it->name == name && it->index == index) return &*it;
  return nullptr;
}

InputSpan Provenance::span_of(const ValueProvenance& value) const {
  if (value.where.line == 0) return {};
  return {value.where.line, line_offset_of(value.where.line), value.where.column,
          value.where.end_column};
}

namespace {

bool line_before(const std::pair<std::uint64_t, std::uint64_t>& kept, std::uint64_t line) {
  return kept.first < line;
}

}  // namespace

void Provenance::remember_earlier_line(std::uint64_t line, std::uint64_t offset) {
  const auto it = std::lower_bound(line_offsets_.begin(), line_offsets_.end(), line, line_before);
  if (it != line_offsets_.end() && it->first == line)
    it->second = offset;
  else
    line_offsets_.insert(it, {line, offset});
}

std::uint64_t Provenance::line_offset_of(std::uint64_t line) const {
  const auto it = std::lower_bound(line_offsets_.begin(), line_offsets_.end(), line, line_before);
  if (it != line_offsets_.end() && it->first == line) return it->second;
  if (context_.bracket && context_.bracket->line == line) return context_.bracket->offset;
  return 0;
}

void Provenance::section_written() {
  const std::int16_t number = context_.number;
  const std::size_t first = number >= 0 && number < static_cast<int>(first_of_record_.size())
                                ? first_of_record_[static_cast<std::size_t>(number)]
                                : 0;
  // The loop stops at section_values, where the current section's own values begin. If section 5
  // put values at positions 40 to 49 and comes again with values from position 80, the first ten
  // lose their record and offset and the new ones keep theirs.
  for (std::size_t i = first; i < context_.section_values; ++i) {
    ValueProvenance& v = result_.values[i];
    if (v.record == number) {
      v.record.reset();
      v.offset.reset();
    }
  }
}

void Provenance::section_failed() {
  if (context_.number < 1) return;
  // Values of an earlier section with the same number keep their places, because a failed section
  // does not replace their record.
  for (std::size_t i = context_.section_values; i < result_.values.size(); ++i) {
    result_.values[i].record.reset();
    result_.values[i].offset.reset();
  }
}

}  // namespace tov
