/*
 * Reports input that reads without failure but probably not as meant: decimal commas, repeats that
 * are too long, values left unread, and misplaced codes and titles. read_started() clears the
 * state of one read, value_settled() then collects it value by value, and repeat_cut() and
 * rest_discarded() judge the end of the read by it. Code and text lines go through text_read()
 * instead, which fetches the source line again to see what stands around the field. A slip that
 * explains a later one silences the later message, so the order of the calls matters.
 */
#include "check/read_lint.h"

#include "check/count_cause.h"
#include "check/number_text.h"

#include <cctype>
#include <optional>

#include "core/escape.h"
#include "core/failure.h"
#include "input/free_format.h"

namespace tov {
namespace {

// Columns count from 1 and the end column is included: "  5 6 " at column 10 gives columns 12 to
// 14. The text must hold something other than blanks and tabs, or npos would be added to the
// column.
InputSpan trimmed(const InputSpan& where, std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  return {where.line, where.line_offset, where.column + first, where.column + last};
}

}  // namespace

// A read with values left over or a repeat cut off has most likely put
// values under the wrong names: the model's rules say nothing about the
// section, whose values would only repeat the same mistake.
void ReadLint::out_of_step() {
  context_.out_of_step.insert(context_.number);
}

ReadLint::ReadLint(CheckContext& context, const Provenance& values, Diagnostics& diagnostics)
    : context_(context), values_(values), diagnostics_(diagnostics) {}

// targets_left_ and comma_in_read_ speak of one read: left standing, the comma of an earlier read
// would silence the messages about values left over in this one.
void ReadLint::read_started() {
  last_value_target_ = kNoTarget;
  targets_left_ = false;
  comma_in_read_ = false;
}

void ReadLint::value_settled(const ValueProvenance& value, std::size_t target, ValueOrigin origin,
                             const InputSpan& where, std::string_view text) {
  if (origin == ValueOrigin::Value || origin == ValueOrigin::Repeat) {
    // The check must run before last_value_at_ moves on, because it finds the value before the
    // comma through it. Values from a repeat are not checked, but may be the one before.
    if (origin == ValueOrigin::Value && target == last_value_target_ + 1)
      check_decimal_comma(value, where);
    last_value_at_ = values_.size() - 1;  // `value` is the last one stored
    last_value_target_ = target;
    return;
  }
  last_value_target_ = kNoTarget;
  if (origin == ValueOrigin::Unchanged) targets_left_ = true;
  // Kept for rest_discarded(), which blames this null when it ended the read and took the next
  // line with it. The text is copied, as the view may not outlast the call.
  if (origin == ValueOrigin::Null && where.line != 0) {
    last_star_ = where;
    last_star_text_ = std::string(text);
  }
}

void ReadLint::repeat_cut(const InputSpan& where, std::string_view text) {
  // The section is marked even when the message is held back below, since its values are displaced
  // either way.
  out_of_step();
  if (comma_in_read_) return;  // the decimal comma is the cause, and said so
  Diagnostic d = diagnostics_.make(Rule::RepeatCut, where);
  d.message = "the repeat " + quoted(text, Escape::ReportText) +
              " reaches past the last value of the " + context_.read_name() +
              " and is cut off there";
  d.hint = "the " + context_.read_name() + " takes " + context_.count_text() + " values";
  note_count_cause(context_, values_, diagnostics_, false, d);
  diagnostics_.add(std::move(d));
}

void ReadLint::rest_discarded(const InputSpan& where, std::string_view text, bool after_slash,
                              bool whole_line) {
  last_value_target_ = kNoTarget;
  if (whole_line) {
    // The line matters only where a later read of the section would take it.
    if (trim(text).empty() || !context_.later_read_in_section()) return;
    Diagnostic d = diagnostics_.make(Rule::LineDiscarded, last_star_);
    d.message = quoted(last_star_text_, Escape::ReportText) + " at the end of line " +
                std::to_string(last_star_.line) + " ends the " + context_.read_name() +
                ", and the whole next line is passed over with it";
    d.notes.push_back(diagnostics_.note(where, "this line is never read"));
    if (context_.section_holds_codes()) d.notes.back().message += ": the gear codes begin after it";
    diagnostics_.add(std::move(d));
    return;
  }
  // This comes before the look at the rest of the line, which returns early when only a comment
  // follows the slash.
  if (after_slash && targets_left_) check_lines_after_slash(where);
  // Only the leading numbers count as values, so in "7 8 teeth" the end falls after the 8 and a
  // plain comment gives 0.
  const std::size_t numbers = leading_numbers(text, true);
  if (numbers == 0) return;
  text = text.substr(0, numbers);
  const InputSpan rest = trimmed(where, text);
  if (after_slash) {
    Diagnostic d = diagnostics_.make(Rule::ValuesAfterSlash, rest);
    d.message = "values after the slash are never read: the slash ends the " + context_.read_name();
    diagnostics_.add(std::move(d));
    return;
  }
  // Values after a slash do not get this far: the ones before the slash stand under their right
  // names, so the section stays in step.
  out_of_step();
  if (comma_in_read_) return;
  Diagnostic d = diagnostics_.make(Rule::ValuesLeftOver, rest);
  d.message = "values left over: the " + context_.read_name() + " takes " + context_.count_text() +
              " values";
  // Targets count from 0, so after 6 settled values the last one is target 5.
  if (context_.settled > 0) {
    const ValueProvenance last = values_.describe_target(context_.settled - 1);
    d.message += ", the last " + last.label() + ",";
    d.name = last.name;
    d.index.assign(last.index.begin(), last.index.end());
  }
  d.message += " and ends before " + quoted(trim(text), Escape::ReportText);
  note_count_cause(context_, values_, diagnostics_, false, d);
  diagnostics_.add(std::move(d));
}

// A slash ended the read with targets left, and the next line holds
// values: most likely those of the read, which are never read now.
void ReadLint::check_lines_after_slash(const InputSpan& where) {
  const std::optional<std::uint64_t> next = diagnostics_.next_line_offset(where.line_offset);
  if (!next) return;
  const std::string line = diagnostics_.source_text(*next, InputObserver::kObservedRest);
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '[') return;
  const std::size_t numbers = leading_numbers(std::string_view(line).substr(first), true);
  if (numbers == 0) return;
  // With the first value at index 2 and 5 characters of values, the span is columns 3 to 7.
  Diagnostic d = diagnostics_.make(Rule::ValuesAfterSlashLines,
                                   {where.line + 1, *next, first + 1, first + numbers});
  d.message = "the slash on line " + std::to_string(where.line) + " ended the " +
              context_.read_name() +
              " with values still to read, and this line holds values: "
              "they are never read";
  d.hint = "write the values before the slash, or remove the slash";
  diagnostics_.add(std::move(d));
}

