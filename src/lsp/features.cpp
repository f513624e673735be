#include "lsp/features.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/failure.h"
#include "core/float_text.h"
#include "input/free_format.h"
#include "output/record_layout.h"
#include "sections/records.h"

namespace tov::lsp {
namespace {

constexpr int kSymbolNamespace = 3;
constexpr int kSymbolField = 8;

using CheckPlace = LineIndex::CheckPlace;

// One column past the last byte still counts, so that a caret just behind a value finds it: a span
// of columns 5 to 7 holds 5 through 8.
bool holds(const SourceSpan& where, const CheckPlace& at) {
  return where.line != 0 && where.line == at.line && at.column >= where.column &&
         at.column <= where.end_column + 1;
}

// The first match wins. Targets of a repeat share one place, so the caret there yields the first
// of them, and repeat_note names them all.
const ValueProvenance* value_at(const CheckResult& result, const CheckPlace& at) {
  for (const ValueProvenance& value : result.values)
    if (holds(value.where, at)) return &value;
  return nullptr;
}

// Searches from the back, so that of several entries with the same section, name and index the
// last is returned. The index must match in full; a value without one needs an empty vector.
const ValueProvenance* find_value(const CheckResult& result, int section, std::string_view name,
                                  const std::vector<int>& index) {
  for (auto it = result.values.rbegin(); it != result.values.rend(); ++it)
    if (it->section == section && it->name == name && it->index == index) return &*it;
  return nullptr;
}

// The number a value was stored as, by the reader's own conversion.
std::optional<double> stored_number(const ValueProvenance& value) {
  if (value.where.line == 0 || value.type == ValueType::Text) return std::nullopt;
  std::string_view text = value.text;
  // A repeat's text holds the count too: "3*1.5" leaves "1.5". Without a star, npos + 1 wraps to 0
  // and the text stays whole.
  if (value.origin == ValueOrigin::Repeat) text = text.substr(text.find('*') + 1);
  try {
    if (value.type == ValueType::Int) return parse_int16_value(text);
    return parse_float_value(text);
  } catch (const Failure&) {
    // Text that the reader refuses has no stored number; the hover then leaves the figure out and
    // the request still succeeds.
    return std::nullopt;
  }
}

// An empty return means that no stored form is known, and value_hover then omits the sentence.
// Reals are narrowed to float before printing, so the hover shows the 32-bit value and not the
// double it was carried in.
std::string stored_text(const ValueProvenance& value) {
  if (value.type == ValueType::Text) {
    std::string text = "`\"" + value.text + "\"`";
    if (static_cast<std::size_t>(value.size) > value.text.size())
      text += ", blank-padded to " + std::to_string(value.size) + " characters";
    return text;
  }
  const auto number = stored_number(value);
  if (!number) return {};
  if (value.type == ValueType::Int) return std::to_string(static_cast<int>(*number));
  return shortest_float(static_cast<float>(*number));
}

Json location(const Document& document, const std::string& uri, const SourceSpan& where,
              PositionEncoding encoding) {
  return {{"uri", uri}, {"range", range_of(document, where, encoding)}};
}

// The whole marker line of a section, as a place of the check.
SourceSpan marker_span(const Document& document, std::uint64_t line) {
  const std::string& text = document.text();
  const std::size_t start = document.lines().offset_of_check_place(text, line, 1);
  const std::size_t end = line_content_end(text, start);
  // The end column is inclusive: a line of 10 bytes spans columns 1 to 10. An empty line still
  // gets 1 to 1, which keeps the end from coming before the start.
  return {line, 1, std::max<std::uint64_t>(end - start, 1)};
}

// Testing spec here lets callers such as section_title use it without a check of their own.
const SectionPlace* section_at_marker(const CheckResult& result, std::uint64_t line) {
  for (const SectionPlace& place : result.sections)
    if (place.marker_line == line && place.spec != nullptr) return &place;
  return nullptr;
}

std::string section_title(const SectionPlace& place) {
  return "section " + std::to_string(place.number) + ": " + std::string(place.spec->title);
}

// The read of a section that a value belongs to, or none.
std::optional<std::size_t> read_of(const SectionSpec& spec, const ValueProvenance& value) {
  // A value may carry the name of one of a field's parts, so each part's name is built with
  // name_element and compared too; the index it fills in is not used. Only names are compared, so
  // if two reads share one, the first is returned.
  for (std::size_t r = 0; r < spec.reads.size(); ++r) {
    for (const Field& field : spec.reads[r].fields) {
      if (field.name == value.name) return r;
      std::string name;
      ElementIndex index;
      for (int part = 0; part < static_cast<int>(field.parts.size()); ++part) {
        name_element(field, part, 1, name, index);
        if (name == value.name) return r;
      }
    }
  }
  return std::nullopt;
}

std::string read_fields(const SectionRead& read) {
  std::string names;
  for (const Field& field : read.fields)
    names.append(names.empty() ? "" : ", ").append(field.name);
  return names;
}

// --- the tooth-profile coefficients ---

const ComputedCoefficient* computed_coefficient(const CheckResult& result, std::string_view name,
                                                int gear) {
  for (const ComputedCoefficient& c : result.computed)
    if (c.name == name && c.gear == gear) return &c;
  return nullptr;
}

// Gear 0 marks an input that is not given per gear. As find_value compares the whole index, such
// an input is looked up with {}, and one for gear 2 with {2}.
const ValueProvenance* input_value(const CheckResult& result, const ProfileInput& input) {
  return find_value(result, section_reading(input.name, static_cast<std::int16_t>(result.gears)),
                    input.name,
                    input.gear == 0 ? std::vector<int>{} : std::vector<int>{input.gear});
}

// A value counts as an override only in the final section and with exactly one index, taken as the
// gear. Null tells hover and definition that no computed coefficient stands behind the value.
const ComputedCoefficient* coefficient_override(const CheckResult& result,
                                                const ValueProvenance& value) {
  if (value.section != final_section_number(result.gears) || value.index.size() != 1)
    return nullptr;
  return computed_coefficient(result, value.name, value.index[0]);
}

std::string coefficient_note(const ValueProvenance& value, const ComputedCoefficient& c) {
  // The computed figure is optional: without it the sentence still names what is replaced, but
  // gives no number.
  std::string text = c.value ? "Replaces the computed " + value.label() + ", `" +
                                   shortest_float(*c.value) + "` (a null keeps it)."
                             : "Replaces the computed " + value.label() +
                                   " (not known here: the computation did not run, or failed).";
  std::string inputs;
  for (const ProfileInput& input : c.inputs)
    inputs.append(inputs.empty() ? "" : ", ")
        .append(value_name(input.name,
                           input.gear == 0 ? std::vector<int>{} : std::vector<int>{input.gear}));
  text += " Gear " + std::to_string(c.gear) + " takes its profile " +
          std::string(profile_rule_text(c.rule)) + ": " + value.name;
  return text + (inputs.empty() ? " comes from no value: the rule makes it a constant."
                                : " comes from " + inputs + ".");
}

// The geometry's own figure of a value that the model also gives.
std::string figure_note(const CheckResult& result, const ValueProvenance& value) {
  if (value.name != "BASEDIA" || value.index.size() != 1) return {};
  const int gear = value.index[0];
  // Gears count from 1 and gear_data from 0, so gear 1 reads entry 0. The index comes from the
  // value itself, so it has to be checked against the data before the access.
  if (gear < 1 || gear > static_cast<int>(result.gear_data.size())) return {};
  const GearFigures figures = gear_figures(result.gear_data[gear - 1], gear, Outline::Skipped);
  if (!figures.base_diameter) return {};
  return "The geometry figures the base diameter d_b = d cos alpha_t = `" +
         shortest_double(*figures.base_diameter) + "` from REFDIA(" + std::to_string(gear) +
         "), PRESSANG, MODULE and TEETH(" + std::to_string(gear) + ").";
}

// The targets a repeat r*v or r* gave its value to, when it gave more than one.
std::string repeat_note(const CheckResult& result, const ValueProvenance& value) {
  if (value.origin != ValueOrigin::Repeat) return {};
  std::string names;
  int count = 0;
  for (const ValueProvenance& other : result.values) {
    // Targets of one repeat are recognised by the start of their span: for `3*1.5` with three
    // targets, three values have the same line and column. The count includes the value itself,
    // hence the limit of two below.
    if (other.where.line != value.where.line || other.where.column != value.where.column ||
        other.section != value.section)
      continue;
    names.append(names.empty() ? "" : ", ").append(value_name(other.name, other.index));
    ++count;
  }
  if (count < 2) return {};
  return "The repeat `" + value.text + "` gives " + names + ".";
}

// The parts come in a fixed order: name and section, place in the record, stored form, then the
// paragraphs on repeat, coefficient and geometry. Each of those helpers says that it does not
// apply by returning nothing, and its paragraph is then left out.
std::string value_hover(const CheckResult& result, const ValueProvenance& value) {
  std::string text = "**" + value_name(value.name, value.index) + "**: " + value.label() +
                     ", section " + std::to_string(value.section);
  for (const SectionPlace& place : result.sections)
    if (place.number == value.section && place.spec != nullptr)
      text += " (" + std::string(place.spec->title) + ")";
  text += "\n\n";
  if (value.record && value.offset) {
    text += "Record " + std::to_string(*value.record) + ", byte offset " +
            std::to_string(*value.offset) + " of TOV.INT (" + std::to_string(value.size) +
            " bytes).";
  } else {
    text += "Not in TOV.INT: read, and not recorded (or its section failed).";
  }
  const std::string stored = stored_text(value);
  if (!stored.empty()) {
    const char* kind = value.type == ValueType::Int    ? "16-bit integer"
                       : value.type == ValueType::Real ? "32-bit real"
                                                       : "text";
    // stored_text already puts backticks round text, so only numbers get them here.
    text += " Stored as " + (value.type == ValueType::Text ? stored : "`" + stored + "`") + " (" +
            kind + ").";
  }
  if (const std::string repeat = repeat_note(result, value); !repeat.empty())
    text += "\n\n" + repeat;
  if (const ComputedCoefficient* c = coefficient_override(result, value))
    text += "\n\n" + coefficient_note(value, *c);
  if (const std::string figure = figure_note(result, value); !figure.empty())
    text += "\n\n" + figure;
  return text;
}

std::string marker_hover(const CheckResult& result, const SectionPlace& place) {
  std::string text = "**" + section_title(place) + "**";
  // A pair above 0 names the lower of two neighbouring gears: 2 stands for gears 2 and 3.
  if (place.pair > 0)
    text += " (gears " + std::to_string(place.pair) + " and " + std::to_string(place.pair + 1) +
            ", read as S5C(" + std::to_string(place.pair) + ") is above 2.0)";
  text += "\n\nFor N = " + std::to_string(result.gears) + ":";
  for (const SectionRead& read : place.spec->reads) {
    text += "\n- ";
    switch (read.kind) {
      case SectionRead::Kind::Values: {
        int count = 0;
        std::string fields;
        for (const Field& field : read.fields) {
          int elements_of_field = 0;
          // A field whose element count fails for this N is shown with 0, so that one failure does
          // not lose the rest of the hover.
          try {
            elements_of_field = elements(field, static_cast<std::int16_t>(result.gears));
          } catch (const Failure&) {
          }
          count += elements_of_field;
          fields.append(fields.empty() ? "" : ", ")
              .append(field.name)
              .append(" (")
              .append(std::to_string(elements_of_field))
              .append(")");
        }
        text += std::to_string(count) + " values: " + fields;
        break;
      }
      case SectionRead::Kind::Text:
        text += "a text line: " + read_fields(read);
        break;
      case SectionRead::Kind::Line:
        text += "a line, not read";
        break;
      case SectionRead::Kind::Codes:
        // Clamped so that a negative gear count is not shown as a number of lines.
        text += std::to_string(std::max(result.gears, 0)) + " code lines: " + read_fields(read);
        break;
    }
  }
  return text;
}

// The text of `tovconv --explain`, less its first line (the code and name,
// which the hover shows already), as it prints it: wrapped, so as a block.
std::string explanation(std::string_view code) {
  const std::optional<std::string> text = explain_text(code);
  if (!text) return {};
  std::string_view rest(*text);
  rest.remove_prefix(std::min(rest.size(), rest.find('\n') + 1));
  // Newlines at both ends would show as blank lines inside the fenced block; a text with nothing
  // else in it yields no block.
  while (!rest.empty() && rest.front() == '\n')
    rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '\n')
    rest.remove_suffix(1);
  if (rest.empty()) return {};
  return "```text\n" + std::string(rest) + "\n```";
}

std::string diagnostic_hover(const Diagnostic& d) {
  std::string text = "**" + (d.code.empty() ? std::string("note") : d.code) + "**";
  if (!d.rule.empty()) text += " `" + d.rule + "`";
  text += ": " + d.message;
  if (const std::string more = explanation(d.code); !more.empty()) text += "\n\n" + more;
  return text;
}

}  // namespace

