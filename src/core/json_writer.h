// JSON output as it goes, for every JSON output of the programs: the check's
// object, its SARIF log and tovdump's. An output is a sequence of calls to a
// JsonOutput: JsonWriter makes the text (strings through the one escaper;
// floats in their shortest text; line breaks where the caller places them,
// so each output keeps its layout), and a program that wants the values
// themselves (the Python module) builds them from the same calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tov {

class JsonOutput {
 public:
  virtual ~JsonOutput() = default;

  virtual JsonOutput& begin_object() = 0;
  virtual JsonOutput& end_object() = 0;
  virtual JsonOutput& begin_array() = 0;
  virtual JsonOutput& end_array() = 0;

  /// The name of the next member of the open object.
  virtual JsonOutput& key(std::string_view name) = 0;

  /// A string of bytes, one character (U+0000 to U+00FF) per byte.
  virtual JsonOutput& string(std::string_view text) = 0;
  /// A string of text meant as UTF-8: well-formed characters are those
  /// characters, other bytes as by `string` (Escape::JsonText).
  virtual JsonOutput& text(std::string_view text) = 0;
  virtual JsonOutput& integer(std::int64_t value) = 0;
  /// The number of the shortest text that reads back as the same 32-bit
  /// float; null for a NaN or an infinity, which JSON cannot hold.
  virtual JsonOutput& real(float value) = 0;
  /// The same for a 64-bit double.
  virtual JsonOutput& real(double value) = 0;
  virtual JsonOutput& boolean(bool value) = 0;
  virtual JsonOutput& null() = 0;

  /// The next member, item or closing bracket starts a new line indented by
  /// `indent` blanks; for the layout of text only.
  virtual JsonOutput& line_break(int indent) = 0;

  /// `text`, or null when it is empty.
  JsonOutput& string_or_null(std::string_view text) { return text.empty() ? null() : string(text); }
};

/// JSON text, appended to a string. Without line breaks, items are separated
/// by ", " and a key by ": ".
class JsonWriter final : public JsonOutput {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object() override;
  JsonWriter& end_object() override;
  JsonWriter& begin_array() override;
  JsonWriter& end_array() override;
  JsonWriter& key(std::string_view name) override;
  JsonWriter& string(std::string_view text) override;
  JsonWriter& text(std::string_view text) override;
  JsonWriter& integer(std::int64_t value) override;
  JsonWriter& real(float value) override;
  JsonWriter& real(double value) override;
  JsonWriter& boolean(bool value) override;
  JsonWriter& null() override;
  JsonWriter& line_break(int indent) override;

 private:
  void before_value();
  void before_close();

  std::string& out_;
  std::vector<bool> empty_;  // per open object or array: nothing in it yet
  bool after_key_ = false;
  int break_indent_ = -1;  // the pending line break's indent, -1 for none
};

}  // namespace tov
