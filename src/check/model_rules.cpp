/*
 * Judges the values of a finished run for mistakes that read correctly but make no sense together.
 * It works in two steps: final_section_started records the negative computed coefficients before
 * the final section can replace them, then apply bundles them with the workspace, value origins,
 * markers and optional geometry into one Model and runs each row of kModelRules over it. A rule
 * returns silently when the sections it depends on are not sound, and otherwise adds diagnostics
 * placed at the typed value. Rules share state through the Model: one that finds section 6 out of
 * step marks it, so the order of the table matters.
 */
#include "check/model_rules.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "check/geometry_rules.h"
#include "core/float_text.h"
#include "geometry/tooth_profile.h"
#include "output/record_layout.h"
#include "sections/run_plan.h"

namespace tov {
namespace {

void gear_count_below_one(const Model& m, Diagnostics& out, Rule rule) {
  if (!m.context.ok(2) || m.w.NGEAR >= 1) return;
  Diagnostic d = out.at_value(rule, 2, "NGEAR", {});
  d.message =
      "the gear count is " + std::to_string(m.w.NGEAR) + ": no list of any section holds a value";
  out.add(std::move(d));
}

void module_not_positive(const Model& m, Diagnostics& out, Rule rule) {
  // Zero and negative modules both get past this line; so would a NaN, since it fails the
  // comparison.
  if (!m.sound(3) || m.w.MODULE > 0.0f) return;
  Diagnostic d = out.at_value(rule, 3, "MODULE", {});
  d.message =
      "MODULE is " + shortest_float(m.w.MODULE) + ": the module of the gear train must be above 0";
  out.add(std::move(d));
}

void teeth_not_whole(const Model& m, Diagnostics& out, Rule rule) {
  if (!m.sound(3)) return;
  for (int g = 0; g < gear_entries(m.w.NGEAR); ++g) {
    const float z = m.w.TEETH[g];
    // Only the fraction is judged: 17.5 truncates to 17 and is reported, while 0 and negative
    // whole numbers pass here.
    if (z == std::trunc(z)) continue;
    Diagnostic d = out.at_value(rule, 3, "TEETH", {g + 1});
    d.message = "TEETH of gear " + std::to_string(g + 1) + " is " + shortest_float(z) +
                ": a tooth count is a whole number";
    out.add(std::move(d));
  }
}

// An angle of 1 or more where radians belong: degrees, almost surely.
void angle_in_degrees(const Model& m, Diagnostics& out, Rule rule, int section,
                      std::string_view name, float alpha, std::string_view what) {
  // Without gears the lists are empty and every later value moves: no
  // value stands where its name says.
  if (!m.sound(section) || alpha < 1.0f || (section != 6 && m.w.NGEAR < 1)) return;
  Diagnostic d = out.at_value(rule, section, name, {});
  d.message = std::string(name) + " is " + shortest_float(alpha) + ": " + std::string(what) +
              " is in radians, and this looks like degrees";
  // Up to 90 the number is plausible as an angle in degrees, so a conversion is suggested; 200
  // gets the message alone. The place of the value is handed on only if its origin is Value. For
  // any other origin a null pointer goes instead, so no place is given for an edit.
  if (alpha <= 90.0f) {
    const ValueProvenance* value = m.values.find(section, name, {});
    const bool typed = value != nullptr && value->origin == ValueOrigin::Value;
    suggest_radians(d, name, shortest_float(alpha), alpha, typed ? &value->where : nullptr);
  }
  out.add(std::move(d));
}

// Section 6 is exempt from the gear-count condition in angle_in_degrees, so PRESSANG is judged
// even when NGEAR is 0.
void pressure_angle_degrees(const Model& m, Diagnostics& out, Rule rule) {
  angle_in_degrees(m, out, rule, 6, "PRESSANG", m.w.PRESSANG, "the pressure angle");
}

// Unlike PRESSANG, S7B is skipped when NGEAR is below 1.
void s7b_degrees(const Model& m, Diagnostics& out, Rule rule) {
  angle_in_degrees(m, out, rule, 7, "S7B", m.w.S7B, "S7B, an angle,");
}

// Reports each gear whose tip diameter does not exceed its root diameter, equality included. A
// diameter of 0 excuses the gear only if both are 0: TIPDIA 0 beside ROOTDIA 40 is reported.
// Before adding the finding it looks for a repeated line as the common cause, which ends the rule
// after one report.
void tip_not_above_root(const Model& m, Diagnostics& out, Rule rule) {
  if (!m.sound(6)) return;
  const Workspace& w = m.w;
  for (int g = 0; g < gear_entries(w.NGEAR); ++g) {
    if (!(w.TEETH[g] > 0.0f) || w.TIPDIA[g] > w.ROOTDIA[g]) continue;
    if (w.TIPDIA[g] == 0.0f && w.ROOTDIA[g] == 0.0f) continue;  // not given
    Diagnostic d = out.at_value(rule, 6, "TIPDIA", {g + 1});
    d.message = "TIPDIA of gear " + std::to_string(g + 1) + " is " + shortest_float(w.TIPDIA[g]) +
                ", not above its ROOTDIA of " + shortest_float(w.ROOTDIA[g]) +
                ", for an external gear";
    out.note_value(d, 6, "ROOTDIA", {g + 1}, "ROOTDIA of gear " + std::to_string(g + 1));
    // A line typed twice before TIPDIA moves it and every later value.
    const ValueProvenance* tip = m.values.find(6, "TIPDIA", {g + 1});
    if (tip != nullptr && tip->where.line > 1) {
      const std::uint64_t line = tip->where.line;
      const std::string here = out.source_text(m.values.line_offset_of(line), 200);
      const ValueProvenance* before = m.values.find(6, "FILLET", {g + 1});
      if (before != nullptr && before->where.line + 1 == line &&
          out.source_text(m.values.line_offset_of(before->where.line), 200) == here) {
        d.notes.push_back(out.note_at_line(
            line, "this line repeats the line before it: the values from here on are out of step"));
        d.hint = "likely line " + std::to_string(line) + " typed twice";
        // Marks section 6 as out of step for the rules that run after this one;
        // negative_coefficient, for one, then stops at its sound(6) test. This works only while
        // this rule's row stands before theirs in kModelRules.
        m.shifted.insert(6);
        out.add(std::move(d));
        return;  // the rest follows from the same line
      }
    }
    out.add(std::move(d));
  }
}

// Starts from the pairs the run plan leaves out and reports those whose section is nevertheless in
// the input. Pairs count from 1 and S5C from 0: pair 2 is gears 2 and 3, and its value is S5C[1].
void pair_section_unread(const Model& m, Diagnostics& out, Rule rule) {
  if (!m.sound(5)) return;
  const Workspace& w = m.w;
  for (const int pair : run_plan(w.NGEAR, w.S5C).pairs_left_out) {
    const int p = pair - 1;
    const int number = pair_section_number(pair);
    const std::optional<std::uint64_t> marker = m.markers.first_marker_line(number);
    // A pair that is left out and has no marker is consistent input, so there is nothing to
    // report.
    if (!marker) continue;
    Diagnostic d = out.make(rule, {*marker, m.values.line_offset_of(*marker), 1, 5});
    d.section = number;
    d.message = "section " + std::to_string(number) +
                " is never read: it is the pair "
                "section of gears " +
                std::to_string(p + 1) + " and " + std::to_string(p + 2) + ", and S5C of pair " +
                std::to_string(p + 1) + " is " + shortest_float(w.S5C[p]) +
                "; only a value above 2.0 calls for it";
    out.note_value(d, 5, "S5C", {p + 1}, "S5C of pair " + std::to_string(p + 1));
    out.add(std::move(d));
  }
}

// Compares the tip diameter given in two sections, for gears whose profile rule takes SN12A as a
// diameter. A TIPDIA of 0 counts as not given.
void tip_diameter_disagrees(const Model& m, Diagnostics& out, Rule rule) {
  const Workspace& w = m.w;
  const int n12 = n12_section_number(w.NGEAR);
  if (!m.sound(6) || !m.sound(n12)) return;
  for (int g = 0; g < gear_entries(w.NGEAR); ++g) {
    const float tip = w.SN12A[g];
    if (profile_rule(w, g + 1) != ProfileRule::TipDiameter || w.TIPDIA[g] == 0.0f) continue;
    // The tolerance is relative, to let rounded input pass: for a TIPDIA of 50 the two may differ
    // by 0.005.
    if (std::fabs(tip - w.TIPDIA[g]) <= 1e-4f * std::fabs(w.TIPDIA[g])) continue;
    const std::string gear = std::to_string(g + 1);
    Diagnostic d = out.at_value(rule, n12, "SN12A", {g + 1});
    d.message = "SN12A of gear " + gear + " is " + shortest_float(tip) +
                ", taken as its tip diameter (SN12D is 0), but TIPDIA of gear " + gear + " is " +
                shortest_float(w.TIPDIA[g]);
    d.hint =
        "edit both together, or give SN12A as a clearance below 1.0 (0.25 for the standard "
        "basic rack)";
    out.note_value(d, 6, "TIPDIA", {g + 1}, "TIPDIA of gear " + gear);
    out.add(std::move(d));
  }
}

// "1 to 11, 12 and 14 to 16"
std::string section_list(std::vector<int> numbers) {
  // Runs can be found only in ascending numbers without duplicates: a repeated number would break
  // a run in two, since the next must be exactly one higher.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < numbers.size();) {
    // Stretches j to the last number of the run that begins at i. For 1, 2, 3, 5 the first pass
    // ends at 3 and gives "1 to 3", the second gives "5". Two neighbours also form a run: 11 and
    // 12 become "11 to 12".
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
      ++j;
    runs.push_back(std::to_string(numbers[i]) +
                   (j > i ? " to " + std::to_string(numbers[j]) : std::string()));
    i = j + 1;
  }
  std::string text;
  // The separator is chosen by position: none before the first run, " and " before the last, a
  // comma otherwise. Two runs therefore join with " and " alone, and an empty list gives an empty
  // text.
  for (std::size_t i = 0; i < runs.size(); ++i)
    text += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
  return text;
}

void marker_not_asked(const Model& m, Diagnostics& out, Rule rule) {
  const Workspace& w = m.w;
  // The list of asked sections follows from NGEAR and S5C, so both sections 2 and 5 must be sound,
  // or good markers would be reported.
  if (w.NGEAR < 1 || !m.sound(2) || !m.sound(5)) return;
  const RunPlan plan = run_plan(w.NGEAR, w.S5C);
  std::vector<int> asked;
  for (const PlanStep& step : plan.steps)
    asked.push_back(step.number);
  for (const auto& [number, line] : m.markers.markers()) {
    // The range holds NGEAR - 1 numbers: 12 and 13 for three gears, none for one gear.
    const bool pair_left_out = number >= 12 && number <= w.NGEAR + 10;  // W106 tells of those
    if (pair_left_out || std::find(asked.begin(), asked.end(), number) != asked.end()) continue;
    if (out.full()) {  // a file of many markers: counted only, as `add` would
      out.count(rule);
      continue;
    }
    Diagnostic d = out.make(rule, {line, m.values.line_offset_of(line), 1, 5});
    d.section = number;
    d.message = "section " + std::to_string(number) + " is never read: a run of " +
                std::to_string(w.NGEAR) + (w.NGEAR == 1 ? " gear" : " gears") + " reads sections " +
                section_list(asked);
    out.note_value(d, 2, "NGEAR", {}, "the gear count");
    out.add(std::move(d));
  }
}

// The inputs of a negative coefficient's formula, the one most likely wrong
// first.
std::vector<ProfileInput> blamed_inputs(const Workspace& w, Coefficient coefficient, int gear,
                                        float value) {
  // Works on a copy whose order alone changes. The caller places the diagnostic at element 0 and
  // lists the rest in this order, so no input may be dropped.
  const ProfileInputs inputs = coefficient_inputs(w, coefficient, gear);
  std::vector<ProfileInput> blamed(inputs.begin(), inputs.end());
  const auto first = [&](std::string_view name) {
    const auto it = std::find_if(blamed.begin(), blamed.end(),
                                 [&](const ProfileInput& input) { return input.name == name; });
    // Moves the found input to the front and keeps the others in order: A, B, C with C found
    // becomes C, A, B. A name that is not among the inputs changes nothing.
    if (it != blamed.end()) std::rotate(blamed.begin(), it, it + 1);
  };
  const int g = gear - 1;
  if (coefficient == Coefficient::Addendum && profile_rule(w, gear) == ProfileRule::Coefficients) {
    // The smallest limit gave it: a mate's SN12B next to SN12A when its
    // limit is the value, else the gear's own tip diameter is the cause.
    for (const ProfileInput& input : inputs)
      if (input.name == "SN12B" &&
          static_cast<float>(static_cast<double>(w.SN12B[input.gear - 1]) - w.SN12A[g]) == value) {
        // The match above is exact, with the difference taken in double and then narrowed to float
        // as the stored value is. The mate's SN12B moves to second place and element 0 stays,
        // which requires that SN12B is never the first input.
        const auto it = std::find(blamed.begin(), blamed.end(), input);
        std::rotate(blamed.begin() + 1, it, it + 1);
        return blamed;
      }
    first("TIPDIA");
    return blamed;
  }
  if (coefficient != Coefficient::RootFillet || profile_rule(w, gear) != ProfileRule::Diameters)
    return blamed;
  // RFILLET from the diameters: an angle in degrees first, else the
  // diameter whose height is the less likely one.
  if (w.PRESSANG >= 1.0f) {
    first("PRESSANG");
    return blamed;
  }
  const double m = w.MODULE;
  // The tip height in module units, less the shift. With module 2, REFDIA 40 and no shift, TIPDIA
  // 44 gives 1, so ROOTDIA is blamed; TIPDIA 50 gives 2.5, outside 0 to 2, so TIPDIA is.
  const double addendum = (w.TIPDIA[g] - w.REFDIA[g]) / (2.0 * m) - w.SHIFT[g];
  first(addendum > 2.0 || addendum < 0.0 ? "TIPDIA" : "ROOTDIA");
  return blamed;
}

// Explains each recorded negative coefficient through the inputs of its formula, since the
// coefficient itself was computed and has no typed place to point at.
void negative_coefficient(const Model& m, Diagnostics& out, Rule rule) {
  const Workspace& w = m.w;
  if (!m.sound(6)) return;  // a rule before found its values out of step
  const int final_number = final_section_number(w.NGEAR);
  for (const Model::NegativeCoefficient& c : m.negative_coefficients) {
    const std::string_view name = coefficient_name(c.coefficient);
    const std::vector<int> g{c.gear + 1};
    // Looks up whether the input sets this coefficient itself. The recorded gear counts from 0,
    // the index of a value from 1.
    const ValueProvenance* given = m.values.find(final_number, name, g);
    if (given != nullptr &&
        (given->origin == ValueOrigin::Value || given->origin == ValueOrigin::Repeat))
      continue;  // the final section replaces it
    const ProfileRule profile = profile_rule(w, c.gear + 1);
    const std::vector<ProfileInput> inputs = blamed_inputs(w, c.coefficient, c.gear + 1, c.value);
    // The inputs of one formula can come from different sections, so the section is found for each
    // by name.
    const auto section_of = [&](const ProfileInput& input) {
      return section_reading(input.name, w.NGEAR);
    };
    // Gear 0 marks an input that belongs to no gear; it is looked up without an index.
    const auto index_of = [](const ProfileInput& input) {
      return input.gear == 0 ? std::vector<int>{} : std::vector<int>{input.gear};
    };
    // Placed at the input most likely wrong, then relabelled with the final section, name and
    // index of the coefficient, so that position and subject differ on purpose.
    Diagnostic d = out.at_value(rule, section_of(inputs[0]), inputs[0].name, index_of(inputs[0]));
    d.section = final_number;
    d.name = std::string(name);
    d.index = g;
    const std::string gear = std::to_string(c.gear + 1);
    d.message = "the computed " + std::string(name) + " of gear " + gear + " is " +
                shortest_float(c.value) + ": a tooth-profile coefficient is not negative";
    d.message += " (gear " + gear + " takes its profile " +
                 std::string(profile_rule_text(profile)) + "; the formula takes ";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const ProfileInput& input = inputs[i];
      const ValueProvenance* v = m.values.find(section_of(input), input.name, index_of(input));
      // Shows the value as typed, and "0" where no line gave it. A repeat count is cut off:
      // "3*0.25" is shown as "0.25".
      std::string text = v != nullptr && v->where.line != 0 ? v->text : std::string("0");
      if (const auto star = text.find('*'); star != std::string::npos) text.erase(0, star + 1);
      // A mate's value is named with its gear.
      const std::string input_name = input.gear == 0 || input.gear == c.gear + 1
                                         ? std::string(input.name)
                                         : value_name(input.name, index_of(input));
      d.message += (i == 0                   ? ""
                    : i + 1 == inputs.size() ? " and "
                                             : ", ") +
                   input_name + " " + (text.empty() ? "0" : text);
      // The first input needs no note, as the diagnostic already stands there; inputs without a
      // gear are named in the message only.
      if (i > 0 && input.gear != 0)
        out.note_value(d, section_of(input), input.name, index_of(input),
                       std::string(input.name) + " of gear " + std::to_string(input.gear));
    }
    d.message += ")";
    // The same condition under which blamed_inputs puts PRESSANG first, so the hint fits the place
    // shown.
    if (w.PRESSANG >= 1.0f && c.coefficient == Coefficient::RootFillet &&
        profile == ProfileRule::Diameters)
      d.hint = "PRESSANG is in radians";
    out.add(std::move(d));
  }
}