void ReadLint::check_code_line(const ValueProvenance& value, const InputSpan& where) {
  const std::string line = diagnostics_.source_text(where.line_offset, 80);
  if (line.empty() || is_blank(line[0])) return;
  const std::size_t token_end = line.find_first_of(" \t,");
  const std::string_view token = std::string_view(line).substr(0, token_end);
  const std::string gear = std::to_string(context_.code_gear + 1);
  // One digit alone on its line can be a code, so it passes. "12" is caught by its length, and "1
  // 2" because its numbers reach to position 3, beyond the first character.
  if (is_number(token) && (token.size() > 1 || leading_numbers(line, true) > 1)) {
    // The two codes on one line moved this one.
    if (code_line_long_in_ == context_.number) return;
    Diagnostic d =
        diagnostics_.make(Rule::CodeLineNumbers, {where.line, where.line_offset, 1, token.size()});
    d.name = value.name;
    d.index.assign(value.index.begin(), value.index.end());
    d.message = "the code of gear " + gear + " is \"" + line.substr(0, 1) +
                "\" from a line of "
                "numbers: a code line is missing before it, or two codes stand on one line";
    diagnostics_.add(std::move(d));
    return;
  }
  // "AB" is reported with B as the ignored rest, while "A spur gear" passes as a code with a
  // comment after a blank.
  if (line.size() > 1 && std::isalnum(static_cast<unsigned char>(line[1]))) {
    // The code and the word it begins; a comma is a code too, so the word
    // is looked for after it.
    const std::string_view word = std::string_view(line).substr(0, line.find_first_of(" \t,", 1));
    Diagnostic d =
        diagnostics_.make(Rule::CodeLineLong, {where.line, where.line_offset, 1, word.size()});
    d.name = value.name;
    d.index.assign(value.index.begin(), value.index.end());
    d.message = "the code of gear " + gear + " is \"" + line.substr(0, 1) + "\"; the rest, " +
                quoted(word.substr(1), Escape::ReportText) +
                ", is ignored: a code is one character";
    d.hint = "one code per line, in column 1";
    // Remembered so that a line of numbers read as a later code in this section is not reported as
    // well.
    code_line_long_in_ = context_.number;
    diagnostics_.add(std::move(d));
  }
}

