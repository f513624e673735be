// The two forms of a check's result: text for people and editors, JSON for
// programs.
#include <algorithm>
#include <optional>
#include <string>

#include "check/check.h"
#include "check/fixes.h"
#include "core/escape.h"
#include "core/json_writer.h"

namespace tov {
namespace {

// These strings go into the "origin" key of the JSON form, so a program that reads the output
// depends on their spelling.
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
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler with switch warnings on can point out an enumerator that was added without a name.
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
  // The name is copied in as it comes. diagnostic_lines escapes it first, so a new caller that
  // writes to a terminal has to do the same.
  std::string text(file);
  if (where.line != 0)
    text.append(":")
        .append(std::to_string(where.line))
        .append(":")
        .append(std::to_string(where.column));
  return text + ": ";
}

// The column counts from 1 and the width includes the caret itself: column 5 with width 3 gives
// four blanks and then "^~~". A width of 0 or 1 gives the caret alone.
void caret(std::string& out, const std::string& line, std::uint64_t column, std::uint64_t width) {
  out += line + "\n";
  // Both numbers are unsigned, so column 0 is caught before the subtraction; it would wrap round
  // to a huge count of blanks.
  out += std::string(column > 0 ? column - 1 : 0, ' ') + "^";
  if (width > 1) out += std::string(width - 1, '~');
  out += "\n";
}

void json_place(JsonOutput& json, const SourceSpan& where) {
  json.key("line");
  if (where.line == 0) {
    // The three keys are written without a place too, as nulls, so that an object has the same
    // keys in both cases.
    json.null().key("column").null().key("end_column").null();
    return;
  }
  json.integer(static_cast<std::int64_t>(where.line))
      .key("column")
      .integer(static_cast<std::int64_t>(where.column))
      .key("end_column")
      .integer(static_cast<std::int64_t>(where.end_column));
}

// Keeps an absent value apart from a real 0: an offset of 0 is written as 0, an empty optional as
// null.
template <typename T>
void integer_or_null(JsonOutput& json, const std::optional<T>& value) {
  if (value)
    json.integer(static_cast<std::int64_t>(*value));
  else
    json.null();
}

void json_index(JsonOutput& json, std::span<const int> index) {
  json.begin_array();
  for (const int i : index)
    json.integer(i);
  json.end_array();
}

}  // namespace

std::string diagnostic_lines(const CheckResult& result, std::string_view file, TextForm form) {
  // The name as tovdump's listing shows one: no byte of it reaches the
  // terminal as a control character.
  const std::string file_name = escaped(file, Escape::TerminalText);
  std::string out;
  const bool full = form == TextForm::Full;
  for (const Diagnostic& d : result.diagnostics) {
    out += place(file_name, d.where);
    out += severity_name(d.severity);
    out += ": " + d.message;
    if (!d.code.empty()) out += " [" + d.code + "]";
    out += "\n";
    // Without a line there is no source text to show, so the caret lines are left out and only the
    // message line remains.
    if (full && d.where.line != 0) caret(out, d.source_line, d.caret_column, d.caret_width);
    // The full form indents the hint below its message. The other form repeats the place and calls
    // the hint a note, so that each line can be read on its own.
    if (!d.hint.empty())
      out +=
          full ? "  hint: " + d.hint + "\n" : place(file_name, d.where) + "note: " + d.hint + "\n";
    for (const DiagnosticNote& n : d.notes) {
      out += place(file_name, n.where) + "note: " + n.message + "\n";
      if (full && n.where.line != 0) caret(out, n.source_line, n.caret_column, n.caret_width);
    }
    if (full)
      for (const Fix& fix : d.fixes)
        out += "  fix: " + fix.title + "\n";
  }
  return out;
}

std::string check_summary(const CheckResult& result, std::string_view file_name) {
  // The counts come from the result and are not taken again from the list, so code that removes
  // diagnostics must adjust them, as ignore_warnings does.
  return escaped(file_name, Escape::TerminalText) + ": " + std::to_string(result.errors) +
         (result.errors == 1 ? " error, " : " errors, ") + std::to_string(result.warnings) +
         (result.warnings == 1 ? " warning" : " warnings") + "\n";
}

std::string format_diagnostics(const CheckResult& result, std::string_view file_name) {
  std::string out = diagnostic_lines(result, file_name, TextForm::Full);
  // A result that holds nothing but notes prints its lines without a summary, and an empty result
  // gives an empty string.
  if (result.errors + result.warnings > 0) out += check_summary(result, file_name);
  return out;
}

// `text` with its long lines broken at blanks before column 77.
std::string wrapped(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    // The extra 1 removes the line feed. The last line may have none, and std::min then keeps the
    // removal within the text.
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    while (line.size() > 76) {
      // The search starts at index 76, so the piece before the blank has at most 76 bytes. Lengths
      // are in bytes: a letter such as α counts as two.
      const std::size_t blank = line.rfind(' ', 76);
      // A line with no blank to break at stays long. A blank at index 0 would give an empty piece,
      // so it ends the loop as well.
      if (blank == std::string_view::npos || blank == 0) break;
      out.append(line.substr(0, blank)).append("\n");
      line.remove_prefix(blank + 1);
    }
    out.append(line).append("\n");
  }
  return out;
}