Json hover(Document& document, Position at, PositionEncoding encoding) {
  const auto place = document.check_place_of(at, encoding);
  if (!place) return nullptr;
  const CheckResult& result = document.check_result();
  std::vector<std::string> parts;
  std::optional<SourceSpan> span;
  // Each diagnostic that holds the place gets a part of its own. The first lends its span to the
  // answer until a value or a section marker below replaces it.
  for (const Diagnostic& d : result.diagnostics) {
    if (!holds(d.where, *place)) continue;
    parts.push_back(diagnostic_hover(d));
    if (!span) span = d.where;
  }
  if (const ValueProvenance* value = value_at(result, *place)) {
    parts.push_back(value_hover(result, *value));
    span = value->where;
  } else if (const SectionPlace* section = section_at_marker(result, place->line)) {
    parts.push_back(marker_hover(result, *section));
    span = marker_span(document, place->line);
  }
  // Each branch that adds a part also sets span, so it can be dereferenced once parts is not
  // empty.
  if (parts.empty()) return nullptr;
  std::string text;
  for (const std::string& part : parts)
    text.append(text.empty() ? "" : "\n\n---\n\n").append(part);
  return {{"contents", {{"kind", "markdown"}, {"value", text}}},
          {"range", range_of(document, *span, encoding)}};
}