// Tabs in a text field, and words that run across the end of a field.
void ReadLint::check_text_line(const ValueProvenance& value, std::size_t field_index,
                               const InputSpan& where, std::string_view text) {
  // In the first field the search starts at the first word, so tabs that only indent the line are
  // not reported here; in later fields a tab counts anywhere.
  const std::size_t tab = text.find('\t', field_index == 0 ? text.find_first_not_of(" \t") : 0);
  if (tab != std::string_view::npos) {
    Diagnostic d = diagnostics_.make(
        Rule::TextTab, {where.line, where.line_offset, where.column + tab, where.column + tab});
    d.name = value.name;
    d.message = "a tab in " + value.name + ": it is stored as the tab byte, one column wide";
    d.hint = "use blanks";
    diagnostics_.add(std::move(d));
  }
  if (field_index != 0 || is_blank(text[0])) return;  // an indented title shifts every word
  const std::string line = diagnostics_.source_text(where.line_offset, 80);
  const bool title = context_.number == 1;
  // Index last - 1 is column `last` and index `last` is the column after it; a word runs across
  // the end when neither is blank. For 12 these are columns 12 and 13.
  const auto cut_at = [&](std::size_t last) {  // the field ends at column `last`
    return line.size() > last && !is_blank(line[last - 1]) && !is_blank(line[last]);
  };
  // The title line has two field ends, and the one at column 62 is looked at only when no word
  // crosses column 12.
  const std::size_t last = title ? (cut_at(12) ? 12 : 62) : 36;
  if (!cut_at(last)) return;
  // Widens from the field's end to the whole word. For a word in columns 10 to 15 across column
  // 12, start becomes 9 and end 15, which gives the span 10 to 15.
  std::size_t start = last - 1;
  while (start > 0 && !is_blank(line[start - 1]))
    --start;
  std::size_t end = last;
  while (end < line.size() && !is_blank(line[end]))
    ++end;
  Diagnostic d = diagnostics_.make(Rule::TextCut, {where.line, where.line_offset, start + 1, end});
  const std::string field = !title ? "S4TEXT" : last == 12 ? "TITLE1" : "TITLE2";
  d.name = field;
  d.message = quoted(std::string_view(line).substr(start, end - start), Escape::ReportText) +
              " runs across column " + std::to_string(last) + ", the end of " + field +
              (last == 12 ? ": the rest of it goes into TITLE2" : ": the rest of it is cut off");
  diagnostics_.add(std::move(d));
}

