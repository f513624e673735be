// The converter and the record-file views for JavaScript: tovconv.mjs, whose
// default export resolves to an object with these functions.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <string>
#include <string_view>

#include <tovconv/tovconv.h>

namespace {

using emscripten::val;

constexpr std::string_view kRecordFileName = "TOV.INT";
constexpr std::string_view kModelFileName = "TOV.SQN";

// A Uint8Array of its own holding `bytes` (not a view of the wasm memory,
// which moves when it grows).
val byte_array(const std::string& bytes) {
  const val view(emscripten::typed_memory_view(
      bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())));
  return val::global("Uint8Array").new_(view);
}

val error_object(std::string message) {
  while (!message.empty() && message.back() == '\n')
    message.pop_back();
  val result = val::object();
  result.set("error", message);
  return result;
}

val parse_json(const std::string& text) {
  return val::global("JSON").call<val>("parse", text);
}

// TOV.SQN bytes in, what tovconv would leave behind out: its exit status, its
// report and the bytes of TOV.INT.
val convert(const std::string& input) {
  std::string records;
  const tov::RunResult run = tov::convert_in_memory(input, records);
  val result = val::object();
  result.set("exitStatus", run.exit_status);
  result.set("report", run.report);
  result.set("records", byte_array(records));
  return result;
}

// The text of tovconv --check --json for TOV.SQN holding `input`, and the
// object it describes.
std::string check_text(const std::string& input) {
  return tov::check_json(tov::check(input), kModelFileName, input);
}

val check(const std::string& input) {
  return parse_json(check_text(input));
}

// tovconv --template n, or {error} as tovconv refuses the count.
val template_text(const val& count) {
  const double gears = count.isNumber() ? count.as<double>() : NAN;
  if (gears >= 1 && gears <= 6 && gears == std::floor(gears))
    return val(tov::template_sqn(static_cast<int>(gears)));
  return error_object("tovconv: --template needs a gear count from 1 to 6, not '" +
                      val::global("String")(count).as<std::string>() + "'");
}

// One of tovdump's views of TOV.INT bytes, or {error} as tovdump refuses them.
tov::dump::Outcome dump(const std::string& records, tov::dump::View view) {
  return tov::dump::dump_bytes(kRecordFileName, records, view);
}

val dump_json(const std::string& records) {
  const auto outcome = dump(records, tov::dump::View::Json);
  return outcome.exit_status == 0 ? parse_json(outcome.out) : error_object(outcome.err);
}

// For each record of TOV.INT bytes, the names under which the check names
// the values of its fields: [{record, fields: {NAME: [{name, index}, ...]}}],
// the fields keyed as dumpJson keys them; or {error} as tovdump refuses them.
val value_names(const std::string& records) {
  std::string text;
  tov::JsonWriter json(text);
  if (const auto refusal = tov::dump::write_value_names(kRecordFileName, records, json))
    return error_object(std::string(tov::dump::kProgramName) + ": " + *refusal);
  return parse_json(text);
}

val listing(const std::string& records) {
  const auto outcome = dump(records, tov::dump::View::Text);
  return outcome.exit_status == 0 ? val(outcome.out) : error_object(outcome.err);
}

val svg(const std::string& records) {
  const auto outcome = dump(records, tov::dump::View::Svg);
  return outcome.exit_status == 0 ? val(outcome.out) : error_object(outcome.err);
}

// Bytes, not a string: the canonical text holds the text fields' bytes as
// they are, which need not be UTF-8.
val sqn(const std::string& records) {
  const auto outcome = tov::dump::sqn_bytes(std::string(kRecordFileName), records);
  return outcome.exit_status == 0 ? byte_array(outcome.out) : error_object(outcome.err);
}

// tovdump --diff A B of two record files' bytes: {exitStatus, differences},
// or {error} as tovdump refuses one.
val diff(const std::string& a, const std::string& b) {
  const auto outcome = tov::dump::diff_bytes("A", a, "B", b);
  if (outcome.exit_status > 1) return error_object(outcome.err);
  val result = val::object();
  result.set("exitStatus", outcome.exit_status);
  result.set("differences", outcome.out);
  return result;
}

// The text the listing and the JSON give a real of TOV.INT: the shortest
// that reads back as the same float.
std::string real_text(double value) {
  return tov::shortest_float(static_cast<float>(value));
}

// The text the listing gives an angle in degrees, from the JSON's degrees.
std::string degrees_text(double degrees) {
  return tov::degrees_text(degrees);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tovconv) {
  emscripten::function("convert", &convert);
  emscripten::function("check", &check);
  emscripten::function("checkJson", &check_text);
  emscripten::function("template", &template_text);
  emscripten::function("dumpJson", &dump_json);
  emscripten::function("valueNames", &value_names);
  emscripten::function("listing", &listing);
  emscripten::function("svg", &svg);
  emscripten::function("sqn", &sqn);
  emscripten::function("realText", &real_text);
  emscripten::function("degreesText", &degrees_text);
  emscripten::function("diff", &diff);
}