// The model rules, applied in this order after a complete run. A new rule is
// a row of the rule table, a function here and a row below.
struct ModelRule {
  Rule rule;
  void (*apply)(const Model&, Diagnostics&, Rule);
};

// Order is part of the behaviour: TipNotAboveRoot must come before the rules that rely on section
// 6, because it may mark that section as shifted.
constexpr ModelRule kModelRules[]{
    {Rule::GearCountBelowOne, gear_count_below_one},
    {Rule::ModuleNotPositive, module_not_positive},
    {Rule::TeethNotWhole, teeth_not_whole},
    {Rule::PressureAngleDegrees, pressure_angle_degrees},
    {Rule::AngleDegrees, s7b_degrees},
    {Rule::TipNotAboveRoot, tip_not_above_root},
    {Rule::PairSectionUnread, pair_section_unread},
    {Rule::MarkerNotAsked, marker_not_asked},
    {Rule::TipDiameterDisagrees, tip_diameter_disagrees},
    {Rule::NegativeCoefficient, negative_coefficient},
    {Rule::ReferenceDiameterTooSmall, reference_diameter_too_small},
    {Rule::HelixAnglesDiffer, helix_angles_differ},
    {Rule::DiametersOutOfOrder, diameters_out_of_order},
    {Rule::DiametersOffRack, diameters_off_rack},
    {Rule::BaseDiameterWrong, base_diameter_wrong},
    {Rule::ClearanceTooSmall, clearance_too_small},
    {Rule::FilletTooLarge, fillet_too_large},
    {Rule::DedendumOutOfRange, dedendum_out_of_range},
    {Rule::TipTooThin, tip_too_thin},
    {Rule::Undercut, undercut},
    {Rule::ContactRatioBelowOne, contact_ratio_below_one},
    {Rule::TipClearanceNegative, tip_clearance_negative},
    {Rule::NoWorkingPressureAngle, no_working_pressure_angle},
    {Rule::TipFilletInterference, tip_fillet_interference},
};

}  // namespace

