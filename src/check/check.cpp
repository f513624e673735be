#include "check/check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <set>

#include "check/source_view.h"
#include "core/failure.h"
#include "core/float_text.h"
#include "core/workspace.h"
#include "input/free_format.h"
#include "output/record_file.h"
#include "sections/convert.h"
#include "sections/records.h"

namespace tov {
namespace {

struct WarningCode {
  std::string_view code;
  std::string_view rule;
};

// Warnings by kind; the table's order is that of the enum.
enum class Warn : std::uint8_t {
  MarkerCase,
  MarkerIndented,
  MarkerUnclosed,
  ByteOrderMark,
  DuplicateMarker,
  PairSectionUnread,
  MarkerUnreached,
  PressureAngleDegrees,
  DecimalComma,
  ValuesLeftOver,
  RepeatCut,
  LineDiscarded,
  ValuesAfterSlash,
  CodeIndented,
  TitleIndented,
  TeethNotWhole,
  TipNotAboveRoot,
  ModuleNotPositive,
  GearCountBelowOne,
  NegativeCoefficient,
};

constexpr std::array kWarnings{
    WarningInfo{"W101", "marker-case",
                "a line such as [Rec=6] is no marker: markers are written in lower case"},
    WarningInfo{"W102", "marker-indented",
                "a line such as ' [rec=6]' is no marker: a marker starts in column 1"},
    WarningInfo{"W103", "marker-unclosed",
                "a marker without \"]\" in columns 7 to 10, such as [rec=6, reads as section 0"},
    WarningInfo{"W104", "byte-order-mark",
                "a byte order mark before [rec=1] hides the marker: save the file without it"},
    WarningInfo{"W105", "duplicate-marker",
                "a second marker with the same number: only the first one is ever read"},
    WarningInfo{"W106", "pair-section-unread",
                "a pair section whose S5C is 2.0 or less: it is never read"},
    WarningInfo{"W107", "marker-unreached",
                "a marker with a bad number after every section read: never reached"},
    WarningInfo{"W201", "pressure-angle-degrees",
                "PRESSANG of 1 or more: the pressure angle is in radians, not degrees"},
    WarningInfo{"W202", "decimal-comma", "3,0 is two values, 3 and 0: the decimal mark is a point"},
    WarningInfo{"W203", "values-left-over",
                "numbers after the last value of a read: the read passes over them"},
    WarningInfo{"W204", "repeat-cut",
                "a repeat r*v that reaches past the last value of its read is cut off"},
    WarningInfo{
        "W205", "line-discarded",
        "r* ending a read at a line end passes over the next line, which a later read wanted"},
    WarningInfo{"W206", "values-after-slash",
                "numbers after a slash: the slash ends the read, they are never read"},
    WarningInfo{"W207", "code-indented",
                "a gear code line that starts with a blank: the code is the blank"},
    WarningInfo{"W208", "title-indented",
                "a title line that starts with a blank: both title fields shift"},
    WarningInfo{"W209", "teeth-not-whole", "a tooth count that is not a whole number"},
    WarningInfo{"W210", "tip-not-above-root",
                "a tip diameter not above the root diameter of an external gear"},
    WarningInfo{"W211", "module-not-positive", "a module of 0 or below"},
    WarningInfo{"W212", "gear-count-below-1",
                "a gear count of 0 or below: every list of the model is empty"},
    WarningInfo{"W301", "negative-coefficient",
                "a computed ADDEND, DEDEND or RFILLET that is negative"},
};

const WarningInfo& warning(Warn w) {
  return kWarnings[static_cast<std::size_t>(w)];
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Whether `token` is a number by the free-format rules, a repeat r*v or r*
// included.
bool is_number(std::string_view token) {
  // Most text after a read is a comment: turn it away before the parse,
  // which reports a non-number by an exception.
  if (token.empty() || token.find_first_not_of("0123456789+-.eEdD*") != std::string_view::npos)
    return false;
  const auto star = token.find('*');
  if (star != std::string_view::npos) {
    const std::string_view count = token.substr(0, star);
    if (count.empty() || count.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    token = token.substr(star + 1);
    if (token.empty()) return true;
  }
  try {
    parse_float_value(token);
  } catch (const Failure&) {
    return false;
  }
  return true;
}

// The end of the values (numbers, not a comment) that `text` starts with,
// or 0 when it starts with none. Of text the read showed only in part
// (`cut`) the last token counts only with a separator after it.
std::size_t leading_numbers(std::string_view text, bool cut) {
  std::size_t numbers_end = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && (is_blank(text[i]) || text[i] == ','))
      ++i;
    std::size_t end = i;
    while (end < text.size() && !is_blank(text[end]) && text[end] != ',' && text[end] != '/')
      ++end;
    if (end == i) return numbers_end;
    if (cut && end == text.size() && text.size() == InputObserver::kObservedRest)
      return numbers_end;
    if (!is_number(text.substr(i, end - i))) return numbers_end;
    numbers_end = end;
    i = end;
  }
}

bool digits_only(std::string_view text, bool sign_allowed) {
  if (sign_allowed && !text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "S11A(I,I+1,I)" for pair p: the name "S11A" and the indices p, p+1, p.
void name_part(std::string_view part, int pair, std::string& name, std::vector<int>& index) {
  const auto open = part.find('(');
  name = std::string(part.substr(0, open));
  std::string_view args = part.substr(open + 1, part.size() - open - 2);
  while (!args.empty()) {
    const auto comma = args.find(',');
    const std::string_view arg = args.substr(0, comma);
    index.push_back(arg == "I" ? pair : pair + 1);
    args = comma == std::string_view::npos ? std::string_view() : args.substr(comma + 1);
  }
}

std::string describe_count(int per_n, int constant, int n) {
  // "9N = 18", "4N-2 = 10", "2"
  const int total = per_n * std::max(n, 0) + constant;
  if (per_n == 0) return std::to_string(total);
  std::string formula = (per_n == 1 ? "" : std::to_string(per_n)) + "N";
  if (constant > 0) formula += "+" + std::to_string(constant);
  if (constant < 0) formula += std::to_string(constant);
  return formula + " = " + std::to_string(total);
}

// Follows the conversion and turns what it sees into diagnostics and
// provenance.
class Checker final : public ConversionObserver {
 public:
  Checker(ByteSource& source, Workspace& workspace, CheckResult& result)
      : source_(source), w_(workspace), result_(result) {
    result_.values.reserve(512);  // a model of six gears has fewer values than that
  }

  // --- sections and reads ---

  void section_started(std::int16_t number, const SectionSpec& spec) override {
    close_section();
    number_ = number;
    section_failed_ = false;
    section_values_ = result_.values.size();
    spec_ = &spec;
    read_ = nullptr;
    located_ = false;
    pending_reject_.reset();
    if (&spec == &final_section()) snapshot_coefficients();
  }

  void section_located(bool found, const LinePosition& /*after_marker*/) override {
    located_ = found;
  }

  void read_started(const SectionRead& read, int gear) override {
    read_ = &read;
    code_gear_ = gear;
    settled_ = 0;
    last_value_target_ = kNoTarget;
    targets_ = 0;
    if (read.kind == SectionRead::Kind::Values) {
      try {
        for (const Field& field : read.fields)
          targets_ += static_cast<std::size_t>(elements(field, w_.NGEAR));
      } catch (const Failure&) {
        targets_ = 0;
      }
    }
  }

  void computation_started() override {
    close_section();
    number_ = 0;
    spec_ = nullptr;
    read_ = nullptr;
    computing_ = true;
  }

  // --- values ---

  void value_settled(std::size_t target, ValueOrigin origin, const InputSpan& where,
                     std::string_view text) override {
    settled_ = target + 1;
    ValueProvenance value = describe_target(target);
    value.origin = origin;
    if (origin == ValueOrigin::Value || origin == ValueOrigin::Repeat) {
      value.where = {where.line, where.column, where.end_column};
      value.text = std::string(text);
      line_offsets_[where.line] = where.line_offset;
      if (origin == ValueOrigin::Value && target == last_value_target_ + 1)
        check_decimal_comma(value, where);
      last_value_ = value;
      last_value_target_ = target;
    } else {
      last_value_target_ = kNoTarget;
      if (origin == ValueOrigin::Null && where.line != 0) {
        last_star_ = where;
        last_star_text_ = std::string(text);
      }
    }
    add_value(std::move(value));
  }

  void value_rejected(std::size_t target, const InputSpan& where, std::string_view text) override {
    pending_reject_ = Rejected{target, where, std::string(text)};
  }

  void repeat_cut(const InputSpan& where, std::string_view text) override {
    Diagnostic d = warn(Warn::RepeatCut, where);
    d.message = "the repeat " + quote_for_report(text) + " reaches past the last value of the " +
                read_name() + " and is cut off there";
    d.hint = "the " + read_name() + " takes " + count_text() + " values";
    add(std::move(d));
  }

  void rest_discarded(const InputSpan& where, std::string_view text, bool after_slash,
                      bool whole_line) override {
    last_value_target_ = kNoTarget;
    if (whole_line) {
      // The line matters only where a later read of the section would take it.
      if (trim(text).empty() || !later_read_in_section()) return;
      Diagnostic d = warn(Warn::LineDiscarded, last_star_);
      d.message = quote_for_report(last_star_text_) + " at the end of line " +
                  std::to_string(last_star_.line) + " ends the " + read_name() +
                  ", and the whole next line is passed over with it";
      d.hint = "write the nulls as commas, or put a value or a slash after the star";
      d.notes.push_back(note(where, "this line is never read"));
      if (section_holds_codes()) d.notes.back().message += ": the gear codes begin after it";
      add(std::move(d));
      return;
    }
    const std::size_t numbers = leading_numbers(text, true);
    if (numbers == 0) return;
    text = text.substr(0, numbers);
    const InputSpan rest = trimmed(where, text);
    if (after_slash) {
      Diagnostic d = warn(Warn::ValuesAfterSlash, rest);
      d.message = "values after the slash are never read: the slash ends the " + read_name();
      add(std::move(d));
      return;
    }
    Diagnostic d = warn(Warn::ValuesLeftOver, rest);
    d.message = "values left over: the " + read_name() + " takes " + count_text() + " values";
    if (settled_ > 0) {
      const ValueProvenance last = describe_target(settled_ - 1);
      d.message += ", the last " + last.label + ",";
      d.name = last.name;
      d.index = last.index;
    }
    d.message += " and ends before " + quote_for_report(trim(text));
    d.hint =
        "the rest of the line after a read's last value is passed over; a value too many "
        "here may mean one too few before it";
    add(std::move(d));
  }

  void text_read(std::size_t field_index, const InputSpan& where, std::string_view text) override {
    if (read_ == nullptr || spec_ == nullptr) return;
    const bool codes = read_->kind == SectionRead::Kind::Codes;
    if (!codes && read_->kind != SectionRead::Kind::Text) return;
    const Field& field = read_->fields[codes ? 0 : field_index];
    const int element = codes ? code_gear_ : 0;
    ValueProvenance value = describe(field, element);
    if (where.line != 0) {
      value.where = {where.line, where.column, where.end_column};
      value.text = std::string(text);
      line_offsets_[where.line] = where.line_offset;
    }
    add_value(value);
    if (where.line == 0 || text.empty() || !is_blank(text[0])) return;
    if (codes) {
      const std::string line = source_line_text(where.line_offset, 80);
      if (trim(line).empty()) return;
      Diagnostic d = warn(Warn::CodeIndented, where);
      d.name = value.name;
      d.index = value.index;
      d.message = "the code of gear " + std::to_string(element + 1) +
                  " is a blank: a code is the first character of its line, and this line is "
                  "indented";
      d.hint = "write the code in column 1";
      add(std::move(d));
    } else if (number_ == 1 && field_index == 0) {
      const std::string line = source_line_text(where.line_offset, 80);
      if (trim(line).empty()) return;
      Diagnostic d = warn(Warn::TitleIndented, where);
      d.name = value.name;
      d.message =
          "the title line starts with a blank: TITLE1 is columns 1 to 12 and TITLE2 "
          "columns 13 to 62 as they stand, so both fields are shifted";
      d.hint = "start the title in column 1";
      add(std::move(d));
    }
  }

  // --- markers ---

  void bracket_line(const LinePosition& line, const char (&scan)[10]) override {
    bracket_ = line;
    const std::string_view head(scan, 5);
    std::string lower(head);
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const InputSpan span{line.line, line.offset, 1, 5};
    if (head != "[rec=" && lower == "[rec=") {
      add_near_miss(Warn::MarkerCase, span, std::string_view(scan, 10).substr(5),
                    "is no marker: a marker is written \"[rec=\" in lower case");
      return;
    }
    if (head != "[rec=") return;
    const std::string_view tail(scan + 6, 4);
    if (tail.find(']') == std::string_view::npos) {
      const std::string shown = trim(std::string_view(scan, 10));
      Diagnostic d = warn(Warn::MarkerUnclosed, {line.line, line.offset, 1, shown.size()});
      d.message =
          "marker line without \"]\" in columns 7 to 10: its number reads as 0, so no "
          "section is found here";
      d.hint = "close the number with \"]\", as in [rec=6]; numbers have at most 4 characters";
      add(std::move(d));
      remember_near_miss(std::string_view(scan, 10).substr(5), span);
    }
  }

  void marker_passed(const LinePosition& line, std::int16_t number) override {
    if (number < 1) return;
    const auto [it, first] = markers_.emplace(number, line.line);
    if (first) {
      line_offsets_[line.line] = line.offset;
      return;
    }
    Diagnostic d = warn(Warn::DuplicateMarker, {line.line, line.offset, 1, 5});
    d.section = number;
    d.message = "a second marker of section " + std::to_string(number) +
                ": every search finds the first one, so the lines after this one are never read";
    d.notes.push_back(note_at_line(
        it->second, "the first marker of section " + std::to_string(number) + " is here"));
    add(std::move(d));
  }

  void indented_bracket(const LinePosition& line, std::string_view text) override {
    const auto bracket = text.find('[');
    if (bracket == std::string_view::npos || text.size() < bracket + 5) return;
    std::string word(text.substr(bracket, 5));
    for (char& c : word)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word != "[rec=") return;
    const InputSpan span{line.line, line.offset, bracket + 1, bracket + 5};
    const bool bom = text.substr(0, bracket).find('\xEF') != std::string_view::npos;
    add_near_miss(bom ? Warn::ByteOrderMark : Warn::MarkerIndented, span, text.substr(bracket + 5),
                  bom ? "is no marker: a byte order mark stands before it"
                      : "is no marker: a marker starts in column 1");
  }

  // --- failures ---

  bool step_failed(const Failure& failure) override {
    const Error error = failure.error();
    Diagnostic d;
    d.severity = Severity::Error;
    d.code = std::string(info(error).code);
    d.section = number_;
    d.message = failure.message();
    const std::optional<std::uint64_t> line = failure.location().line;
    if (computing_ && spec_ == nullptr) {
      describe_computation_failure(failure, d);
    } else if (pending_reject_ && line && pending_reject_->where.line == *line) {
      const Rejected& r = *pending_reject_;
      place(d, r.where);
      const ValueProvenance target = describe_target(r.target);
      d.name = target.name;
      d.index = target.index;
      const bool word = !r.text.empty() && std::isalpha(static_cast<unsigned char>(r.text[0]));
      if (r.text.starts_with("[rec=") || (word && r.target > 0)) {
        d.message =
            read_subject() + " needs " + count_text() + " values; the read took " +
            std::to_string(r.target) + " and ran into " +
            (r.text.starts_with("[rec=") ? "the marker on line " + std::to_string(r.where.line)
                                         : "the text " + quote_for_report(r.text) + " on line " +
                                               std::to_string(r.where.line));
        d.hint = "a value is missing before it (the next one would be " + value_name(target) +
                 "), or one line holds too many values";
        note_gear_count(d);
      } else {
        d.message = value_name(target) + ": " + failure.message();
        if (error == Error::BadReal && !word && r.text.find(',') == std::string::npos)
          d.hint =
              "a real number is digits with one point and an optional exponent: 2.5, "
              "2.5E3, 2.5D-3";
      }
    } else if (error == Error::EndOfFile && !located_ && spec_ != nullptr) {
      d.message =
          section_name() + " is missing: no line [rec=" + std::to_string(number_) + "] in the file";
      for (const NearMiss& miss : near_misses_) {
        if (miss.number == number_ && d.notes.size() < 4) {
          d.notes.push_back(note(
              {miss.where.line, miss.where.line_offset, miss.where.column, miss.where.end_column},
              "this line is almost its marker"));
        }
      }
    } else if (error == Error::EndOfFile && read_ != nullptr &&
               read_->kind == SectionRead::Kind::Values) {
      d.message = read_subject() + " needs " + count_text() + " values; the read took " +
                  std::to_string(settled_) + " and reached the end of the file";
      note_gear_count(d);
    } else if (error == Error::EndOfFile) {
      d.message =
          section_name() + " ends with the file: it needs more lines (" + failure.message() + ")";
    } else if (error == Error::GearCount || error == Error::RecordNumber ||
               error == Error::IntOverflow) {
      // The gear count is the cause: point at it.
      if (const ValueProvenance* n = find_value(2, "NGEAR", {}); n != nullptr && n->where.line) {
        place(d,
              {n->where.line, line_offset_of(n->where.line), n->where.column, n->where.end_column});
        d.section = 2;
        d.name = "NGEAR";
      }
    } else if (line && bracket_ && bracket_->line == *line) {
      place(d, {bracket_->line, bracket_->offset, 1, 10});
      d.hint = "a marker number is blanks, an optional sign and digits: [rec=6]";
    } else if (line) {
      place(d, {*line, line_offset_of(*line), 1, 1});
    }
    pending_reject_.reset();
    section_failed_ = true;
    // The failed section writes no record: its values go nowhere.
    if (number_ >= 1) {
      for (std::size_t i = section_values_; i < result_.values.size(); ++i) {
        result_.values[i].record.reset();
        result_.values[i].offset.reset();
      }
    }
    // A repeat of the same error (a bad marker that every later search meets
    // again) says nothing new.
    const bool repeated = line && seen_errors_.count({d.code, *line}) != 0;
    if (line) seen_errors_.insert({d.code, *line});
    ++failed_sections_[number_];
    if (!repeated) add(std::move(d));

    const bool gear_count_unknown = number_ == 2 && !gear_count_read_ && error != Error::GearCount;
    if (error == Error::GearCount || error == Error::IntOverflow || error == Error::RecordNumber ||
        error == Error::InputRead || gear_count_unknown) {
      result_.stopped = true;
      Diagnostic stop;
      stop.severity = Severity::Note;
      stop.message =
          "the check stops here: the gear count sets the length of every later list "
          "and the numbers of the last sections, so they cannot be read";
      if (error == Error::InputRead) stop.message = "the check stops here: the file cannot be read";
      add(std::move(stop));
      return false;
    }
    return true;
  }

  void late_failure(const Failure& failure) override {
    if (!bracket_) return;
    Diagnostic d = warn(Warn::MarkerUnreached, {bracket_->line, bracket_->offset, 1, 10});
    d.message = failure.message() +
                "; no search reaches it, but a search for a section placed "
                "after it would fail here";
    add(std::move(d));
  }

  // --- after the run ---

  void finish(bool complete) {
    if (!complete) return;
    close_section();
    const int n = w_.NGEAR;
    const int gears = gear_entries(w_.NGEAR);
    if (ok(2) && w_.NGEAR < 1) {
      Diagnostic d = warn_at(Warn::GearCountBelowOne, 2, "NGEAR", {});
      d.message = "the gear count is " + std::to_string(w_.NGEAR) +
                  ": no list of any section holds a value";
      add(std::move(d));
    }
    if (ok(3)) {
      if (!(w_.MODULE > 0.0f)) {
        Diagnostic d = warn_at(Warn::ModuleNotPositive, 3, "MODULE", {});
        d.message = "MODULE is " + shortest_float(w_.MODULE) +
                    ": the module of the gear train must be above 0";
        add(std::move(d));
      }
      for (int g = 0; g < gears; ++g) {
        const float z = w_.TEETH[g];
        if (z == std::trunc(z)) continue;
        Diagnostic d = warn_at(Warn::TeethNotWhole, 3, "TEETH", {g + 1});
        d.message = "TEETH of gear " + std::to_string(g + 1) + " is " + shortest_float(z) +
                    ": a tooth count is a whole number";
        add(std::move(d));
      }
    }
    if (ok(6)) {
      const float alpha = w_.PRESSANG;
      if (alpha >= 1.0f) {
        Diagnostic d = warn_at(Warn::PressureAngleDegrees, 6, "PRESSANG", {});
        d.message = "PRESSANG is " + shortest_float(alpha) +
                    ": the pressure angle is in radians, and this looks like degrees";
        if (alpha <= 90.0f) {
          d.hint = "PRESSANG is in radians: " + shortest_float(alpha) + " degrees is " +
                   shortest_float(static_cast<float>(alpha * std::numbers::pi / 180.0));
        }
        add(std::move(d));
      }
      for (int g = 0; g < gears; ++g) {
        if (!(w_.TEETH[g] > 0.0f) || w_.TIPDIA[g] > w_.ROOTDIA[g]) continue;
        if (w_.TIPDIA[g] == 0.0f && w_.ROOTDIA[g] == 0.0f) continue;  // not given
        Diagnostic d = warn_at(Warn::TipNotAboveRoot, 6, "TIPDIA", {g + 1});
        d.message = "TIPDIA of gear " + std::to_string(g + 1) + " is " +
                    shortest_float(w_.TIPDIA[g]) + ", not above its ROOTDIA of " +
                    shortest_float(w_.ROOTDIA[g]) + ", for an external gear";
        note_value(d, 6, "ROOTDIA", {g + 1}, "ROOTDIA of gear " + std::to_string(g + 1));
        add(std::move(d));
      }
    }
    if (ok(5)) {
      for (int p = 0; p < pair_entries(w_.NGEAR); ++p) {
        const int number = p + 12;
        if (w_.S5C[p] > 2.0f || number > n + 10) continue;
        const auto marker = markers_.find(static_cast<std::int16_t>(number));
        if (marker == markers_.end()) continue;
        Diagnostic d =
            warn(Warn::PairSectionUnread, {marker->second, line_offset_of(marker->second), 1, 5});
        d.section = number;
        d.message = "section " + std::to_string(number) +
                    " is never read: it is the pair "
                    "section of gears " +
                    std::to_string(p + 1) + " and " + std::to_string(p + 2) + ", and S5C of pair " +
                    std::to_string(p + 1) + " is " + shortest_float(w_.S5C[p]) +
                    "; only a value above 2.0 calls for it";
        note_value(d, 5, "S5C", {p + 1}, "S5C of pair " + std::to_string(p + 1));
        add(std::move(d));
      }
    }
    report_negative_coefficients();
  }

 private:
  struct Rejected {
    std::size_t target;
    InputSpan where;
    std::string text;
  };
  struct NearMiss {
    int number;
    InputSpan where;
  };
  struct Coefficient {
    std::string_view name;
    int gear;
    float value;
  };

  // A section that ends without a failure has written its record; where an
  // earlier section's record had the same number (a gear count below -1
  // makes sections N+11 to N+13 numbers of the first eleven), the earlier
  // values are no longer in the file.
  void close_section() {
    if (number_ < 1 || section_failed_) return;
    for (std::size_t i = 0; i < section_values_; ++i) {
      ValueProvenance& v = result_.values[i];
      if (v.record == number_) {
        v.record.reset();
        v.offset.reset();
      }
    }
    number_ = 0;
  }

  // --- naming ---

  ValueProvenance describe(const Field& field, int element) const {
    ValueProvenance value;
    value.section = number_;
    value.name = std::string(field.name);
    value.size = element_size(field);
    value.type = field.kind == FieldKind::Int16  ? ValueType::Int
                 : field.kind == FieldKind::Text ? ValueType::Text
                                                 : ValueType::Real;
    value.label = value.name;
    if (!field.parts.empty()) {
      const int pair = field.extent == Extent::One ? number_ - 11 : element / field.group + 1;
      name_part(field.parts[static_cast<std::size_t>(element % field.group)], pair, value.name,
                value.index);
      value.label = value.name + "(";
      for (std::size_t i = 0; i < value.index.size(); ++i)
        value.label.append(i ? "," : "").append(std::to_string(value.index[i]));
      value.label += ")";
    } else if (field.extent != Extent::One) {
      value.index.push_back(element + 1);
      value.label += (field.extent == Extent::PerGear ? " of gear " : " of pair ") +
                     std::to_string(element + 1);
    }
    if (spec_ == nullptr || number_ < 1) return value;
    const std::span<const Field> record = spec_->record;
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (record[i].name != field.name) continue;
      try {
        value.record = number_;
        value.offset = static_cast<std::uint64_t>(number_ - 1) * kRecordSize +
                       field_offset(record, i, w_.NGEAR) +
                       static_cast<std::uint64_t>(element) * element_size(field);
      } catch (const Failure&) {
        value.record.reset();
        value.offset.reset();
      }
      break;
    }
    return value;
  }

  ValueProvenance describe_target(std::size_t target) const {
    if (read_ != nullptr) {
      std::size_t left = target;
      for (const Field& field : read_->fields) {
        std::size_t count = 0;
        try {
          count = static_cast<std::size_t>(elements(field, w_.NGEAR));
        } catch (const Failure&) {
          break;
        }
        if (left < count) return describe(field, static_cast<int>(left));
        left -= count;
      }
    }
    ValueProvenance unknown;
    unknown.section = number_;
    unknown.name = "value " + std::to_string(target + 1);
    unknown.label = unknown.name;
    return unknown;
  }

  static const std::string& value_name(const ValueProvenance& value) { return value.label; }

  std::string section_name() const { return "section " + std::to_string(number_); }

  // "section 6" for a section of one read, else "read 3 of section 8".
  std::string read_subject() const {
    if (spec_ != nullptr && spec_->reads.size() == 1) return section_name();
    return read_name();
  }

  std::string read_name() const {
    if (spec_ == nullptr) return "read";
    if (spec_->reads.size() == 1) return "read of " + section_name();
    for (std::size_t i = 0; i < spec_->reads.size(); ++i)
      if (&spec_->reads[i] == read_)
        return "read " + std::to_string(i + 1) + " of " + section_name();
    return "read of " + section_name();
  }

  // The number of values of the current read, as a formula in N.
  std::string count_text() const {
    if (read_ == nullptr) return "?";
    int per_n = 0;
    int constant = 0;
    for (const Field& field : read_->fields) {
      switch (field.extent) {
        case Extent::One:
          constant += field.group;
          break;
        case Extent::PerGear:
          per_n += field.group;
          break;
        case Extent::PerPair:
          per_n += field.group;
          constant -= field.group;
          break;
      }
    }
    if (w_.NGEAR < 1 || static_cast<std::size_t>(per_n * w_.NGEAR + constant) != targets_)
      return std::to_string(targets_);  // a small N, where the formula does not hold
    return describe_count(per_n, constant, w_.NGEAR);
  }

  bool later_read_in_section() const {
    return spec_ != nullptr && !spec_->reads.empty() && &spec_->reads.back() != read_;
  }

  bool section_holds_codes() const {
    if (spec_ == nullptr) return false;
    bool after = false;
    for (const SectionRead& read : spec_->reads) {
      if (&read == read_) after = true;
      if (after && read.kind == SectionRead::Kind::Codes) return true;
    }
    return false;
  }

  // --- diagnostics ---

  Diagnostic warn(Warn kind, const InputSpan& where) {
    Diagnostic d;
    d.severity = Severity::Warning;
    d.code = std::string(warning(kind).code);
    d.rule = std::string(warning(kind).rule);
    d.section = number_;
    place(d, where);
    return d;
  }

  // A warning about a value, placed at the value as it was read.
  Diagnostic warn_at(Warn kind, int section, std::string_view name, const std::vector<int>& index) {
    const ValueProvenance* value = find_value(section, name, index);
    InputSpan where;
    if (value != nullptr && value->where.line != 0) {
      where = {value->where.line, line_offset_of(value->where.line), value->where.column,
               value->where.end_column};
    }
    Diagnostic d = warn(kind, where);
    d.section = section;
    d.name = std::string(name);
    d.index = index;
    return d;
  }

  // The first count error of a run also shows where N was set: a wrong gear
  // count makes every later section too short or too long.
  void note_gear_count(Diagnostic& d) {
    if (gear_count_noted_ || number_ < 3 || w_.NGEAR < 1) return;
    gear_count_noted_ = true;
    const ValueProvenance* n = find_value(2, "NGEAR", {});
    if (n == nullptr || n->where.line == 0) return;
    d.notes.push_back(
        note({n->where.line, line_offset_of(n->where.line), n->where.column, n->where.end_column},
             "the gear count N = " + n->text + " is set here"));
  }

  void note_value(Diagnostic& d, int section, std::string_view name, const std::vector<int>& index,
                  const std::string& what) {
    const ValueProvenance* value = find_value(section, name, index);
    if (value == nullptr || value->where.line == 0) return;
    d.notes.push_back(note({value->where.line, line_offset_of(value->where.line),
                            value->where.column, value->where.end_column},
                           what + " is " + value->text + " here"));
  }

  const ValueProvenance* find_value(int section, std::string_view name,
                                    const std::vector<int>& index) const {
    for (auto it = result_.values.rbegin(); it != result_.values.rend(); ++it)
      if (it->section == section && it->name == name && it->index == index) return &*it;
    return nullptr;
  }

  // Where a diagnostic points, with its source line unless it is beyond
  // the number kept (it is then only counted).
  void place(Diagnostic& d, const InputSpan& where) {
    d.where = {where.line, where.column, where.end_column};
    if (where.line == 0 || result_.diagnostics.size() >= kMaxDiagnostics) return;
    const ShownLine shown = show_line(source_, where.line_offset, where.column, where.end_column);
    d.source_line = shown.text;
    d.caret_column = shown.caret_column;
    d.caret_width = shown.caret_width;
  }

  DiagnosticNote note(const InputSpan& where, std::string message) {
    DiagnosticNote n;
    n.where = {where.line, where.column, where.end_column};
    n.message = std::move(message);
    if (where.line != 0 && result_.diagnostics.size() < kMaxDiagnostics) {
      const ShownLine shown = show_line(source_, where.line_offset, where.column, where.end_column);
      n.source_line = shown.text;
      n.caret_column = shown.caret_column;
      n.caret_width = shown.caret_width;
    }
    return n;
  }

  DiagnosticNote note_at_line(std::uint64_t line, std::string message) {
    return note({line, line_offset_of(line), 1, 5}, std::move(message));
  }

  void add(Diagnostic d) {
    if (d.severity == Severity::Error) ++result_.errors;
    if (d.severity == Severity::Warning) ++result_.warnings;
    if (result_.diagnostics.size() < kMaxDiagnostics) {
      result_.diagnostics.push_back(std::move(d));
    } else if (!capped_) {
      capped_ = true;
      Diagnostic more;
      more.severity = Severity::Note;
      more.message = "more than " + std::to_string(kMaxDiagnostics) +
                     " diagnostics: the rest are counted but not shown";
      result_.diagnostics.push_back(std::move(more));
    }
  }

  void add_value(ValueProvenance value) {
    if (value.section == 2 && value.name == "NGEAR") {
      gear_count_read_ = true;
      result_.gears = w_.NGEAR;
    }
    result_.values.push_back(std::move(value));
  }

  void add_near_miss(Warn kind, const InputSpan& where, std::string_view after_equals,
                     const std::string& what) {
    Diagnostic d = warn(kind, where);
    const int number = remember_near_miss(after_equals, where);
    d.section = number;
    d.message = "this line " + what;
    if (number > 0) d.message += "; section " + std::to_string(number) + " is not found by it";
    d.hint = "write the marker as [rec=" + (number > 0 ? std::to_string(number) : "N") +
             "] from column 1";
    add(std::move(d));
  }

  int remember_near_miss(std::string_view after_equals, const InputSpan& where) {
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

  InputSpan trimmed(const InputSpan& where, std::string_view text) const {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return {where.line, where.line_offset, where.column + first, where.column + last};
  }

  std::uint64_t line_offset_of(std::uint64_t line) const {
    const auto it = line_offsets_.find(line);
    if (it != line_offsets_.end()) return it->second;
    if (bracket_ && bracket_->line == line) return bracket_->offset;
    return 0;
  }

  std::string source_line_text(std::uint64_t offset, std::size_t size) {
    std::string text(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      const std::size_t n = source_.read_at(offset + got, {text.data() + got, size - got});
      if (n == 0) break;
      got += n;
    }
    text.resize(got);
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
  }

  // --- the decimal comma ---

  void check_decimal_comma(const ValueProvenance& value, const InputSpan& where) {
    const ValueProvenance& before = last_value_;
    if (value.type != ValueType::Real || before.type != ValueType::Real) return;
    if (before.where.line != value.where.line || before.where.end_column + 2 != value.where.column)
      return;
    if (!digits_only(before.text, true) || !digits_only(value.text, false)) return;
    // Read "x3,0y" around the pair: a comma between them and none next to it.
    const std::uint64_t from = before.where.column > 1 ? before.where.column - 2 : 0;
    const std::string around =
        source_line_text(where.line_offset + from, value.where.end_column + 1 - from);
    const std::size_t comma = before.where.end_column - from;
    if (comma >= around.size() || around[comma] != ',') return;
    if (before.where.column > 1 && !around.empty() && around[0] == ',') return;
    if (around.size() > value.where.end_column - from && around.back() == ',') return;
    Diagnostic d = warn(Warn::DecimalComma, {where.line, where.line_offset, before.where.column,
                                             value.where.end_column});
    d.name = before.name;
    d.index = before.index;
    d.message = before.text + "," + value.text + " is read as two values, " + value_name(before) +
                " = " + before.text + " and " + value_name(value) + " = " + value.text +
                ", and every later value moves up by one";
    d.hint = "the decimal mark is a point: " + before.text + "." + value.text;
    add(std::move(d));
  }

  // --- the computation ---

  void describe_computation_failure(const Failure& failure, Diagnostic& d) {
    const std::string& step = failure.location().step;
    d.section = 0;
    d.message = step + ": " + failure.message();
    int gear = 1;
    if (const auto at = step.find("gear "); at != std::string::npos)
      gear = std::atoi(step.c_str() + at + 5);
    const std::vector<int> g{gear};
    const bool fillet = step.find("RFILLET") != std::string::npos;
    std::vector<std::pair<std::string_view, std::pair<int, std::vector<int>>>> inputs;
    if (w_.MODULE == 0.0f) inputs.push_back({"MODULE", {3, {}}});
    if (fillet) inputs.push_back({"PRESSANG", {6, {}}});
    if (step.find("SN12A") != std::string::npos) {
      inputs.push_back({"SN12A", {w_.NGEAR + 12, g}});
    } else {
      inputs.push_back({"TIPDIA", {6, g}});
      if (step.find("dedend") != std::string::npos || step.find("DEDEND") != std::string::npos ||
          fillet)
        inputs.push_back({"ROOTDIA", {6, g}});
    }
    if (w_.MODULE != 0.0f) inputs.push_back({"MODULE", {3, {}}});
    inputs.push_back({"REFDIA", {5, g}});
    inputs.push_back({"SHIFT", {6, g}});
    bool placed = false;
    for (const auto& [name, at] : inputs) {
      const ValueProvenance* value = find_value(at.first, name, at.second);
      if (value == nullptr || value->where.line == 0) continue;
      const InputSpan span{value->where.line, line_offset_of(value->where.line),
                           value->where.column, value->where.end_column};
      ValueProvenance named = *value;
      if (!placed) {
        place(d, span);
        d.section = value->section;
        d.name = value->name;
        d.index = value->index;
        placed = true;
        continue;
      }
      if (d.notes.size() < 4)
        d.notes.push_back(note(span, value_name(named) + " is " + value->text + " here"));
    }
    if (w_.MODULE == 0.0f) d.hint = "MODULE is 0: the coefficients are in units of the module";
  }

  void snapshot_coefficients() {
    coefficients_.clear();
    // Coefficients from a failed computation or from inputs a failed
    // section left out say nothing about the model.
    if (!ok(0) || !ok(3) || !ok(5) || !ok(6) || !ok(w_.NGEAR + 12)) return;
    for (int g = 0; g < gear_entries(w_.NGEAR); ++g) {
      if (w_.ADDEND[g] < 0) coefficients_.push_back({"ADDEND", g, w_.ADDEND[g]});
      if (w_.DEDEND[g] < 0) coefficients_.push_back({"DEDEND", g, w_.DEDEND[g]});
      if (w_.RFILLET[g] < 0) coefficients_.push_back({"RFILLET", g, w_.RFILLET[g]});
    }
  }

  void report_negative_coefficients() {
    const int final_number = w_.NGEAR + 13;
    const int n12 = w_.NGEAR + 12;
    for (const Coefficient& c : coefficients_) {
      const std::vector<int> g{c.gear + 1};
      const ValueProvenance* given = find_value(final_number, c.name, g);
      if (given != nullptr &&
          (given->origin == ValueOrigin::Value || given->origin == ValueOrigin::Repeat))
        continue;  // the final section replaces it
      const bool diameters = w_.SN12D[c.gear] != 0.0f;
      const bool tip_given = !diameters && w_.SN12A[c.gear] >= 1.0f;
      std::pair<int, std::string_view> from{6, "TIPDIA"};
      if (c.name == "ADDEND" && !diameters) from = {n12, "SN12A"};
      if (c.name == "DEDEND")
        from = diameters ? std::pair{6, std::string_view("ROOTDIA")}
                         : std::pair{n12, std::string_view("SN12B")};
      if (c.name == "RFILLET")
        from = diameters ? std::pair{6, std::string_view("PRESSANG")}
                         : std::pair{6, std::string_view("FILLET")};
      const std::vector<int> index = from.second == "PRESSANG" ? std::vector<int>{} : g;
      Diagnostic d = warn_at(Warn::NegativeCoefficient, from.first, from.second, index);
      d.section = final_number;
      d.name = std::string(c.name);
      d.index = g;
      d.message = "the computed " + std::string(c.name) + " of gear " + std::to_string(c.gear + 1) +
                  " is " + shortest_float(c.value) +
                  ": a tooth-profile coefficient is not "
                  "negative";
      const char* kind = diameters   ? "from its diameters"
                         : tip_given ? "from SN12A as its tip "
                                       "diameter"
                                     : "from its coefficients";
      d.message +=
          std::string(" (gear ") + std::to_string(c.gear + 1) + " takes its profile " + kind + ")";
      if (c.name == "RFILLET" && diameters) {
        note_value(d, 6, "TIPDIA", g, "TIPDIA of gear " + std::to_string(c.gear + 1));
        note_value(d, 6, "ROOTDIA", g, "ROOTDIA of gear " + std::to_string(c.gear + 1));
        if (w_.PRESSANG >= 1.0f) d.hint = "PRESSANG is in radians";
      }
      if (c.name == "ADDEND" && diameters) {
        note_value(d, 5, "REFDIA", g, "REFDIA of gear " + std::to_string(c.gear + 1));
      }
      add(std::move(d));
    }
  }

  bool ok(int section) const { return failed_sections_.count(section) == 0; }

  ByteSource& source_;
  Workspace& w_;
  CheckResult& result_;

  std::int16_t number_ = 0;
  const SectionSpec* spec_ = nullptr;
  const SectionRead* read_ = nullptr;
  int code_gear_ = 0;
  bool located_ = false;
  bool section_failed_ = false;
  std::size_t section_values_ = 0;  // values read before the current section
  bool computing_ = false;
  bool gear_count_read_ = false;
  bool gear_count_noted_ = false;
  bool capped_ = false;

  std::size_t targets_ = 0;
  std::size_t settled_ = 0;
  std::optional<Rejected> pending_reject_;
  static constexpr std::size_t kNoTarget = SIZE_MAX - 1;  // +1 matches no target
  ValueProvenance last_value_;
  std::size_t last_value_target_ = kNoTarget;
  InputSpan last_star_;
  std::string last_star_text_;

  std::optional<LinePosition> bracket_;
  std::map<std::int16_t, std::uint64_t> markers_;  // number: line of the first marker
  std::vector<NearMiss> near_misses_;
  std::map<std::uint64_t, std::uint64_t> line_offsets_;  // of lines that values came from
  std::set<std::pair<std::string, std::uint64_t>> seen_errors_;
  std::map<int, int> failed_sections_;
  std::vector<Coefficient> coefficients_;
};

// Keeps no record: the check writes nothing.
class NoRecords final : public RecordSink {
 public:
  void store(std::int16_t, const RecordBytes&) override {}
};

}  // namespace

std::span<const WarningInfo> warning_table() {
  return kWarnings;
}

CheckResult check(ByteSource& source) {
  CheckResult result;
  auto workspace = std::make_unique<Workspace>();
  TextInput input(source);
  NoRecords records;
  Checker checker(source, *workspace, result);
  bool complete = true;
  try {
    convert(input, records, *workspace, checker);
  } catch (const Failure& failure) {
    complete = false;
    if (!result.stopped) {
      // A failure outside every step (a 16-bit overflow of a section number).
      checker.step_failed(failure);
    }
    if (failure.error() == Error::InputRead) throw;
  }
  checker.finish(complete && !result.stopped);
  return result;
}

CheckResult check(std::string_view input) {
  MemorySource source(input);
  return check(source);
}

}  // namespace tov
