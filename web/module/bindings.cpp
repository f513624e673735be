// The converter and the record-file views for JavaScript: tovconv.mjs, whose
// default export resolves to an object with these functions.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <string_view>

#include "driver/run.h"
#include "dump/cli.h"

namespace {

using emscripten::val;

constexpr std::string_view kRecordFileName = "TOV.INT";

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

// One of tovdump's views of TOV.INT bytes, or {error} as tovdump refuses them.
tov::dump::Outcome dump(const std::string& records, tov::dump::View view) {
  return tov::dump::dump_bytes(kRecordFileName, records, view);
}

val dump_json(const std::string& records) {
  const auto outcome = dump(records, tov::dump::View::Json);
  return outcome.exit_status == 0 ? parse_json(outcome.out) : error_object(outcome.err);
}

val listing(const std::string& records) {
  const auto outcome = dump(records, tov::dump::View::Text);
  return outcome.exit_status == 0 ? val(outcome.out) : error_object(outcome.err);
}

val svg(const std::string& records) {
  const auto outcome = dump(records, tov::dump::View::Svg);
  return outcome.exit_status == 0 ? val(outcome.out) : error_object(outcome.err);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tovconv) {
  emscripten::function("convert", &convert);
  emscripten::function("dumpJson", &dump_json);
  emscripten::function("listing", &listing);
  emscripten::function("svg", &svg);
}