// Gives one symbol per section with a marker line, and under it a child for each read that has at
// least one value with a place. read_of assigns the values to the reads; reads that got none are
// left out.
Json document_symbols(Document& document, PositionEncoding encoding) {
  const CheckResult& result = document.check_result();
  Json symbols = Json::array();
  for (const SectionPlace& place : result.sections) {
    if (place.marker_line == 0 || place.spec == nullptr) continue;
    const SourceSpan marker = marker_span(document, place.marker_line);
    // The extent of each read: its first and last value with a place.
    std::vector<std::optional<std::pair<SourceSpan, SourceSpan>>> reads(place.spec->reads.size());
    for (const ValueProvenance& value : result.values) {
      if (value.section != place.number || value.where.line == 0) continue;
      const auto read = read_of(*place.spec, value);
      if (!read) continue;
      auto& extent = reads[*read];
      // The first value sets both ends and later ones move the second, so the extent follows the
      // order of result.values.
      if (!extent) extent = std::pair{value.where, value.where};
      extent->second = value.where;
    }
    Json children = Json::array();
    Position section_end =
        document.position_of_check_place(marker.line, marker.end_column + 1, encoding);
    for (std::size_t r = 0; r < reads.size(); ++r) {
      if (!reads[r]) continue;
      const Position start =
          document.position_of_check_place(reads[r]->first.line, reads[r]->first.column, encoding);
      // end_column is inclusive and the protocol's end is not: a value in columns 5 to 7 ends at
      // the position of column 8.
      const Position end = document.position_of_check_place(
          reads[r]->second.line, reads[r]->second.end_column + 1, encoding);
      // section_end starts behind the marker line, so the range covers selectionRange even without
      // children, as the protocol requires. It then moves to the furthest child end; characters
      // matter only when the lines are equal.
      if (end.line > section_end.line ||
          (end.line == section_end.line && end.character > section_end.character))
        section_end = end;
      const std::string name = read_fields(place.spec->reads[r]);
      children.push_back({{"name", name.empty() ? std::string("line") : name},
                          {"detail", "read " + std::to_string(r + 1)},
                          {"kind", kSymbolField},
                          {"range", range_json(start, end)},
                          {"selectionRange", range_json(start, end)}});
    }
    const Position start = document.position_of_check_place(marker.line, 1, encoding);
    symbols.push_back({{"name", section_title(place)},
                       {"kind", kSymbolNamespace},
                       {"range", range_json(start, section_end)},
                       {"selectionRange", range_of(document, marker, encoding)},
                       {"children", std::move(children)}});
  }
  return symbols;
}

