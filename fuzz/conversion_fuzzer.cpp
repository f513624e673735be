// A whole conversion of random text in memory. Checked: the output is whole
// records; the exit status is one of the five the program has; a failure
// gives a report of the fixed form with the code that belongs to the status,
// a success gives none and exactly N+13 records (at least the first
// eleven); and the same text read through a tiny input buffer gives the same
// bytes and the same report. A complete file of 0 to 6 gears comes back
// from its canonical TOV.SQN byte for byte.
// The model check of the same text agrees with the conversion: no error
// where it succeeds, and where it fails at a line, a first error at that
// line with that code.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "check/check.h"
#include "core/failure.h"
#include "core/workspace.h"
#include "input/text_input.h"
#include "invariant.h"
#include "model_text/canonical_sqn.h"
#include "output/record_file.h"
#include "sections/convert.h"
#include "sections/in_memory.h"

namespace {

// "\ntovconv: section 6, TOV.SQN line 42 : run-time error F2103: READ(TOV.SQN)\n- message\n"
const std::regex& report_form() {
  static const std::regex form(
      "\ntovconv(: [^\n]*?)? : run-time error ([FM][0-9]{4}): [A-Z]+(\\(TOV\\.(SQN|INT)\\))?\n"
      "- [^\n]+\n");
  return form;
}

// The canonical text of a complete record file converts to the same bytes;
// a complete file is never refused.
void check_round_trip(const std::string& records) {
  std::string text;
  try {
    text = tov::canonical_sqn_of_records(records);
  } catch (const tov::NotARecordFile& refused) {
    tov::fuzzing::violated(refused.what());
  }
  std::string again;
  CHECK(tov::convert_in_memory(text, again).exit_status == 0);
  CHECK(again == records);
}

// The check of `text` against the conversion's result.
void check_agrees(std::string_view text, const tov::RunResult& conversion) {
  const tov::CheckResult result = tov::check(text);
  CHECK(result.diagnostics.size() <= tov::kMaxDiagnostics + 1);
  const auto first =
      std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                   [](const tov::Diagnostic& d) { return d.severity == tov::Severity::Error; });
  if (conversion.exit_status == 0) {
    CHECK(result.errors == 0);
    return;
  }
  CHECK(result.errors >= 1 && first != result.diagnostics.end());
  // A file that is no text (UTF-16, CR-only lines, binary) gets the one
  // error that says so in place of the conversion's.
  if (first->code.starts_with("E")) {
    CHECK(result.errors == 1 && result.stopped);
    return;
  }
  static const std::regex at_line("TOV\\.SQN line ([0-9]+) : run-time error ([FM][0-9]{4})");
  std::smatch match;
  if (!std::regex_search(conversion.report, match, at_line)) return;
  CHECK(first->where.line == std::stoull(match[1]));
  CHECK(first->code == match[2].str());
  // Both forms of the result are made without trouble.
  CHECK(!tov::format_diagnostics(result, "TOV.SQN").empty());
  CHECK(tov::check_json(result, "TOV.SQN", text).starts_with("{\"file\": \"TOV.SQN\""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string output;
  const tov::RunResult result = tov::convert_in_memory(text, output);

  CHECK(output.size() % 300 == 0);
  const int status = result.exit_status;
  CHECK(status == 0 || status == 1 || status == 129 || status == 131 || status == 132);
  if (status == 0) {
    CHECK(result.report.empty());
    CHECK(output.size() >= 600);
  } else {
    std::smatch match;
    CHECK(std::regex_match(result.report, match, report_form()));
    const std::string code = match[2];
    if (status == 129) CHECK(code == "M6101");
    if (status == 131) CHECK(code == "M6103");
    if (status == 132) CHECK(code == "M6104");
    if (status == 1) CHECK(code != "M6101" && code != "M6103" && code != "M6104");
  }

  // The input buffer's size must make no difference.
  tov::MemorySource source(text);
  tov::TextInput input(source, 7);
  tov::MemoryRecords records;
  auto workspace = std::make_unique<tov::Workspace>();
  std::string report;
  try {
    tov::convert(input, records, *workspace);
  } catch (const tov::Failure& failure) {
    report = tov::format_report(failure);
  }
  CHECK(report == result.report);
  if (status == 0) {
    // The gear count as read: record 2 does not always hold it, since for
    // N = -9 or -10 section N+11 or N+12 is section 2 and rewrites it.
    const int n = workspace->NGEAR;
    // Sections N+11 to N+13 must be numbered 1 or more; below N = -2 they
    // fall among the first eleven records.
    CHECK(n >= -10 && n <= 6);
    CHECK(output.size() == static_cast<std::size_t>(std::max(11, n + 13)) * 300);
    if (n >= 0) check_round_trip(output);
  }
  const auto* bytes = reinterpret_cast<const char*>(records.bytes().data());
  CHECK(std::string_view(bytes, records.bytes().size()) == output);

  check_agrees(text, result);
  return 0;
}
