/*
 * Appends JSON text to the caller's string call by call, with no tree in between. Each value or
 * key first passes through before_value, which writes the separator due from three pieces of
 * state: a stack with one flag per open bracket, a mark that a key awaits its value, and a pending
 * line break. Begin and end calls must pair, since each end pops the stack.
 */
#include "core/json_writer.h"

#include <cmath>

#include "core/escape.h"
#include "core/float_text.h"

namespace tov {
namespace {

/// `text` between quotes, escaped by `policy`.
void append_quoted(std::string& out, std::string_view text, Escape policy) {
  out += '"';
  append_escaped(out, text, policy, '"');
  out += '"';
}

}  // namespace

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At the top level there is no separator, and a pending break is kept for the first member
  // inside.
  if (empty_.empty()) return;
  // The comma comes before the break: line_break(2) between two items gives a comma, a newline and
  // two blanks.
  if (!empty_.back()) out_ += ',';
  if (break_indent_ >= 0) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(break_indent_), ' ');
  } else if (!empty_.back()) {
    out_ += ' ';
  }
  break_indent_ = -1;
  empty_.back() = false;
}

void JsonWriter::before_close() {
  if (break_indent_ >= 0) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(break_indent_), ' ');
  }
  break_indent_ = -1;
  empty_.pop_back();
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  before_close();
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  before_close();
  out_ += ']';
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_quoted(out_, name, Escape::Json);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_quoted(out_, text, Escape::Json);
  return *this;
}

JsonWriter& JsonWriter::text(std::string_view text) {
  before_value();
  append_quoted(out_, text, Escape::JsonText);
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::real(float value) {
  // Tested before before_value, because null() calls it too; a second call would add a stray
  // comma.
  if (!std::isfinite(value)) return null();
  before_value();
  out_ += shortest_float(value);
  return *this;
}

JsonWriter& JsonWriter::real(double value) {
  if (!std::isfinite(value)) return null();
  before_value();
  out_ += shortest_double(value);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

// Only stored here, so of several calls in a row the last one counts.
JsonWriter& JsonWriter::line_break(int indent) {
  break_indent_ = indent;
  return *this;
}

}  // namespace tov