// Jumps both ways between an S5C value and the section tied to it: from S5C(2) to the marker of
// the section with pair 2, and from that marker back to S5C(2). From a value that replaces a
// computed coefficient it goes to the inputs of the computation. Other places give null.
Json definition(Document& document, const std::string& uri, Position at,
                PositionEncoding encoding) {
  const auto place = document.check_place_of(at, encoding);
  if (!place) return nullptr;
  const CheckResult& result = document.check_result();
  if (const ValueProvenance* value = value_at(result, *place)) {
    if (value->section == 5 && value->name == "S5C" && value->index.size() == 1) {
      for (const SectionPlace& section : result.sections)
        if (section.pair == value->index[0] && section.marker_line != 0)
          return location(document, uri, marker_span(document, section.marker_line), encoding);
      return nullptr;
    }
    if (const ComputedCoefficient* c = coefficient_override(result, *value)) {
      Json locations = Json::array();
      for (const ProfileInput& input : c->inputs) {
        const ValueProvenance* from = input_value(result, input);
        if (from != nullptr && from->where.line != 0)
          locations.push_back(location(document, uri, from->where, encoding));
      }
      // Inputs without a place were dropped above; with none left the answer is null, not an empty
      // list.
      return locations.empty() ? Json(nullptr) : locations;
    }
    return nullptr;
  }
  if (const SectionPlace* section = section_at_marker(result, place->line);
      section != nullptr && section->pair > 0) {
    const ValueProvenance* s5c = find_value(result, 5, "S5C", {section->pair});
    if (s5c != nullptr && s5c->where.line != 0)
      return location(document, uri, s5c->where, encoding);
  }
  return nullptr;
}

