/*
 * Turns a decoded record file into a text listing, a JSON object, a list of value names and a
 * line-by-line diff. All four walk the records, then their rows, then the entries: entry_count
 * gives the bound for a row, and text_cell or json_cell reads the vector that matches its kind, so
 * listing and diff print a value alike. The listing and the JSON close with the geometry when
 * file_geometry yields one; the diff compares geometry only when both files yield it. The decoded
 * files are only read, and the output goes to a returned string or to the caller's JsonOutput.
 */
#include "dump/render.h"

#include <algorithm>

#include "core/bit_cast.h"
#include "core/escape.h"
#include "core/float_text.h"
#include "core/json_writer.h"
#include "dump/geometry_view.h"

namespace tov::dump {
namespace {

constexpr int kNameWidth = 18;  // indent and name
// Entry i of a per-gear row starts at column 18 + 16 * i, so gear 3 starts at 50. Pair entries sit
// half a cell further right: pair 1-2 starts at 26, between gear 1 at 18 and gear 2 at 34.
constexpr int kCellWidth = 16;  // one gear column

// A single angle: the listing and the JSON give it in degrees too.
bool shown_in_degrees(const Row& row) {
  // The test for a non-empty list lets callers read reals[0] without a check of their own.
  return row.unit == Unit::Radians && row.extent == Extent::One && !row.reals.empty();
}

// Text as the listing shows it.
std::string quoted(std::string_view text, char quote) {
  return tov::quoted(text, Escape::ListingText, quote);
}

// The count belongs to the vector that the row's kind selects, so it is a valid bound for that
// vector alone.
std::size_t entry_count(const Row& row) {
  switch (row.kind) {
    case FieldKind::Int16:
      return row.ints.size();
    case FieldKind::Float32:
      return row.reals.size();
    case FieldKind::Text:
      return row.texts.size();
  }
  return 0;
}

// One entry as the listing shows it.
std::string text_cell(const Row& row, std::size_t i) {
  switch (row.kind) {
    case FieldKind::Int16:
      return std::to_string(row.ints[i]);
    case FieldKind::Float32:
      return format_real(row.reals[i]);
    case FieldKind::Text:
      // Texts held per gear get single quotes, other texts double quotes.
      return quoted(row.texts[i], row.extent == Extent::PerGear ? '\'' : '"');
  }
  return {};
}

void json_cell(JsonOutput& json, const Row& row, std::size_t i) {
  switch (row.kind) {
    case FieldKind::Int16:
      json.integer(row.ints[i]);
      return;
    case FieldKind::Float32:
      json.real(row.reals[i]);
      return;
    case FieldKind::Text:
      json.string(row.texts[i]);
      return;
  }
}

bool has_nonzero_spare(const Row& row) {
  return std::any_of(row.spare.begin(), row.spare.end(), [](char c) { return c != '\0'; });
}

// Only ever lengthens the line: text that already reaches past the column is kept whole, and the
// caller has to add a separator.
void pad_to(std::string& line, std::size_t column) {
  if (line.size() < column) line.append(column - line.size(), ' ');
}

// Entries count from 0, gears and pairs from 1: i = 1 gives ", gear 2" or ", pair 2-3". A single
// value needs no label.
std::string entry_label(Extent extent, std::size_t i) {
  if (extent == Extent::PerGear) return ", gear " + std::to_string(i + 1);
  if (extent == Extent::PerPair)
    return ", pair " + std::to_string(i + 1) + "-" + std::to_string(i + 2);
  return {};
}

// Pairs count from 1, so pair 1 reads S5C[0]; a pair of 0 would wrap to a huge index. Record 5
// must have its values.
float s5c_of(const DecodedFile& file, int pair) {
  return file.record(5).values->S5C[static_cast<std::size_t>(pair - 1)];
}

void text_record(const DecodedFile& file, const Record& record, std::string& out) {
  out += record_heading(record) + "\n";
  // An unwritten record is explained by the S5C value of its pair, so it must carry a pair number
  // of at least 1.
  if (!record.written) {
    out += "  not written: S5C(" + std::to_string(record.pair) +
           ") = " + format_real(s5c_of(file, record.pair)) + " is not above 2\n\n";
    return;
  }
  const bool per_gear = std::any_of(record.rows.begin(), record.rows.end(),
                                    [](const Row& r) { return r.extent != Extent::One; });
  const bool per_pair = std::any_of(record.rows.begin(), record.rows.end(),
                                    [](const Row& r) { return r.extent == Extent::PerPair; });
  const int gears = file.gears;
  // The gear count can be zero or negative, in which case no header is printed. A per-pair row
  // also sets per_gear, so pair headers appear beneath gear headers.
  if (per_gear && gears > 0) {
    std::string line;
    for (int g = 0; g < gears; ++g) {
      pad_to(line, kNameWidth + static_cast<std::size_t>(g) * kCellWidth);
      line += "gear " + std::to_string(g + 1);
    }
    out += line + "\n";
  }
  if (per_pair && gears > 1) {
    std::string line;
    // N gears have N - 1 neighbouring pairs, so three gears give 1-2 and 2-3.
    for (int p = 0; p + 1 < gears; ++p) {
      pad_to(line, kNameWidth + kCellWidth / 2 + static_cast<std::size_t>(p) * kCellWidth);
      line += "pair " + std::to_string(p + 1) + "-" + std::to_string(p + 2);
    }
    out += line + "\n";
  }
  for (const Row& row : record.rows) {
    std::string line = "  " + row.name;
    const std::size_t shift = row.extent == Extent::PerPair ? kCellWidth / 2 : 0;
    for (std::size_t i = 0; i < entry_count(row); ++i) {
      pad_to(line, kNameWidth + shift + i * kCellWidth);
      // When the name or the previous cell already fills the column, pad_to adds nothing and this
      // space keeps the two apart. The line starts with the indent, so back() has a character to
      // read.
      if (line.back() != ' ') line += ' ';
      line += text_cell(row, i);
    }
    if (shown_in_degrees(row)) line += "  (" + degrees_text(to_degrees(row.reals[0])) + " degrees)";
    out += line + "\n";
    if (has_nonzero_spare(row))
      out += "  " + row.name + " after gear " + std::to_string(gears) + ": " +
             quoted(row.spare, '"') + " (tovconv leaves these bytes 0x00)\n";
  }
  if (record.nonzero_fill > 0) {
    out += "  " + std::to_string(record.nonzero_fill) + " of the " +
           std::to_string(record.fill.size()) + " bytes after the data are not zero\n";
  }
  out += "\n";
}

// These words are values in the JSON that scripts read, so changing one changes the output format.
std::string_view extent_name(Extent extent) {
  switch (extent) {
    case Extent::One:
      return "single";
    case Extent::PerGear:
      return "per gear";
    case Extent::PerPair:
      return "per pair";
  }
  return "single";
}

}  // namespace

std::string format_real(float value) {
  return shortest_float(value);
}

// Neighbouring floats map to neighbouring integers: 1.0 has the bits 0x3F800000 and the next float
// 0x3F800001, a distance of 1. The smallest positive and negative floats map to 1 and -1, a
// distance of 2 with zero between them.
std::uint64_t ulp_distance(float a, float b) {
  // Map the sign-magnitude bit patterns onto one ordered integer line.
  const auto ordered = [](float value) -> std::int64_t {
    const auto bits = bit_cast<std::uint32_t>(value);
    const auto magnitude = static_cast<std::int64_t>(bits & 0x7FFFFFFFu);
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
  };
  // Values of opposite sign can lie almost 2^32 apart, which overflows 32 bits but fits in 64.
  const std::int64_t d = ordered(a) - ordered(b);
  return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

std::string render_text(const DecodedFile& file) {
  std::string out = escaped(file.name, Escape::TerminalText) + ": ";
  if (!file.gears_recorded) {
    out += "gear count not recorded (" + std::to_string(file.gears) + " by the records), ";
  } else if (file.gears < 0) {
    out += "gear count " + std::to_string(file.gears) + " (no gears), ";
  } else {
    out += std::to_string(file.gears) + (file.gears == 1 ? " gear, " : " gears, ");
  }
  out += std::to_string(file.records.size()) + " records\n";
  if (!file.gears_note.empty()) out += "  " + file.gears_note + "\n";
  out += "\n";
  for (const Record& record : file.records)
    text_record(file, record, out);
  if (const auto geometry = file_geometry(file)) out += geometry_text(*geometry);
  return out;
}

void write_json(const DecodedFile& file, JsonOutput& json) {
  json.begin_object();
  json.line_break(2).key("file").string(file.name);
  json.line_break(2).key("gears").integer(file.gears);
  json.line_break(2).key("gears_recorded").boolean(file.gears_recorded);
  // These two keys appear only when the count is not recorded, so readers should test
  // gears_recorded first.
  if (!file.gears_recorded) {
    json.line_break(2).key("gears_possible").begin_array();
    for (const int n : file.gears_possible)
      json.integer(n);
    json.end_array();
    json.line_break(2).key("gears_note").string(file.gears_note);
  }
  json.line_break(2).key("records").begin_array();
  for (const Record& record : file.records) {
    json.line_break(4).begin_object();
    json.key("record").integer(record.number).key("title").string(record.spec->title);
    if (record.pair > 0) json.key("pair").integer(record.pair);
    json.key("written").boolean(record.written);
    // An unwritten record ends here without sizes, fields or extents; its object must be closed
    // before moving on.
    if (!record.written) {
      json.end_object();
      continue;
    }
    json.key("data_bytes").integer(static_cast<std::int64_t>(record.data_bytes));
    json.key("nonzero_fill").integer(static_cast<std::int64_t>(record.nonzero_fill));
    json.line_break(5).key("fields").begin_object();
    for (const Row& row : record.rows) {
      json.key(row.name);
      // A single value is written bare, not as a list of one, and the row must hold that entry.
      if (row.extent == Extent::One) {
        json_cell(json, row, 0);
      } else {
        json.begin_array();
        for (std::size_t i = 0; i < entry_count(row); ++i)
          json_cell(json, row, i);
        json.end_array();
      }
      // The spare bytes get a key of their own beside the field, with no counterpart in the
      // extents object below.
      if (has_nonzero_spare(row)) json.key(row.name + "(unused)").string(row.spare);
    }
    json.end_object();
    // What the entries of each field are, so that no reader guesses it
    // from the length of a list.
    json.line_break(5).key("extents").begin_object();
    for (const Row& row : record.rows)
      json.key(row.name).string(extent_name(row.extent));
    json.end_object();
    // The degrees object is left out when no row qualifies, so it never appears empty.
    if (std::any_of(record.rows.begin(), record.rows.end(), shown_in_degrees)) {
      json.line_break(5).key("degrees").begin_object();
      for (const Row& row : record.rows)
        if (shown_in_degrees(row)) json.key(row.name).real(to_degrees(row.reals[0]));
      json.end_object();
    }
    json.end_object();
  }
  json.line_break(2).end_array();
  if (const auto geometry = file_geometry(file)) {
    json.line_break(2).key("geometry");
    geometry_json(json, *geometry);
  }
  json.line_break(0).end_object();
}

void write_value_names(const DecodedFile& file, JsonOutput& json) {
  std::string name;
  ElementIndex index;
  json.begin_array();
  for (const Record& record : file.records) {
    json.begin_object().key("record").integer(record.number).key("fields").begin_object();
    for (const Row& row : record.rows) {
      json.key(row.name).begin_array();
      for (std::size_t i = 0; i < entry_count(row); ++i) {
        // Rows can share one field whose elements are interleaved: with group 2 and part 1,
        // entries 0, 1 and 2 are elements 1, 3 and 5.
        const int element = static_cast<int>(i) * row.field->group + row.part;
        name_element(*row.field, element, record.pair, name, index);
        json.begin_object().key("name").string(name).key("index").begin_array();
        for (const int at : index)
          json.integer(at);
        json.end_array().end_object();
      }
      json.end_array();
    }
    json.end_object().end_object();
  }
  json.end_array();
}

std::string render_json(const DecodedFile& file) {
  std::string out;
  JsonWriter json(out);
  write_json(file, json);
  out += '\n';
  return out;
}

std::string render_diff(const DecodedFile& a, const DecodedFile& b, const Tolerance& tolerance) {
  std::string out;
  // Rows at the same position no longer match when the gear counts differ, so the comparison stops
  // after this one line.
  if (a.gears != b.gears) {
    const auto count = [](const DecodedFile& file) {
      return std::to_string(file.gears) + (file.gears_recorded ? "" : " (not recorded)");
    };
    out += (a.gears_recorded && b.gears_recorded ? record_heading(a.record(2)) + ": NGEAR: "
                                                 : std::string("gear count: ")) +
           count(a) + " vs " + count(b) +
           " (the records of the two files are laid out differently; " +
           "nothing further is compared)\n";
    return out;
  }
  const std::string a_name = escaped(a.name, Escape::TerminalText);
  const std::string b_name = escaped(b.name, Escape::TerminalText);
  // Records and rows are paired by position, using the sizes of the first file, so equal gear
  // counts must mean equal layouts.
  for (std::size_t r = 0; r < a.records.size(); ++r) {
    const Record& x = a.records[r];
    const Record& y = b.records[r];
    const std::string heading = record_heading(x) + ": ";
    if (x.written != y.written) {
      out += heading +
             (x.written ? "written in " + a_name + ", not in " + b_name
                        : "written in " + b_name + ", not in " + a_name) +
             "\n";
      continue;
    }
    if (!x.written) continue;
    for (std::size_t k = 0; k < x.rows.size(); ++k) {
      const Row& p = x.rows[k];
      const Row& q = y.rows[k];
      for (std::size_t i = 0; i < entry_count(p); ++i) {
        bool same = true;
        std::string apart;
        if (p.kind == FieldKind::Int16) same = p.ints[i] == q.ints[i];
        if (p.kind == FieldKind::Text) same = p.texts[i] == q.texts[i];
        // A given tolerance replaces the exact test for integers: with an absolute limit of 1, 17
        // and 18 agree. Texts are always compared exactly.
        if (p.kind == FieldKind::Int16 && tolerance.given())
          same = tolerance.within(p.ints[i], q.ints[i]);
        if (p.kind == FieldKind::Float32) {
          const float u = p.reals[i];
          const float v = q.reals[i];
          // Comparing bits makes identical NaNs equal and tells 0.0 from -0.0, which without a
          // tolerance is reported as 0 ulps apart.
          same = bit_cast<std::uint32_t>(u) == bit_cast<std::uint32_t>(v) ||
                 (tolerance.given() && tolerance.within(u, v));
          const std::uint64_t ulps = ulp_distance(u, v);
          apart = ", " + std::to_string(ulps) + (ulps == 1 ? " ulp" : " ulps") + " apart" +
                  difference_text(u, v);
        }
        if (!same) {
          out += heading + p.name + entry_label(p.extent, i) + ": " + text_cell(p, i) + " vs " +
                 text_cell(q, i) + apart + "\n";
        }
      }
      // Spare bytes are compared exactly, whatever the tolerance.
      if (p.spare != q.spare) {
        out += heading + p.name + " after gear " + std::to_string(a.gears) + ": " +
               quoted(p.spare, '"') + " vs " + quoted(q.spare, '"') + "\n";
      }
    }
    std::size_t differing = 0;
    // Fill bytes are counted, not listed, and both fills must have the same length because the
    // first one's size bounds the loop.
    for (std::size_t i = 0; i < x.fill.size(); ++i)
      differing += x.fill[i] != y.fill[i] ? 1 : 0;
    if (differing > 0) {
      out += heading + std::to_string(differing) + " of the " + std::to_string(x.fill.size()) +
             " bytes after the data differ\n";
    }
  }
  const auto x = file_geometry(a);
  const auto y = file_geometry(b);
  if (x && y) out += geometry_diff(*x, *y, tolerance);
  return out;
}

}  // namespace tov::dump
