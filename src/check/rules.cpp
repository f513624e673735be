#include "check/rules.h"

#include <array>
#include <vector>

#include "core/failure.h"

namespace tov {
namespace {

constexpr RuleInfo warning_row(std::string_view code, std::string_view name,
                               std::string_view summary, std::string_view example,
                               std::string_view hint = {}) {
  return {code, name, Severity::Warning, summary, example, hint, {}};
}

// One row per Rule, in its order.
constexpr std::array kRules{
    warning_row("W101", "marker-case",
                "a line such as [Rec=6] is no marker: markers are written in lower case",
                "`[Rec=6]`"),
    warning_row("W102", "marker-indented",
                "a line such as ' [rec=6]' is no marker: a marker starts in column 1",
                "` [rec=6]`"),
    warning_row("W103", "marker-unclosed",
                "a marker without \"]\" in columns 7 to 10, such as [rec=6, reads as section 0",
                "`[rec=6` (no `]`)",
                "close the number with \"]\", as in [rec=6]; numbers have at most 4 characters"),
    warning_row("W104", "byte-order-mark",
                "a byte order mark before [rec=1] hides the marker: save the file without it",
                "the bytes EF BB BF, then `[rec=1]`, on the first line"),
    warning_row("W105", "duplicate-marker",
                "a second marker with the same number: only the first one is ever read",
                "`[rec=4]` a second time further down"),
    warning_row("W106", "pair-section-unread",
                "a pair section whose S5C is 2.0 or less: it is never read",
                "S5C of pair 2 is `1.0` and the file has `[rec=13]`"),
    warning_row("W107", "marker-unreached",
                "a marker with a bad number after every section read: never reached",
                "`[rec=ab]` after the final section"),
    warning_row("W201", "pressure-angle-degrees",
                "PRESSANG of 1 or more: the pressure angle is in radians, not degrees",
                "`20.0` for PRESSANG"),
    warning_row("W202", "decimal-comma", "3,0 is two values, 3 and 0: the decimal mark is a point",
                "`3,0` for the module"),
    warning_row("W203", "values-left-over",
                "numbers after the last value of a read: the read passes over them",
                "`0.0 0.0 0.0 0.0` where a read ends after three values",
                "the rest of the line after a read's last value is passed over; a value too many "
                "here may mean one too few before it"),
    warning_row("W204", "repeat-cut",
                "a repeat r*v that reaches past the last value of its read is cut off",
                "`19*0.0` where 18 values are left to read"),
    warning_row(
        "W205", "line-discarded",
        "r* ending a read at a line end passes over the next line, which a later read wanted",
        "`26*0.0 1*` as the last line of section 8's first read",
        "write the nulls as commas, or put a value or a slash after the star"),
    warning_row("W206", "values-after-slash",
                "numbers after a slash: the slash ends the read, they are never read",
                "`/ 1.0 2.0` in the final section"),
    warning_row("W207", "code-indented",
                "a gear code line that starts with a blank: the code is the blank",
                "`  P` as a gear code line", "write the code in column 1"),
    warning_row("W208", "title-indented",
                "a title line that starts with a blank: both title fields shift",
                "` SAMPLE-TRAIN ...` as the title line", "start the title in column 1"),
    warning_row("W209", "teeth-not-whole", "a tooth count that is not a whole number",
                "`20.5` teeth"),
    warning_row("W210", "tip-not-above-root",
                "a tip diameter not above the root diameter of an external gear",
                "TIPDIA `36.0` and ROOTDIA `37.0` of a gear with 20 teeth"),
    warning_row("W211", "module-not-positive", "a module of 0 or below", "`0.0` for the module"),
    warning_row("W212", "gear-count-below-1",
                "a gear count of 0 or below: every list of the model is empty",
                "`0` for the gear count"),
    warning_row("W301", "negative-coefficient",
                "a computed ADDEND, DEDEND or RFILLET that is negative",
                "RFILLET `-6.8` computed from a PRESSANG of `20.0`"),
};
static_assert(kRules.size() == static_cast<std::size_t>(Rule::NegativeCoefficient) + 1);

// The hint the check gives with a conversion error, where it has one.
std::string_view error_hint(Error error) {
  switch (error) {
    case Error::BadReal:
      return "a real number is digits with one point and an optional exponent: 2.5, 2.5E3, "
             "2.5D-3";
    case Error::BadMarker:
      return "a marker number is blanks, an optional sign and digits: [rec=6]";
    default:
      return {};
  }
}

// The short name of a conversion error, as warnings have theirs.
std::string_view error_name(Error error) {
  switch (error) {
    case Error::OutputInquire:
      return "output-inquire";
    case Error::OutputDelete:
      return "output-delete";
    case Error::OutputCreate:
      return "output-create";
    case Error::InputOpen:
      return "input-open";
    case Error::InputRead:
      return "input-read";
    case Error::OutputWrite:
      return "output-write";
    case Error::OutputClose:
      return "output-close";
    case Error::InputClose:
      return "input-close";
    case Error::EndOfFile:
      return "end-of-file";
    case Error::BadMarker:
      return "bad-marker";
    case Error::BadInteger:
      return "bad-integer";
    case Error::IntegerRange:
      return "integer-range";
    case Error::BadReal:
      return "bad-real";
    case Error::RealRange:
      return "real-range";
    case Error::BadRepeat:
      return "bad-repeat";
    case Error::NotANumber:
      return "not-a-number";
    case Error::ValueTooLong:
      return "value-too-long";
    case Error::RecordNumber:
      return "record-number";
    case Error::RecordTooLong:
      return "record-too-long";
    case Error::GearCount:
      return "gear-count";
    case Error::IntOverflow:
      return "count-overflow";
    case Error::FpInvalid:
      return "invalid-operation";
    case Error::FpDivByZero:
      return "division-by-zero";
    case Error::FpOverflow:
      return "float-overflow";
    case Error::MathArgument:
      return "angle-too-large";
    case Error::OutputReplaced:
      return "output-replaced";
    case Error::OutOfMemory:
      return "out-of-memory";
  }
  return {};
}

std::vector<RuleInfo> all_rows() {
  std::vector<RuleInfo> rows;
  for (const ErrorInfo& e : error_table())
    rows.push_back(
        {e.code, error_name(e.error), Severity::Error, e.meaning, {}, error_hint(e.error), {}});
  rows.insert(rows.end(), kRules.begin(), kRules.end());
  return rows;
}

}  // namespace

std::span<const RuleInfo> rule_table() {
  static const std::vector<RuleInfo> rows = all_rows();
  return rows;
}

const RuleInfo& rule_info(Rule rule) {
  return kRules[static_cast<std::size_t>(rule)];
}

const RuleInfo* find_rule(std::string_view code) {
  for (const RuleInfo& row : rule_table())
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace tov
