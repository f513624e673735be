// JSON text written as it goes, for every JSON output of the programs: the
// check's object and tovdump's. Strings go through the one escaper (ASCII
// out, one character per byte), floats are written in their shortest text,
// and the caller places line breaks, so each output keeps its layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tov {

class JsonWriter {
 public:
  /// Appends to `out`.
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();

  /// The name of the next member of the open object.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  /// A string of text meant as UTF-8: well-formed characters stay, other
  /// bytes are written as by `string` (Escape::JsonText).
  JsonWriter& text(std::string_view text);
  /// `text`, or null when it is empty.
  JsonWriter& string_or_null(std::string_view text);
  JsonWriter& integer(std::int64_t value);
  /// The shortest text that reads back as the same 32-bit float; null for a
  /// NaN or an infinity, which JSON cannot hold.
  JsonWriter& real(float value);
  /// The same for a 64-bit double.
  JsonWriter& real(double value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();

  /// The next member, item or closing bracket starts a new line indented by
  /// `indent` blanks. Without it, items are separated by ", ".
  JsonWriter& line_break(int indent);

 private:
  void before_value();
  void before_close();

  std::string& out_;
  std::vector<bool> empty_;  // per open object or array: nothing in it yet
  bool after_key_ = false;
  int break_indent_ = -1;  // the pending line break's indent, -1 for none
};

}  // namespace tov