// Must run while the workspace still holds the computed coefficients, before values of the final
// section overwrite them. Clearing first means that an early return leaves an empty list, not that
// of an earlier run.
void ModelRules::final_section_started(const CheckContext& context) {
  coefficients_.clear();
  const Workspace& w = context.w;
  if (!context.computation_sound() || !context.sound(3) || !context.sound(5) || !context.sound(6) ||
      !context.sound(n12_section_number(context.w.NGEAR)))
    return;
  // Only values strictly below 0 are kept, with the gear counted from 0; one gear can add up to
  // three entries.
  for (int g = 0; g < gear_entries(w.NGEAR); ++g) {
    if (w.ADDEND[g] < 0) coefficients_.push_back({Coefficient::Addendum, g, w.ADDEND[g]});
    if (w.DEDEND[g] < 0) coefficients_.push_back({Coefficient::Dedendum, g, w.DEDEND[g]});
    if (w.RFILLET[g] < 0) coefficients_.push_back({Coefficient::RootFillet, g, w.RFILLET[g]});
  }
}

void ModelRules::apply(const CheckContext& context, const Provenance& values,
                       const MarkerLint& markers, Diagnostics& diagnostics) const {
  // Declared outside the Model because the Model holds only a pointer to it: it must live until
  // the last rule has run. The pointer is null when geometry_applies refuses.
  std::optional<TrainGeometry> geometry;
  if (geometry_applies(context)) geometry = train_geometry(context.w, Outline::Skipped);
  const Model model{context, context.w,     values,
                    markers, coefficients_, geometry ? &*geometry : nullptr};
  for (const ModelRule& row : kModelRules)
    row.apply(model, diagnostics, row.rule);
}

}  // namespace tov
