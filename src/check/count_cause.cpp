/*
 * Explains why a read took the wrong number of values by searching the values it took for the
 * slip. They are first grouped by source line. Three guesses are then tried in order: a number
 * split by a blank, a line whose count is one off, a line typed twice. The first that fits fills
 * `likely`, which shuts out the later ones. The search for a value whose size does not fit its
 * name runs in any case, but names the cause only if nothing before it did.
 */
#include "check/count_cause.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "check/number_text.h"
#include "core/failure.h"
#include "core/float_text.h"
#include "input/free_format.h"

namespace tov {
namespace {

// A run of neighbouring values from one source line. `first` points into the vector of provenance
// entries, so a Line is good only while that vector stays unchanged.
struct Line {
  std::uint64_t number = 0;
  std::size_t count = 0;  // values the read took from it
  const ValueProvenance* first = nullptr;
};

// The number a value's text stands for (the v of r*v), if it is one.
std::optional<double> number_of(const ValueProvenance& v) {
  std::string_view text = v.text;
  // "3*0.5" is judged by its "0.5"; "3*" leaves no text and so has no number.
  if (const auto star = text.find('*'); star != std::string_view::npos)
    text.remove_prefix(star + 1);
  if (text.empty()) return std::nullopt;
  try {
    return parse_float_value(text);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// Why a value cannot be meant for its name, or empty when it may be.
std::string misfit(const ValueProvenance& v, double x, const Workspace& w) {
  const std::string& name = v.name;
  // 17.5 and 2 are misfits, 17 and -20 are not: the sign is ignored, and 0 is let through.
  if (name == "TEETH" && (x != std::trunc(x) || (x != 0.0 && std::fabs(x) < 3.0)))
    return "a tooth count of " + v.text;
  const bool diameter =
      name == "REFDIA" || name == "TIPDIA" || name == "ROOTDIA" || name == "BASEDIA";
  // At a module of 2 a diameter of 3.5 is a misfit and 4 is not. Without a positive module there
  // is nothing to measure against, so the test is skipped.
  if (diameter && x != 0.0 && w.MODULE > 0.0f && std::fabs(x) < 2.0 * w.MODULE)
    return "a diameter of " + v.text + " at a module of " + shortest_float(w.MODULE);
  if (name == "FILLET" && std::fabs(x) >= 1.0) return "a fillet radius of " + v.text + " modules";
  // 1.6 lies just above a right angle in radians (about 1.571), so a 20 meant as degrees is
  // caught.
  if (name == "PRESSANG" && std::fabs(x) >= 1.6) return "a pressure angle of " + v.text;
  if (name == "SHIFT" && std::fabs(x) > 3.0) return "a profile shift of " + v.text + " modules";
  return {};
}

}  // namespace

void note_count_cause(const CheckContext& context, const Provenance& values,
                      Diagnostics& diagnostics, bool too_few, Diagnostic& d) {
  const std::vector<ValueProvenance>& all = values.all();
  std::vector<Line> lines;
  // `read_values` is the index where the current read begins; values of earlier reads must not
  // enter the counts.
  for (std::size_t i = context.read_values; i < all.size(); ++i) {
    const ValueProvenance& v = all[i];
    if (v.where.line == 0) continue;
    if (lines.empty() || lines.back().number != v.where.line)
      lines.push_back({v.where.line, 0, &v});
    ++lines.back().count;
  }
  if (lines.empty()) return;
  std::string likely;
  // A number written with blanks between groups of digits: "0.349 065 84".
  for (std::size_t i = context.read_values + 1; i < all.size() && likely.empty(); ++i) {
    const ValueProvenance& a = all[i - 1];
    const ValueProvenance& b = all[i];
    // `end_column` is the last column of a value, so + 2 means exactly one blank between: "0.349"
    // in columns 1 to 5 needs its "065" at column 7. The three digits must start with 0, which a
    // value of its own would hardly do.
    if (a.where.line == 0 || a.where.line != b.where.line ||
        b.where.column != a.where.end_column + 2 || b.text.size() != 3 || b.text[0] != '0' ||
        !digits_only(b.text, false) || a.text.find('.') == std::string::npos)
      continue;
    d.notes.push_back(diagnostics.note(
        {a.where.line, values.line_offset_of(a.where.line), a.where.column, b.where.end_column},
        "\"" + a.text + " " + b.text +
            "\" looks like one number with a blank between groups of "
            "digits: it is read as more values"));
    likely = "a number written with blanks between its digits (line " +
             std::to_string(a.where.line) + ")";
  }
  // The line whose count breaks the pattern of the lines around it.
  std::map<std::size_t, int> counts;
  // Lines with a single value are left out of the pattern, though such a line can still be blamed
  // when the usual count is 2.
  for (const Line& l : lines)
    if (l.count >= 2) ++counts[l.count];
  if (likely.empty() && !counts.empty()) {
    // The commonest count wins; on a tie the smaller one does, as the map is ordered and
    // max_element returns the first maximum.
    const std::size_t usual =
        std::max_element(counts.begin(), counts.end(), [](const auto& x, const auto& y) {
          return x.second < y.second;
        })->first;
    for (const Line& l : lines) {
      const bool fewer = l.count + 1 == usual;
      const bool more = l.count == usual + 1;
      // The usual count must occur on at least two lines. For counts 8, 8, 7 a short read blames
      // the 7; for 8, 8, 9 a read with values left over blames the 9.
      if (counts[usual] < 2 || !(too_few ? fewer : more)) continue;
      const bool repeat = l.first->origin == ValueOrigin::Repeat;
      d.notes.push_back(diagnostics.note_at_line(
          l.number, "this line holds " + std::to_string(l.count) +
                        " values where the lines around it hold " + std::to_string(usual) +
                        (repeat    ? ": the repeat count may be one off"
                         : too_few ? ": a value may be missing here"
                                   : ": a value may be typed twice")));
      likely = (repeat    ? "a repeat count one off in line "
                : too_few ? "a value missing in line "
                          : "a value typed twice in line ") +
               std::to_string(l.number);
      break;
    }
  }
  // A line typed twice.
  if (likely.empty() && !too_few) {
    // Tried only when values are left over, since a doubled line can add values but not take them
    // away.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].count < 2) continue;
      const std::string a =
          diagnostics.source_text(values.line_offset_of(lines[i - 1].number), 200);
      const std::string b = diagnostics.source_text(values.line_offset_of(lines[i].number), 200);
      if (a != b || lines[i].number != lines[i - 1].number + 1) continue;
      d.notes.push_back(
          diagnostics.note_at_line(lines[i].number, "this line repeats the line before it"));
      likely = "line " + std::to_string(lines[i].number) + " typed twice";
      break;
    }
  }
  // The first value whose size does not fit its name: where the values moved.
  for (std::size_t i = context.read_values; i < all.size(); ++i) {
    const ValueProvenance& v = all[i];
    const std::optional<double> x = number_of(v);
    if (v.where.line == 0 || !x) continue;
    const std::string why = misfit(v, *x, context.w);
    if (why.empty()) continue;
    d.notes.push_back(diagnostics.note(values.span_of(v),
                                       "this value is read as " + v.label() + ", " + why +
                                           ": the values are out of step from here or before"));
    if (likely.empty()) likely = "values out of step before " + v.label();
    break;
  }
  // When no cause is found, the hint that `d` came with stays.
  if (!likely.empty())
    d.hint =
        "likely " + likely +
        (too_few ? ", so the read runs on past its values" : ", so the last values are left over");
}

}  // namespace tov