// Values are filtered by whole lines, so a hint shows even when the range begins to the right of
// it on the same line.
Json inlay_hints(Document& document, Position from, Position to, PositionEncoding encoding) {
  const CheckResult& result = document.check_result();
  const auto first = document.check_place_of(from, encoding);
  if (!first) return Json::array();
  const auto last = document.check_place_of(to, encoding);
  // An end outside the text sets no upper limit, whereas a start outside it has already returned
  // an empty list.
  const std::uint64_t last_line = last ? last->line : UINT64_MAX;
  Json hints = Json::array();
  const ValueProvenance* previous = nullptr;
  for (const ValueProvenance& value : result.values) {
    if (value.where.line == 0 || value.where.line < first->line || value.where.line > last_line)
      continue;
    // One hint for a repeat: the first and the last target it fills.
    if (previous != nullptr && previous->where.line == value.where.line &&
        previous->where.column == value.where.column && !hints.empty()) {
      // `previous` stays at the first target while the label is rewritten for each further one:
      // with targets A, B and C at one place it reads A, then A…B, then A…C. This needs the
      // targets to follow one another in result.values.
      hints.back()["label"] =
          value_name(previous->name, previous->index) + "…" + value_name(value.name, value.index);
      continue;
    }
    previous = &value;
    const Position at =
        document.position_of_check_place(value.where.line, value.where.column, encoding);
    hints.push_back({{"position", position_json(at)},
                     {"label", value_name(value.name, value.index)},
                     {"paddingRight", true}});
  }
  return hints;
}

}  // namespace tov::lsp
