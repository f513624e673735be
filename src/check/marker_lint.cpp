#include "check/marker_lint.h"

#include <algorithm>
#include <cctype>

#include "check/number_text.h"

namespace tov {
namespace {

// Lower case as the C locale has it, without a call per byte.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` begins with `word` (lower case) in any case.
bool begins_in_any_case(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower(text[i]) != word[i]) return false;
  return true;
}

// "[rec=" in any case, unrolled: it is asked of every indented bracket.
// Setting bit 0x20 makes lower case of "R", "E" and "C" and of nothing else.
bool marker_word_in_any_case(std::string_view text) {
  return text.size() >= 5 && text[0] == '[' && (text[1] | 0x20) == 'r' && (text[2] | 0x20) == 'e' &&
         (text[3] | 0x20) == 'c' && text[4] == '=';
}

}  // namespace

MarkerLint::MarkerLint(CheckContext& context, Provenance& values, Diagnostics& diagnostics)
    : context_(context), values_(values), diagnostics_(diagnostics) {}

void MarkerLint::bracket_line(const LinePosition& line, const char (&scan)[10]) {
  context_.bracket = line;
  const std::string_view head(scan, 5);
  const InputSpan span{line.line, line.offset, 1, 5};
  if (head != "[rec=" && marker_word_in_any_case(head)) {
    add_near_miss(Rule::MarkerCase, span, std::string_view(scan, 10).substr(5),
                  "is no marker: a marker is written \"[rec=\" in lower case",
                  diagnostics_.full() ? std::nullopt
                                      : std::optional<Fix>(Fix{"write the marker in lower case",
                                                               {{line.line, 1, 5, "[rec="}}}));
    return;
  }
  if (head != "[rec=" && begins_in_any_case(head, "[rec")) {
    // "[rec:9]", "[rec 6]", "[rec =7]": a number after something else than "=".
    const std::string_view rest = std::string_view(scan, 10).substr(4);
    const std::size_t digit = rest.find_first_of("0123456789");
    if (digit == std::string_view::npos ||
        rest.substr(0, digit).find_first_not_of(" \t:=-#") != std::string_view::npos)
      return;
    add_near_miss(Rule::MarkerMalformed, {line.line, line.offset, 1, 4 + digit}, rest.substr(digit),
                  "is no marker: a marker is \"[rec=\", the number and \"]\"");
    return;
  }
  if (head != "[rec=") return;
  const std::string_view tail(scan + 6, 4);
  if (tail.find(']') == std::string_view::npos) {
    remember_near_miss(std::string_view(scan, 10).substr(5), span);
    if (diagnostics_.full()) return diagnostics_.count(Rule::MarkerUnclosed);
    const std::string shown = trim(std::string_view(scan, 10));
    Diagnostic d =
        diagnostics_.make(Rule::MarkerUnclosed, {line.line, line.offset, 1, shown.size()});
    d.message =
        "marker line without \"]\" in columns 7 to 10: its number reads as 0, so no "
        "section is found here";
    const std::size_t wrong = std::string_view(scan, 10).find_first_of(")}>");
    if (wrong != std::string_view::npos && wrong >= 6)
      d.hint = "close the number with \"]\", not \"" + std::string(1, scan[wrong]) + "\"";
    diagnostics_.add(std::move(d));
  }
}

void MarkerLint::marker_passed(const LinePosition& line, std::int16_t number) {
  if (number < 1) return;
  const auto [it, first] = markers_.emplace(number, line.line);
  if (first) {
    values_.remember_line(line.line, line.offset);
    value_on_marker_line(line);
    return;
  }
  if (diagnostics_.full()) return diagnostics_.count(Rule::DuplicateMarker);
  Diagnostic d = diagnostics_.make(Rule::DuplicateMarker, {line.line, line.offset, 1, 5});
  d.section = number;
  d.message = "a second marker of section " + std::to_string(number) +
              ": every search finds the first one, so the lines after this one are never read";
  d.notes.push_back(diagnostics_.note_at_line(
      it->second, "the first marker of section " + std::to_string(number) + " is here"));
  diagnostics_.add(std::move(d));
}

