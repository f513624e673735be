#include "check/marker_lint.h"

#include <cctype>

namespace tov {
namespace {

std::string lower_case(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

MarkerLint::MarkerLint(CheckContext& context, Provenance& values, Diagnostics& diagnostics)
    : context_(context), values_(values), diagnostics_(diagnostics) {}

void MarkerLint::bracket_line(const LinePosition& line, const char (&scan)[10]) {
  context_.bracket = line;
  const std::string_view head(scan, 5);
  const InputSpan span{line.line, line.offset, 1, 5};
  if (head != "[rec=" && lower_case(head) == "[rec=") {
    add_near_miss(Rule::MarkerCase, span, std::string_view(scan, 10).substr(5),
                  "is no marker: a marker is written \"[rec=\" in lower case");
    return;
  }
  if (head != "[rec=") return;
  const std::string_view tail(scan + 6, 4);
  if (tail.find(']') == std::string_view::npos) {
    const std::string shown = trim(std::string_view(scan, 10));
    Diagnostic d =
        diagnostics_.make(Rule::MarkerUnclosed, {line.line, line.offset, 1, shown.size()});
    d.message =
        "marker line without \"]\" in columns 7 to 10: its number reads as 0, so no "
        "section is found here";
    diagnostics_.add(std::move(d));
    remember_near_miss(std::string_view(scan, 10).substr(5), span);
  }
}

void MarkerLint::marker_passed(const LinePosition& line, std::int16_t number) {
  if (number < 1) return;
  const auto [it, first] = markers_.emplace(number, line.line);
  if (first) {
    values_.remember_line(line.line, line.offset);
    return;
  }
  Diagnostic d = diagnostics_.make(Rule::DuplicateMarker, {line.line, line.offset, 1, 5});
  d.section = number;
  d.message = "a second marker of section " + std::to_string(number) +
              ": every search finds the first one, so the lines after this one are never read";
  d.notes.push_back(diagnostics_.note_at_line(
      it->second, "the first marker of section " + std::to_string(number) + " is here"));
  diagnostics_.add(std::move(d));
}

void MarkerLint::indented_bracket(const LinePosition& line, std::string_view text) {
  const auto bracket = text.find('[');
  if (bracket == std::string_view::npos || text.size() < bracket + 5) return;
  if (lower_case(text.substr(bracket, 5)) != "[rec=") return;
  const InputSpan span{line.line, line.offset, bracket + 1, bracket + 5};
  const bool bom = text.substr(0, bracket).find('\xEF') != std::string_view::npos;
  add_near_miss(bom ? Rule::ByteOrderMark : Rule::MarkerIndented, span, text.substr(bracket + 5),
                bom ? "is no marker: a byte order mark stands before it"
                    : "is no marker: a marker starts in column 1");
}

void MarkerLint::late_failure(const Failure& failure) {
  if (!context_.bracket) return;
  Diagnostic d = diagnostics_.make(Rule::MarkerUnreached,
                                   {context_.bracket->line, context_.bracket->offset, 1, 10});
  d.message = failure.message() +
              "; no search reaches it, but a search for a section placed "
              "after it would fail here";
  diagnostics_.add(std::move(d));
}

std::optional<std::uint64_t> MarkerLint::first_marker_line(int number) const {
  const auto marker = markers_.find(static_cast<std::int16_t>(number));
  if (marker == markers_.end()) return std::nullopt;
  return marker->second;
}

void MarkerLint::add_near_miss(Rule rule, const InputSpan& where, std::string_view after_equals,
                               const std::string& what) {
  Diagnostic d = diagnostics_.make(rule, where);
  const int number = remember_near_miss(after_equals, where);
  d.section = number;
  d.message = "this line " + what;
  if (number > 0) d.message += "; section " + std::to_string(number) + " is not found by it";
  d.hint =
      "write the marker as [rec=" + (number > 0 ? std::to_string(number) : "N") + "] from column 1";
  diagnostics_.add(std::move(d));
}

int MarkerLint::remember_near_miss(std::string_view after_equals, const InputSpan& where) {
  int number = 0;
  std::size_t i = 0;
  while (i < after_equals.size() && after_equals[i] == ' ')
    ++i;
  for (; i < after_equals.size() && i < 8 &&
         std::isdigit(static_cast<unsigned char>(after_equals[i]));
       ++i)
    number = number * 10 + (after_equals[i] - '0');
  if (number > 0 && near_misses_.size() < 64) near_misses_.push_back({number, where});
  return number;
}

}  // namespace tov
