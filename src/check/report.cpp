// The two forms of a check's result: text for people and editors, JSON for
// programs.
#include <string>

#include "check/check.h"

namespace tov {
namespace {

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Note:
      return "note";
  }
  return "note";
}

std::string_view origin_name(ValueOrigin origin) {
  switch (origin) {
    case ValueOrigin::Value:
      return "value";
    case ValueOrigin::Repeat:
      return "repeat";
    case ValueOrigin::Null:
      return "null";
    case ValueOrigin::Unchanged:
      return "unchanged";
  }
  return "value";
}

std::string_view type_name(ValueType type) {
  switch (type) {
    case ValueType::Real:
      return "real";
    case ValueType::Int:
      return "int";
    case ValueType::Text:
      return "text";
  }
  return "real";
}

// "FILE:LINE:COL: " or "FILE: " without a place.
std::string place(std::string_view file, const SourceSpan& where) {
  std::string text(file);
  if (where.line != 0)
    text.append(":")
        .append(std::to_string(where.line))
        .append(":")
        .append(std::to_string(where.column));
  return text + ": ";
}

void caret(std::string& out, const std::string& line, std::uint64_t column, std::uint64_t width) {
  out += line + "\n";
  out += std::string(column > 0 ? column - 1 : 0, ' ') + "^";
  if (width > 1) out += std::string(width - 1, '~');
  out += "\n";
}

// A JSON string: quotes, backslashes and control characters escaped, and
// every byte outside ASCII written as \u00XX, so that the text is valid JSON
// whatever the input holds and one character stands for one byte (a column).
std::string json_string(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out + "\"";
}

std::string json_index(const std::vector<int>& index) {
  std::string out = "[";
  for (std::size_t i = 0; i < index.size(); ++i)
    out += (i ? ", " : "") + std::to_string(index[i]);
  return out + "]";
}

std::string json_place(const SourceSpan& where) {
  if (where.line == 0) return "\"line\": null, \"column\": null, \"end_column\": null";
  return "\"line\": " + std::to_string(where.line) +
         ", \"column\": " + std::to_string(where.column) +
         ", \"end_column\": " + std::to_string(where.end_column);
}

std::string json_or_null(const std::string& text) {
  return text.empty() ? "null" : json_string(text);
}

}  // namespace

std::string format_diagnostics(const CheckResult& result, std::string_view file_name) {
  std::string out;
  for (const Diagnostic& d : result.diagnostics) {
    out += place(file_name, d.where);
    out += severity_name(d.severity);
    out += ": " + d.message;
    if (!d.code.empty()) out += " [" + d.code + "]";
    out += "\n";
    if (d.where.line != 0) caret(out, d.source_line, d.caret_column, d.caret_width);
    if (!d.hint.empty()) out += "  hint: " + d.hint + "\n";
    for (const DiagnosticNote& n : d.notes) {
      out += place(file_name, n.where) + "note: " + n.message + "\n";
      if (n.where.line != 0) caret(out, n.source_line, n.caret_column, n.caret_width);
    }
  }
  if (result.errors + result.warnings > 0) {
    out += std::string(file_name) + ": " + std::to_string(result.errors) +
           (result.errors == 1 ? " error, " : " errors, ") + std::to_string(result.warnings) +
           (result.warnings == 1 ? " warning" : " warnings") + "\n";
  }
  return out;
}

std::string check_json(const CheckResult& result, std::string_view file_name) {
  std::string out =
      "{\"file\": " + json_string(file_name) + ", \"gears\": " + std::to_string(result.gears) +
      ", \"errors\": " + std::to_string(result.errors) +
      ", \"warnings\": " + std::to_string(result.warnings) +
      ", \"stopped\": " + (result.stopped ? "true" : "false") + ",\n \"diagnostics\": [";
  for (std::size_t i = 0; i < result.diagnostics.size(); ++i) {
    const Diagnostic& d = result.diagnostics[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"severity\": \"" + std::string(severity_name(d.severity)) + "\"";
    out += ", \"code\": " + json_or_null(d.code) + ", \"rule\": " + json_or_null(d.rule) + ", ";
    out += json_place(d.where);
    out += ", \"section\": " + (d.section > 0 ? std::to_string(d.section) : "null");
    out += ", \"name\": " + json_or_null(d.name) + ", \"index\": " + json_index(d.index);
    out += ", \"message\": " + json_string(d.message) + ", \"hint\": " + json_or_null(d.hint);
    out += ", \"notes\": [";
    for (std::size_t k = 0; k < d.notes.size(); ++k) {
      out += k ? ", " : "";
      out.append("{").append(json_place(d.notes[k].where)).append(", \"message\": ");
      out.append(json_string(d.notes[k].message)).append("}");
    }
    out += "]}";
  }
  out += "],\n \"values\": [";
  for (std::size_t i = 0; i < result.values.size(); ++i) {
    const ValueProvenance& v = result.values[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"section\": " + std::to_string(v.section) + ", \"name\": " + json_string(v.name) +
           ", \"index\": " + json_index(v.index);
    out += ", \"record\": " + (v.record ? std::to_string(*v.record) : "null");
    out += ", \"offset\": " + (v.offset ? std::to_string(*v.offset) : "null");
    out += ", \"size\": " + std::to_string(v.size) + ", \"type\": \"" +
           std::string(type_name(v.type)) + "\", ";
    out += json_place(v.where);
    out += ", \"text\": " + (v.where.line != 0 ? json_string(v.text) : "null");
    out += ", \"origin\": \"" + std::string(origin_name(v.origin)) + "\"}";
  }
  out += "]}\n";
  return out;
}

}  // namespace tov