void ReadLint::text_read(const ValueProvenance& value, std::size_t field_index,
                         const InputSpan& where, std::string_view text) {
  if (where.line != 0 && context_.read->kind == SectionRead::Kind::Codes)
    check_code_line(value, where);
  if (where.line != 0 && context_.read->kind == SectionRead::Kind::Text &&
      (context_.number == 1 || context_.number == 4) && !trim(text).empty())
    check_text_line(value, field_index, where, text);
  if (where.line == 0 || text.empty() || !is_blank(text[0])) return;
  if (context_.read->kind == SectionRead::Kind::Codes) {
    const std::string line = diagnostics_.source_text(where.line_offset, 80);
    // A line that is blank throughout is left alone: there is nothing on it to move to column 1.
    if (trim(line).empty()) return;
    Diagnostic d = diagnostics_.make(Rule::CodeIndented, where);
    d.name = value.name;
    d.index.assign(value.index.begin(), value.index.end());
    d.message = "the code of gear " + std::to_string(context_.code_gear + 1) +
                " is a blank: a code is the first character of its line, and this line is "
                "indented";
    // For "  A" the first nonblank is at index 2, which is also the last column to delete: columns
    // 1 to 2 go and A moves to column 1.
    d.fixes.push_back(
        {"start the code in column 1", {{where.line, 1, line.find_first_not_of(" \t"), ""}}});
    diagnostics_.add(std::move(d));
  } else if (context_.number == 1 && field_index == 0) {
    const std::string line = diagnostics_.source_text(where.line_offset, 80);
    if (trim(line).empty()) return;
    Diagnostic d = diagnostics_.make(Rule::TitleIndented, where);
    d.name = value.name;
    d.message =
        "the title line starts with a blank: TITLE1 is columns 1 to 12 and TITLE2 "
        "columns 13 to 62 as they stand, so both fields are shifted";
    d.fixes.push_back(
        {"start the title in column 1", {{where.line, 1, line.find_first_not_of(" \t"), ""}}});
    diagnostics_.add(std::move(d));
  }
}

void ReadLint::check_decimal_comma(const ValueProvenance& value, const InputSpan& where) {
  const ValueProvenance& before = values_.all()[last_value_at_];
  // Whole numbers with a comma between them are an ordinary list when either field is an integer.
  if (value.type != ValueType::Real || before.type != ValueType::Real) return;
  // Exactly one column may lie between the two: in "3,5" the first ends at column 1 and the second
  // starts at column 3.
  if (before.where.line != value.where.line || before.where.end_column + 2 != value.where.column)
    return;
  // A sign may stand only before the first part. "3,-5" and "3.0,5" cannot be one number with a
  // decimal comma.
  if (!digits_only(before.text, true) || !digits_only(value.text, false)) return;
  // Read "x3,0y" around the pair: a comma between them and none next to it.
  const std::uint64_t from = before.where.column > 1 ? before.where.column - 2 : 0;
  const std::string around =
      diagnostics_.source_text(where.line_offset + from, value.where.end_column + 1 - from);
  const std::size_t comma = before.where.end_column - from;
  if (comma >= around.size() || around[comma] != ',') return;
  // A comma on either side, as in "1,2,3", shows a list separated by commas, where none of them is
  // a decimal mark.
  if (before.where.column > 1 && !around.empty() && around[0] == ',') return;
  if (around.size() > value.where.end_column - from && around.back() == ',') return;
  Diagnostic d = diagnostics_.make(
      Rule::DecimalComma,
      {where.line, where.line_offset, before.where.column, value.where.end_column});
  d.name = before.name;
  d.index.assign(before.index.begin(), before.index.end());
  d.message = before.text + "," + value.text + " is read as two values, " + before.label() + " = " +
              before.text + " and " + value.label() + " = " + value.text +
              ", and every later value moves up by one";
  d.hint = "the decimal mark is a point: " + before.text + "." + value.text;
  // Holds back the messages about a cut repeat or values left over later in this read, which would
  // follow from the same comma.
  comma_in_read_ = true;
  const std::uint64_t comma_column = before.where.end_column + 1;
  d.fixes.push_back({"write a decimal point", {{where.line, comma_column, comma_column, "."}}});
  diagnostics_.add(std::move(d));
}

}  // namespace tov