std::optional<std::string> explain_text(std::string_view code) {
  for (const RuleInfo& rule : rule_table()) {
    // An empty code is refused first, because a row without a name would otherwise match it.
    if (code.empty() || (code != rule.code && code != rule.name)) continue;
    std::string text = std::string(rule.code);
    if (!rule.name.empty()) text += " " + std::string(rule.name);
    text += std::string(" (") + std::string(severity_name(rule.severity)) + ")\n\n";
    text += wrapped(rule.summary);
    if (!rule.explanation.empty()) text += "\n" + wrapped(rule.explanation);
    std::string example(rule.example);
    // The backquotes mark code in the table's examples and are dropped for plain text: `20.0` for
    // PRESSANG prints as 20.0 for PRESSANG.
    std::erase(example, '`');
    if (!example.empty()) text += "\n" + wrapped("Example: " + example);
    if (!rule.hint.empty()) text += "\n" + wrapped("Hint: " + std::string(rule.hint));
    return text;
  }
  return std::nullopt;
}

void ignore_warnings(CheckResult& result, std::span<const std::string> ignored) {
  if (ignored.empty()) return;
  const auto is_ignored = [&](const Diagnostic& d) {
    // The severity is tested first, so an error stays in the result even when its code or rule
    // name is in the list.
    return d.severity == Severity::Warning &&
           std::any_of(ignored.begin(), ignored.end(),
                       [&](const std::string& name) { return name == d.code || name == d.rule; });
  };
  // The count has to be taken before the erase, since afterwards the matching entries are gone and
  // result.warnings could not be corrected.
  const auto dropped =
      std::count_if(result.diagnostics.begin(), result.diagnostics.end(), is_ignored);
  std::erase_if(result.diagnostics, is_ignored);
  result.warnings -= static_cast<int>(dropped);
}

void write_check_json(const CheckResult& result, std::string_view file_name, std::string_view text,
                      JsonOutput& json) {
  json.begin_object()
      .key("file")
      .string(file_name)
      .key("gears")
      .integer(result.gears)
      .key("errors")
      .integer(result.errors)
      .key("warnings")
      .integer(result.warnings)
      .key("stopped")
      .boolean(result.stopped);
  json.line_break(1).key("diagnostics").begin_array();
  for (const Diagnostic& d : result.diagnostics) {
    json.line_break(2).begin_object();
    json.key("severity").string(severity_name(d.severity));
    json.key("code").string_or_null(d.code).key("rule").string_or_null(d.rule);
    json_place(json, d.where);
    json.key("section");
    // A section of 0 or below means that the diagnostic belongs to no section, and it is written
    // as null.
    integer_or_null(json, d.section > 0 ? std::optional<int>(d.section) : std::nullopt);
    json.key("name").string_or_null(d.name).key("index");
    json_index(json, d.index);
    json.key("message").string(d.message).key("hint").string_or_null(d.hint);
    json.key("notes").begin_array();
    for (const DiagnosticNote& note : d.notes) {
      json.begin_object();
      json_place(json, note.where);
      json.key("message").string(note.message).end_object();
    }
    json.end_array();
    json.key("fixes").begin_array();
    for (const Fix& fix : d.fixes) {
      json.begin_object().key("title").string(fix.title).key("edits").begin_array();
      // A fix is turned into edits only here, against `text`, so the caller must pass the same
      // input that the result was made from.
      for (const TextEdit& edit : edits_of(fix, text)) {
        json.begin_object()
            .key("line")
            .integer(static_cast<std::int64_t>(edit.line))
            .key("column")
            .integer(static_cast<std::int64_t>(edit.column))
            .key("end_column")
            .integer(static_cast<std::int64_t>(edit.end_column))
            .key("text")
            .string(edit.text)
            .end_object();
      }
      json.end_array().end_object();
    }
    json.end_array().end_object();
  }
  json.end_array();
  json.line_break(1).key("values").begin_array();
  for (const ValueProvenance& v : result.values) {
    json.line_break(2).begin_object();
    json.key("section").integer(v.section).key("name").string(v.name).key("index");
    json_index(json, v.index);
    json.key("record");
    integer_or_null(json, v.record);
    json.key("offset");
    integer_or_null(json, v.offset);
    json.key("size")
        .integer(static_cast<std::int64_t>(v.size))
        .key("type")
        .string(type_name(v.type));
    json_place(json, v.where);
    json.key("text");
    // A value without a place has no text of its own in the input, so null is written and not an
    // empty string.
    if (v.where.line != 0)
      json.string(v.text);
    else
      json.null();
    json.key("origin").string(origin_name(v.origin)).end_object();
  }
  json.end_array().end_object();
}

std::string check_json(const CheckResult& result, std::string_view file_name,
                       std::string_view text) {
  std::string out;
  JsonWriter json(out);
  write_check_json(result, file_name, text, json);
  // The line feed is added here and not in write_check_json, which can therefore write its object
  // into a larger document.
  out += '\n';
  return out;
}

}  // namespace tov
