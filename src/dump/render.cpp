#include "dump/render.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

#include "core/bit_cast.h"
#include "core/float_text.h"

namespace tov::dump {
namespace {

constexpr int kNameWidth = 18;  // indent and name
constexpr int kCellWidth = 16;  // one gear column

double degrees(float radians) {
  return static_cast<double>(radians) * 180.0 / std::numbers::pi;
}

std::string format_double(double value) {
  return shortest_double(value);
}

// Text between `quote`s: printable ASCII as it is, the quote and the
// backslash escaped, every other byte written with `byte_escape` (a printf
// format taking the byte).
std::string escaped(std::string_view text, char quote, const char* byte_escape) {
  std::string out(1, quote);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == quote || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, byte_escape, byte);
      out += escape;
    }
  }
  out += quote;
  return out;
}

// Text as the listing shows it.
std::string quoted(std::string_view text, char quote) {
  return escaped(text, quote, "\\x%02X");
}

// A JSON string; bytes from 0x80 are taken as Latin-1 so every text keeps
// its bytes.
std::string json_string(std::string_view text) {
  return escaped(text, '"', "\\u%04x");
}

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
      return quoted(row.texts[i], row.extent == Extent::PerGear ? '\'' : '"');
  }
  return {};
}

std::string json_cell(const Row& row, std::size_t i) {
  switch (row.kind) {
    case FieldKind::Int16:
      return std::to_string(row.ints[i]);
    case FieldKind::Float32:
      return format_real(row.reals[i]);
    case FieldKind::Text:
      return json_string(row.texts[i]);
  }
  return {};
}

void pad_to(std::string& line, std::size_t column) {
  if (line.size() < column) line.append(column - line.size(), ' ');
}

std::string entry_label(Extent extent, std::size_t i) {
  if (extent == Extent::PerGear) return ", gear " + std::to_string(i + 1);
  if (extent == Extent::PerPair)
    return ", pair " + std::to_string(i + 1) + "-" + std::to_string(i + 2);
  return {};
}

float s5c_of(const DecodedFile& file, int pair) {
  return file.record(5).values->S5C[static_cast<std::size_t>(pair - 1)];
}

void text_record(const DecodedFile& file, const Record& record, std::string& out) {
  out += record_heading(record) + "\n";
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
      if (line.back() != ' ') line += ' ';
      line += text_cell(row, i);
    }
    if (row.angle && row.extent == Extent::One && !row.reals.empty()) {
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "  (%.7g degrees)", degrees(row.reals[0]));
      line += buffer;
    }
    out += line + "\n";
    if (std::any_of(row.spare.begin(), row.spare.end(), [](char c) { return c != '\0'; }))
      out += "  " + row.name + " after gear " + std::to_string(gears) + ": " +
             quoted(row.spare, '"') + " (tovconv leaves these bytes 0x00)\n";
  }
  if (record.nonzero_fill > 0) {
    out += "  " + std::to_string(record.nonzero_fill) + " of the " +
           std::to_string(record.fill.size()) + " bytes after the data are not zero\n";
  }
  out += "\n";
}

}  // namespace

std::string format_real(float value) {
  return shortest_float(value);
}

std::uint64_t ulp_distance(float a, float b) {
  // Map the sign-magnitude bit patterns onto one ordered integer line.
  const auto ordered = [](float value) -> std::int64_t {
    const auto bits = bit_cast<std::uint32_t>(value);
    const auto magnitude = static_cast<std::int64_t>(bits & 0x7FFFFFFFu);
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

std::string render_text(const DecodedFile& file) {
  std::string out = printable_name(file.name) + ": ";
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
  return out;
}

std::string render_json(const DecodedFile& file) {
  std::string out = "{\n  \"file\": " + json_string(file.name) +
                    ",\n  \"gears\": " + std::to_string(file.gears) +
                    ",\n  \"gears_recorded\": " + (file.gears_recorded ? "true" : "false");
  if (!file.gears_recorded) {
    out += ",\n  \"gears_possible\": [";
    for (std::size_t i = 0; i < file.gears_possible.size(); ++i)
      out += (i == 0 ? "" : ", ") + std::to_string(file.gears_possible[i]);
    out += "],\n  \"gears_note\": " + json_string(file.gears_note);
  }
  out += ",\n  \"records\": [";
  bool first_record = true;
  for (const Record& record : file.records) {
    out += first_record ? "\n" : ",\n";
    first_record = false;
    out += "    {\"record\": " + std::to_string(record.number) +
           ", \"title\": " + json_string(record.spec->title);
    if (record.pair > 0) out += ", \"pair\": " + std::to_string(record.pair);
    out += std::string(", \"written\": ") + (record.written ? "true" : "false");
    if (!record.written) {
      out += "}";
      continue;
    }
    out += ", \"data_bytes\": " + std::to_string(record.data_bytes) +
           ", \"nonzero_fill\": " + std::to_string(record.nonzero_fill) + ",\n     \"fields\": {";
    std::string angles;
    bool first_row = true;
    for (const Row& row : record.rows) {
      out += first_row ? "" : ", ";
      first_row = false;
      out += json_string(row.name) + ": ";
      if (row.extent == Extent::One) {
        out += json_cell(row, 0);
      } else {
        out += "[";
        for (std::size_t i = 0; i < entry_count(row); ++i)
          out += (i == 0 ? "" : ", ") + json_cell(row, i);
        out += "]";
      }
      if (std::any_of(row.spare.begin(), row.spare.end(), [](char c) { return c != '\0'; }))
        out += ", " + json_string(row.name + "(unused)") + ": " + json_string(row.spare);
      if (row.angle && row.extent == Extent::One && !row.reals.empty()) {
        angles += (angles.empty() ? "" : ", ") + json_string(row.name) + ": " +
                  format_double(degrees(row.reals[0]));
      }
    }
    out += "}";
    if (!angles.empty()) out += ",\n     \"degrees\": {" + angles + "}";
    out += "}";
  }
  out += "\n  ]\n}\n";
  return out;
}

std::string render_diff(const DecodedFile& a, const DecodedFile& b) {
  std::string out;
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
  const std::string a_name = printable_name(a.name);
  const std::string b_name = printable_name(b.name);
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
        if (p.kind == FieldKind::Float32) {
          same = bit_cast<std::uint32_t>(p.reals[i]) == bit_cast<std::uint32_t>(q.reals[i]);
          const std::uint64_t ulps = ulp_distance(p.reals[i], q.reals[i]);
          apart = ", " + std::to_string(ulps) + (ulps == 1 ? " ulp" : " ulps") + " apart";
        }
        if (!same) {
          out += heading + p.name + entry_label(p.extent, i) + ": " + text_cell(p, i) + " vs " +
                 text_cell(q, i) + apart + "\n";
        }
      }
      if (p.spare != q.spare) {
        out += heading + p.name + " after gear " + std::to_string(a.gears) + ": " +
               quoted(p.spare, '"') + " vs " + quoted(q.spare, '"') + "\n";
      }
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < x.fill.size(); ++i)
      differing += x.fill[i] != y.fill[i] ? 1 : 0;
    if (differing > 0) {
      out += heading + std::to_string(differing) + " of the " + std::to_string(x.fill.size()) +
             " bytes after the data differ\n";
    }
  }
  return out;
}

}  // namespace tov::dump