void MarkerLint::indented_bracket(const LinePosition& line, std::uint64_t column,
                                  bool after_byte_order_mark, std::string_view text) {
  if (!marker_word_in_any_case(text)) return;
  const InputSpan span{line.line, line.offset, column, column + 4};
  add_near_miss(after_byte_order_mark ? Rule::ByteOrderMark : Rule::MarkerIndented, span,
                text.substr(5),
                after_byte_order_mark ? "is no marker: a byte order mark stands before it"
                                      : "is no marker: a marker starts in column 1",
                diagnostics_.full()
                    ? std::nullopt
                    : std::optional<Fix>(Fix{after_byte_order_mark ? "remove the byte order mark"
                                                                   : "start the marker in column 1",
                                             {{line.line, 1, column - 1, ""}}}));
}

void MarkerLint::indented_bracket_counted(bool after_byte_order_mark, std::string_view text) {
  if (!marker_word_in_any_case(text)) return;
  diagnostics_.count(after_byte_order_mark ? Rule::ByteOrderMark : Rule::MarkerIndented);
}

// "[rec=6]0.349": the section starts on the next line, so the value is
// never read.
void MarkerLint::value_on_marker_line(const LinePosition& line) {
  const std::string text = diagnostics_.source_text(line.offset, 160);
  const std::size_t close = text.find(']');
  if (close == std::string::npos || close + 1 >= text.size()) return;
  const std::string_view rest = std::string_view(text).substr(close + 1);
  const std::size_t first = rest.find_first_not_of(" \t,");
  if (first == std::string_view::npos) return;
  const std::size_t numbers = leading_numbers(rest.substr(first), false);
  if (numbers == 0) return;
  const std::uint64_t column = close + 2 + first;
  Diagnostic d = diagnostics_.make(Rule::ValueOnMarkerLine,
                                   {line.line, line.offset, column, column + numbers - 1});
  d.message = "the value " + std::string(rest.substr(first, numbers)) +
              " stands on the marker's line and is never read: the section starts on the next "
              "line";
  // Certain only when nothing but values follows the marker.
  if (trim(rest.substr(first + numbers)).empty() && close + 1 < 160)
    d.fixes.push_back({"move the value to the line after the marker",
                       {{line.line, close + 2, column - 1, "\n"}}});
  diagnostics_.add(std::move(d));
}

void MarkerLint::late_failure(const Failure& failure) {
  // An error at the line says already that a search reached it.
  if (!context_.bracket || context_.error_lines.count(context_.bracket->line) != 0) return;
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
                               std::string_view what, std::optional<Fix> fix) {
  if (diagnostics_.full()) {
    if (near_misses_.size() < kNearMissesKept) {
      values_.remember_line(where.line, where.line_offset);
      remember_near_miss(after_equals, where);
    }
    return diagnostics_.count(rule);
  }
  values_.remember_line(where.line, where.line_offset);
  Diagnostic d = diagnostics_.make(rule, where);
  const int number = remember_near_miss(after_equals, where);
  d.section = number;
  d.message = "this line " + std::string(what);
  if (number > 0) d.message += "; section " + std::to_string(number) + " is not found by it";
  d.hint =
      "write the marker as [rec=" + (number > 0 ? std::to_string(number) : "N") + "] from column 1";
  const std::size_t index = diagnostics_.add(std::move(d));
  // The rest of the line must make a good marker once the head is mended.
  if (fix && number > 0 && index != Diagnostics::kNotKept) {
    const std::string_view field = after_equals.substr(0, after_equals.find(']'));
    if (after_equals.find(']') <= 4 &&
        field.find_first_not_of(" +-0123456789") == std::string::npos)
      pending_fixes_.push_back({number, index, std::move(*fix)});
  }
}

void MarkerLint::attach_fixes() {
  for (PendingFix& pending : pending_fixes_) {
    if (markers_.count(static_cast<std::int16_t>(pending.number)) != 0) continue;
    // Two near misses of one number: which is meant is a guess.
    const auto same =
        std::count_if(pending_fixes_.begin(), pending_fixes_.end(),
                      [&](const PendingFix& other) { return other.number == pending.number; });
    if (same > 1) continue;
    if (Diagnostic* d = diagnostics_.kept(pending.diagnostic)) d->fixes.push_back(pending.fix);
  }
  pending_fixes_.clear();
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
  if (number > 0 && near_misses_.size() < kNearMissesKept) near_misses_.push_back({number, where});
  return number;
}

}  // namespace tov
