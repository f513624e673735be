/*
 * Turns a failure met while reading or computing a section into one diagnostic, and decides
 * whether the check can go on. A value that could not be taken is first parked by
 * `value_rejected`; `step_failed` then picks the description that fits, from a failed computation
 * down to a bare line number. It marks the section as failed in the context and the provenance,
 * and drops errors that repeat or that follow from failed inputs. It returns false, after a
 * closing note, when the gear count or the file itself can no longer be relied on.
 */
#include "check/failure_diagnostics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "check/count_cause.h"
#include "core/escape.h"
#include "core/float_text.h"
#include "geometry/tooth_profile.h"
#include "input/free_format.h"
#include "sections/records.h"
#include "sections/run_plan.h"

namespace tov {
namespace {

// The inputs of a failed quantity of the tooth-profile computation, the
// likeliest cause first: an angle in degrees, the quantity's own value,
// then MODULE, REFDIA and SHIFT. A failure points at the first input that
// was read from a place, with notes at the next ones. A MODULE of 0 goes
// first whatever the quantity.
std::vector<ProfileInput> blamed_inputs(const Location& where, bool module_zero) {
  const auto rank = [](const ProfileInput& input) {
    return input.name == "PRESSANG" ? 0
           : input.name == "MODULE" ? 2
           : input.name == "REFDIA" ? 3
           : input.name == "SHIFT"  ? 4
                                    : 1;
  };
  // A failure tied to no gear is looked up as one of gear 1, so that the inputs have an index.
  const int gear = where.gear > 0 ? where.gear : 1;
  const ProfileInputs inputs = quantity_inputs(where.quantity, gear, where.mate);
  std::vector<ProfileInput> blamed(inputs.begin(), inputs.end());
  // The sort is stable: inputs of equal rank keep the order in which `quantity_inputs` gives them.
  std::stable_sort(blamed.begin(), blamed.end(),
                   [&](const ProfileInput& a, const ProfileInput& b) { return rank(a) < rank(b); });
  if (module_zero) {
    // Removed before it is put in front, so MODULE is not listed twice. Its gear 0 means that the
    // value has no index.
    std::erase_if(blamed, [](const ProfileInput& i) { return i.name == "MODULE"; });
    blamed.insert(blamed.begin(), {"MODULE", 0});
  }
  return blamed;
}

// Characters outside ASCII that people type for ASCII ones, by their UTF-8
// bytes: the name, and the ASCII text to write where that is certain.
struct LookAlike {
  // Empty only for the fullwidth digits, which are matched by byte range instead of by one fixed
  // sequence.
  std::string_view bytes;
  std::string_view name;
  std::string_view ascii;  // empty: no certain replacement
  std::string_view advice;
};

// A row without ASCII text gives advice only: a single such character in a value is enough to
// withhold the automatic fix for all of it.
constexpr LookAlike kLookAlikes[] = {
    {"\xE2\x88\x92", "U+2212 MINUS SIGN", "-", "write the ASCII minus \"-\""},
    {"\xEF\xBC\x8D", "U+FF0D FULLWIDTH HYPHEN-MINUS", "-", "write the ASCII minus \"-\""},
    {"\xE2\x80\x93", "U+2013 EN DASH", "", "a minus is the ASCII \"-\""},
    {"\xC2\xA0", "U+00A0 NO-BREAK SPACE", " ", "separate values with an ASCII blank"},
    {"\xE2\x80\xAF", "U+202F NARROW NO-BREAK SPACE", " ", "separate values with an ASCII blank"},
    {"\xE2\x80\x89", "U+2009 THIN SPACE", " ", "separate values with an ASCII blank"},
    {"\xEF\xBC\x8E", "U+FF0E FULLWIDTH FULL STOP", ".", "write the ASCII point \".\""},
    {"\xC2\xB0", "U+00B0 DEGREE SIGN", "", "angles are plain numbers in radians"},
    {"\xE2\x80\x98", "U+2018 LEFT SINGLE QUOTATION MARK", "", "values stand without quotes"},
    {"\xE2\x80\x99", "U+2019 RIGHT SINGLE QUOTATION MARK", "", "values stand without quotes"},
    {"\xE2\x80\x9C", "U+201C LEFT DOUBLE QUOTATION MARK", "", "values stand without quotes"},
    {"\xE2\x80\x9D", "U+201D RIGHT DOUBLE QUOTATION MARK", "", "values stand without quotes"},
    {"\xC3\x97", "U+00D7 MULTIPLICATION SIGN", "", "a repeat is written with \"*\": 3*0.0"},
};

// The look-alike at `text[i]`, a fullwidth digit included (written into
// `digit`), or nullptr.
const LookAlike* look_alike_at(std::string_view text, std::size_t i, std::string& digit) {
  static constexpr LookAlike kFullwidthDigit{"", "a FULLWIDTH DIGIT (U+FF10 to U+FF19)", "",
                                             "write ASCII digits"};
  // `substr` shortens at the end of the text, so a sequence that is cut off there does not match.
  for (const LookAlike& l : kLookAlikes)
    if (text.substr(i, l.bytes.size()) == l.bytes) return &l;
  // The ten digits are the bytes EF BC 90 to EF BC 99, so a third byte of 0x95 gives '5'. The
  // casts matter where char is signed, as 0x90 would then compare as negative. `digit` is written
  // in this branch alone, which is how the caller tells a digit from a table row.
  if (text.size() - i >= 3 && text.substr(i, 2) == "\xEF\xBC" &&
      static_cast<unsigned char>(text[i + 2]) >= 0x90 &&
      static_cast<unsigned char>(text[i + 2]) <= 0x99) {
    digit =
        std::string(1, static_cast<char>('0' + (static_cast<unsigned char>(text[i + 2]) - 0x90)));
    return &kFullwidthDigit;
  }
  return nullptr;
}

}  // namespace

FailureDiagnostics::FailureDiagnostics(CheckContext& context, CheckResult& result,
                                       Provenance& values, Diagnostics& diagnostics,
                                       const MarkerLint& markers)
    : context_(context),
      result_(result),
      values_(values),
      diagnostics_(diagnostics),
      markers_(markers) {}

// The text is copied because it is used only later, when `step_failed` describes the failure. A
// second rejection before then replaces the first.
void FailureDiagnostics::value_rejected(std::size_t target, const InputSpan& where,
                                        std::string_view text) {
  pending_reject_ = Rejected{target, where, std::string(text)};
}

bool FailureDiagnostics::step_failed(const Failure& failure) {
  const Error error = failure.error();
  Diagnostic d = diagnostics_.error(failure);
  const std::optional<std::uint64_t> line = failure.location().line;
  const std::int16_t number = context_.number;
  // The order of these cases matters. A computation has no section spec and is taken first; the
  // three end-of-file cases run from the narrowest to the widest, so the last one takes what the
  // others leave.
  if (context_.computing && context_.spec == nullptr) {
    describe_computation_failure(failure, d);
  } else if (pending_reject_ && line && pending_reject_->where.line == *line) {
    // The parked value explains this failure only if both are on the same line; otherwise the
    // later cases get their turn.
    describe_rejected(failure, d);
  } else if (error == Error::EndOfFile && !context_.located && context_.spec != nullptr) {
    // The file ended while the section's marker was still being looked for, so the section is
    // absent and not merely short.
    describe_missing_section(d);
  } else if (error == Error::EndOfFile && context_.read != nullptr &&
             context_.read->kind == SectionRead::Kind::Values) {
    // The marker was found, but the file ended inside a list of values; a wrong gear count is a
    // common reason, hence the note below.
    d.message = context_.read_subject() + " needs " + context_.count_text() +
                " values; the read took " + std::to_string(context_.settled) +
                " and reached the end of the file";
    diagnostics_.note_gear_count(d);
  } else if (error == Error::EndOfFile) {
    d.message = context_.section_name() + " ends with the file: it needs more lines (" +
                failure.message() + ")";
  } else if (error == Error::GearCount || error == Error::RecordNumber ||
             error == Error::IntOverflow) {
    // The gear count is the cause: point at it.
    if (const ValueProvenance* n = values_.find(2, "NGEAR", {}); n != nullptr && n->where.line) {
      // If NGEAR has no place in the input, the diagnostic keeps the current section and points
      // nowhere.
      diagnostics_.place_at(d, *n);
      d.section = 2;
      d.name = "NGEAR";
    }
  } else if (line && context_.bracket && context_.bracket->line == *line) {
    // Covers the first ten columns, where the marker stands. The failure's code must have a row in
    // the rule table, since the hint is taken from there.
    diagnostics_.place(d, {context_.bracket->line, context_.bracket->offset, 1, 10});
    d.hint = std::string(find_rule(d.code)->hint);
  } else if (line) {
    diagnostics_.place(d, {*line, values_.line_offset_of(*line), 1, 1});
  }
  // Cleared whichever case applied, so that this value is not blamed for a later failure on the
  // same line.
  pending_reject_.reset();
  context_.section_failed = true;
  values_.section_failed();
  // A repeat of the same error (a bad marker that every later search meets
  // again) says nothing new.
  const bool repeated = line && seen_errors_.count({d.code, *line}) != 0;
  if (line) seen_errors_.insert({d.code, *line});
  if (line) context_.error_lines.insert(*line);
  // A failed computation whose inputs a failed section left out (MODULE 0
  // after "3mm") blames that section a second time: it is not reported.
  const int n12 = n12_section_number(context_.w.NGEAR);
  // These sections supply the inputs of the computation, and the number of the last one depends on
  // the gear count. The test holds for computation failures only; a failed read is still reported
  // after an earlier section failed.
  const bool inputs_failed =
      context_.computing && context_.spec == nullptr &&
      (!context_.ok(3) || !context_.ok(5) || !context_.ok(6) || !context_.ok(n12));
  // Counted even when the diagnostic is dropped, so a silenced failure still marks its section.
  ++context_.failed_sections[number];
  if (!repeated && !inputs_failed) diagnostics_.add(std::move(d));

  // Section 2 holds the gear count. If it fails before NGEAR is read the check must stop; if it
  // fails after that, the later sections can still be sized and the check may go on.
  const bool gear_count_unknown =
      number == 2 && !values_.gear_count_read() && error != Error::GearCount;
  if (error == Error::GearCount || error == Error::IntOverflow || error == Error::RecordNumber ||
      error == Error::InputRead || gear_count_unknown) {
    // Set apart from the note, which is not kept when the list is full, so the stop shows in the
    // result either way.
    result_.stopped = true;
    diagnostics_.add_note(error == Error::InputRead
                              ? "the check stops here: the file cannot be read"
                              : "the check stops here: the gear count sets the length of every "
                                "later list and the numbers of the last sections, so they cannot "
                                "be read");
    return false;
  }
  return true;
}

const std::vector<MarkerLint::NearMiss>& FailureDiagnostics::marker_like_lines() {
  // The search for a missing section has read to the end.
  if (marker_like_scan_.finished()) return marker_like_scan_.found();
  // The file is scanned at most once here, and the result serves every later missing section.
  // `tov::` is needed to reach the free function, as this method has the same name.
  if (!marker_like_) marker_like_ = tov::marker_like_lines(diagnostics_.source(), kMarkerLikeKept);
  return *marker_like_;
}

void FailureDiagnostics::describe_missing_section(Diagnostic& d) {
  const int number = context_.number;
  d.message = context_.section_name() + " is missing: no line [rec=" + std::to_string(number) +
              "] in the file";
  // Near misses that the marker check already found come first. The wider search below is run only
  // if they give no note.
  for (const MarkerLint::NearMiss& miss : markers_.near_misses())
    if (miss.number == number && d.notes.size() < 4)
      d.notes.push_back(diagnostics_.note(miss.where, "this line is almost its marker"));
  // A file that is no text gets another error in place of this one.
  if (d.notes.empty() && !context_.no_text) {
    for (const MarkerLint::NearMiss& miss : marker_like_lines()) {
      if (miss.number != number || d.notes.size() >= 2) continue;
      // The locator passes lines that start with "[" and reports them itself.
      values_.remember_line(miss.where.line, miss.where.line_offset);
      d.notes.push_back(diagnostics_.note(
          miss.where, "this line is almost its marker: write it as [rec=" + std::to_string(number) +
                          "] from column 1"));
    }
  }
  const Workspace& w = context_.w;
  // A pair section is missing because its S5C asks for it.
  if (number >= 12 && number <= w.NGEAR + 10 && context_.ok(5)) {
    // With 4 gears the pair sections are 12 to 14, for pairs 1 to 3. Section 5 must have been read
    // without failure, or its S5C could not be relied on as the reason.
    const int pair = number - 11;
    if (const ValueProvenance* s5c = values_.find(5, "S5C", {pair});
        s5c != nullptr && s5c->where.line != 0)
      d.notes.push_back(diagnostics_.note(
          values_.span_of(*s5c), "S5C of pair " + std::to_string(pair) + " is " + s5c->text +
                                     " here: a value above 2.0 asks for section " +
                                     std::to_string(number)));
  }
  // A marker of a number that no run of this gear count reads.
  if (d.notes.empty() && number > 11) {
    try {
      // Looks for markers in the file that the plan for this gear count never asks for; one of
      // them may be the missing marker with a wrong number. Planning can fail for the values read,
      // and then only the suggestion is left out.
      const RunPlan plan = run_plan(w.NGEAR, w.S5C);
      for (const auto& [marker, line] : markers_.markers()) {
        const bool asked =
            std::any_of(plan.steps.begin(), plan.steps.end(),
                        [wanted = marker](const PlanStep& s) { return s.number == wanted; });
        // Numbers below 12 are not suggested, and two suggestions are the limit.
        if (asked || marker < 12 || d.notes.size() >= 2) continue;
        d.notes.push_back(diagnostics_.note_at_line(
            line, "[rec=" + std::to_string(marker) + "] is a section that no run of " +
                      std::to_string(w.NGEAR) +
                      " gears reads: is it meant as [rec=" + std::to_string(number) + "]?"));
      }
    } catch (const Failure&) {
    }
  }
}

// Separates two situations: the read ran into a marker or a word, so the count of values is wrong,
// or the value itself is malformed. Needs a parked value, which `step_failed` checks before the
// call.
void FailureDiagnostics::describe_rejected(const Failure& failure, Diagnostic& d) {
  const Rejected& r = *pending_reject_;
  diagnostics_.place(d, r.where);
  const ValueProvenance target = values_.describe_target(r.target);
  d.name = target.name;
  d.index.assign(target.index.begin(), target.index.end());
  const bool word = !r.text.empty() && std::isalpha(static_cast<unsigned char>(r.text[0]));
  const bool marker = r.text.starts_with("[rec=");
  // A word in place of the very first value is treated as a bad value and not as a short list,
  // since nothing was read before it.
  if (marker || (word && r.target > 0)) {
    // `target` counts from zero, so it is also the number of values taken: a rejected target 5
    // means that five values, 0 to 4, were read.
    d.message = context_.read_subject() + " needs " + context_.count_text() +
                " values; the read took " + std::to_string(r.target) + " and ran into " +
                (marker ? "the marker on line " + std::to_string(r.where.line)
                        : "the text " + quoted(r.text, Escape::ReportText) + " on line " +
                              std::to_string(r.where.line));
    // Must be set before `note_count_cause`, which replaces it when it finds a likelier cause.
    d.hint = "a value is missing before it (the next one would be " + target.label() +
             "), or one line holds too many values";
    note_count_cause(context_, values_, diagnostics_, true, d);
    diagnostics_.note_gear_count(d);
    return;
  }
  d.message = target.label() + ": " + failure.message();
  // The general hint is left out for words and for text with a comma. `name_look_alikes` may still
  // replace it.
  if (failure.error() == Error::BadReal && !word && r.text.find(',') == std::string::npos)
    d.hint = std::string(find_rule(d.code)->hint);
  name_look_alikes(r, target, d);
}

// A value that fails for a character outside ASCII: the character by name,
// and the ASCII one in its place where that is certain.
void FailureDiagnostics::name_look_alikes(const Rejected& r, const ValueProvenance& target,
                                          Diagnostic& d) {
  const std::string_view text = r.text;
  // Collects one edit per character found. The list is used only if each of them has a certain
  // replacement.
  Fix fix{"write ASCII characters", {}};
  bool certain = true;
  const LookAlike* first = nullptr;
  bool degrees = false;
  for (std::size_t i = 0; i < text.size();) {
    // In UTF-8 the bytes of a character outside ASCII are all 0x80 or above, so smaller bytes can
    // be skipped one at a time.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::string digit;
    const LookAlike* l = look_alike_at(text, i, digit);
    // Leaves before the message is touched, so a text that is understood only in part gets neither
    // a partial explanation nor a partial fix.
    if (l == nullptr) return;  // a character we cannot name
    if (first == nullptr) first = l;
    // The entry for fullwidth digits has no bytes of its own; each of those digits takes three.
    const std::size_t size = l->bytes.empty() ? 3 : l->bytes.size();
    const std::string ascii = digit.empty() ? std::string(l->ascii) : digit;
    degrees = degrees || l->bytes == "\xC2\xB0";
    if (ascii.empty()) certain = false;
    // Columns count bytes and the end is included: a three-byte minus at column 5 covers 5 to 7.
    // The edits refer to the text as typed, so an earlier one does not shift those after it.
    fix.edits.push_back({r.where.line, r.where.column + i, r.where.column + i + size - 1, ascii});
    i += size;
  }
  if (first == nullptr) return;
  d.message += ": " + std::string(first->name) + " is not the ASCII character it looks like";
  d.hint = std::string(first->advice);
  const Field* field = field_named(target.name);
  // Only for a field in radians; elsewhere the degree sign is handled like any other character
  // without a certain replacement.
  if (degrees && field != nullptr && field->unit == Unit::Radians) {
    // "20°": the value is in degrees, and radians belong here.
    const std::string number(text.substr(0, text.find("\xC2\xB0")));
    try {
      const double value = parse_float_value(number);
      // "20" before the sign is converted. Anything above 90, or with other characters such as the
      // exponent in "2e1", is not, and the advice set above stays as the hint.
      if (number.find_first_not_of("0123456789.+-") == std::string::npos && value <= 90.0) {
        const SourceSpan where{r.where.line, r.where.column, r.where.end_column};
        suggest_radians(d, target.name, number, value, &where);
      }
    } catch (const Failure&) {
    }
    return;
  }
  // A value with U+2212 for its minus gets the fix; one with an en dash has only the advice, as
  // its row has no replacement.
  if (certain) d.fixes.push_back(std::move(fix));
}

void FailureDiagnostics::describe_computation_failure(const Failure& failure, Diagnostic& d) {
  const Location& where = failure.location();
  const Workspace& w = context_.w;
  // No section is blamed until an input with a place is found in the loop below.
  d.section = 0;
  d.message = where.step + ": " + failure.message();
  bool placed = false;
  for (const ProfileInput& input : blamed_inputs(where, w.MODULE == 0.0f)) {
    // The section that reads an input can depend on the gear count, so it is worked out for each
    // one. Gear 0 becomes an empty index.
    const ValueProvenance* value =
        values_.find(section_reading(input.name, w.NGEAR), input.name,
                     input.gear == 0 ? std::vector<int>{} : std::vector<int>{input.gear});
    // An input that was not read from the file has nothing to point at, so the next likeliest
    // takes its turn.
    if (value == nullptr || value->where.line == 0) continue;
    // The first input with a place becomes the diagnostic's own position and name; up to four
    // others follow as notes, in order of blame.
    if (!placed) {
      diagnostics_.place_at(d, *value);
      d.section = value->section;
      d.name = value->name;
      d.index.assign(value->index.begin(), value->index.end());
      placed = true;
      continue;
    }
    if (d.notes.size() < 4)
      d.notes.push_back(diagnostics_.note(values_.span_of(*value),
                                          value->label() + " is " + value->text + " here"));
  }
  // Given even when MODULE has no place to point at, since the zero explains the failure by
  // itself.
  if (w.MODULE == 0.0f) d.hint = "MODULE is 0: the coefficients are in units of the module";
}

}  // namespace tov
