#include "check/model_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "check/geometry_rules.h"
#include "core/float_text.h"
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
  if (alpha <= 90.0f) {
    const std::string radians =
        shortest_float(static_cast<float>(alpha * std::numbers::pi / 180.0));
    d.hint =
        std::string(name) + " is in radians: " + shortest_float(alpha) + " degrees is " + radians;
    const ValueProvenance* value = m.values.find(section, name, {});
    if (value != nullptr && value->origin == ValueOrigin::Value)
      d.fixes.push_back(
          {"write " + shortest_float(alpha) + " degrees in radians, " + radians,
           {{value->where.line, value->where.column, value->where.end_column, radians}}});
  }
  out.add(std::move(d));
}

void pressure_angle_degrees(const Model& m, Diagnostics& out, Rule rule) {
  angle_in_degrees(m, out, rule, 6, "PRESSANG", m.w.PRESSANG, "the pressure angle");
}

void s7b_degrees(const Model& m, Diagnostics& out, Rule rule) {
  angle_in_degrees(m, out, rule, 7, "S7B", m.w.S7B, "S7B, an angle,");
}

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
        m.shifted.insert(6);
        out.add(std::move(d));
        return;  // the rest follows from the same line
      }
    }
    out.add(std::move(d));
  }
}

void pair_section_unread(const Model& m, Diagnostics& out, Rule rule) {
  if (!m.sound(5)) return;
  const Workspace& w = m.w;
  for (const int pair : run_plan(w.NGEAR, w.S5C).pairs_left_out) {
    const int p = pair - 1;
    const int number = pair + 11;
    const std::optional<std::uint64_t> marker = m.markers.first_marker_line(number);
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

void tip_diameter_disagrees(const Model& m, Diagnostics& out, Rule rule) {
  const Workspace& w = m.w;
  const int n12 = w.NGEAR + 12;
  if (!m.sound(6) || !m.sound(n12)) return;
  for (int g = 0; g < gear_entries(w.NGEAR); ++g) {
    const float tip = w.SN12A[g];
    if (w.SN12D[g] != 0.0f || tip < 1.0f || w.TIPDIA[g] == 0.0f) continue;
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
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
      ++j;
    runs.push_back(std::to_string(numbers[i]) +
                   (j > i ? " to " + std::to_string(numbers[j]) : std::string()));
    i = j + 1;
  }
  std::string text;
  for (std::size_t i = 0; i < runs.size(); ++i)
    text += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
  return text;
}

void marker_not_asked(const Model& m, Diagnostics& out, Rule rule) {
  const Workspace& w = m.w;
  if (w.NGEAR < 1 || !m.sound(2) || !m.sound(5)) return;
  const RunPlan plan = run_plan(w.NGEAR, w.S5C);
  std::vector<int> asked;
  for (const PlanStep& step : plan.steps)
    asked.push_back(step.number);
  for (const auto& [number, line] : m.markers.markers()) {
    const bool pair_left_out = number >= 12 && number <= w.NGEAR + 10;  // W106 tells of those
    if (pair_left_out || std::find(asked.begin(), asked.end(), number) != asked.end()) continue;
    Diagnostic d = out.make(rule, {line, m.values.line_offset_of(line), 1, 5});
    d.section = number;
    d.message = "section " + std::to_string(number) + " is never read: a run of " +
                std::to_string(w.NGEAR) + (w.NGEAR == 1 ? " gear" : " gears") + " reads sections " +
                section_list(asked);
    out.note_value(d, 2, "NGEAR", {}, "the gear count");
    out.add(std::move(d));
  }
}

struct Input {
  int section;
  std::string_view name;
  bool per_gear;
};

// The inputs of a negative coefficient's formula, the one most likely wrong
// first.
std::vector<Input> coefficient_inputs(const Workspace& w, std::string_view name, int gear) {
  const int n12 = w.NGEAR + 12;
  const bool diameters = w.SN12D[gear] != 0.0f;
  const Input tip{6, "TIPDIA", true}, root{6, "ROOTDIA", true}, ref{5, "REFDIA", true},
      shift{6, "SHIFT", true}, module{3, "MODULE", false}, alpha{6, "PRESSANG", false};
  if (name == "ADDEND") {
    if (diameters) return {tip, ref, shift, module};
    if (w.SN12A[gear] >= 1.0f) return {{n12, "SN12A", true}, ref, shift, module};
    return {{n12, "SN12A", true}, {n12, "SN12B", true}};
  }
  if (name == "DEDEND") {
    if (diameters) return {root, ref, shift, module};
    return {{n12, "SN12B", true}};
  }
  if (!diameters) return {{6, "FILLET", true}};
  // RFILLET from the diameters: an angle in degrees first, else the
  // diameter whose height is the less likely one.
  if (w.PRESSANG >= 1.0f) return {alpha, tip, root, ref, shift, module};
  const double m = w.MODULE;
  const double addendum = (w.TIPDIA[gear] - w.REFDIA[gear]) / (2.0 * m) - w.SHIFT[gear];
  if (addendum > 2.0 || addendum < 0.0) return {tip, root, ref, shift, module, alpha};
  return {root, tip, ref, shift, module, alpha};
}

void negative_coefficient(const Model& m, Diagnostics& out, Rule rule) {
  const Workspace& w = m.w;
  if (!m.sound(6)) return;  // a rule before found its values out of step
  const int final_number = w.NGEAR + 13;
  for (const Model::Coefficient& c : m.negative_coefficients) {
    const std::vector<int> g{c.gear + 1};
    const ValueProvenance* given = m.values.find(final_number, c.name, g);
    if (given != nullptr &&
        (given->origin == ValueOrigin::Value || given->origin == ValueOrigin::Repeat))
      continue;  // the final section replaces it
    const bool diameters = w.SN12D[c.gear] != 0.0f;
    const bool tip_given = !diameters && w.SN12A[c.gear] >= 1.0f;
    const std::vector<Input> inputs = coefficient_inputs(w, c.name, c.gear);
    const auto index_of = [&](const Input& input) {
      return input.per_gear ? g : std::vector<int>{};
    };
    Diagnostic d = out.at_value(rule, inputs[0].section, inputs[0].name, index_of(inputs[0]));
    d.section = final_number;
    d.name = std::string(c.name);
    d.index = g;
    const std::string gear = std::to_string(c.gear + 1);
    d.message = "the computed " + std::string(c.name) + " of gear " + gear + " is " +
                shortest_float(c.value) + ": a tooth-profile coefficient is not negative";
    const char* kind = diameters   ? "from its diameters"
                       : tip_given ? "from SN12A as its tip diameter"
                                   : "from its coefficients";
    d.message += " (gear " + gear + " takes its profile " + kind + "; the formula takes ";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const ValueProvenance* v =
          m.values.find(inputs[i].section, inputs[i].name, index_of(inputs[i]));
      std::string text = v != nullptr && v->where.line != 0 ? v->text : std::string("0");
      if (const auto star = text.find('*'); star != std::string::npos) text.erase(0, star + 1);
      d.message += (i == 0                   ? ""
                    : i + 1 == inputs.size() ? " and "
                                             : ", ") +
                   std::string(inputs[i].name) + " " + (text.empty() ? "0" : text);
      if (i > 0 && inputs[i].section != 3 && inputs[i].name != "PRESSANG")
        out.note_value(d, inputs[i].section, inputs[i].name, index_of(inputs[i]),
                       std::string(inputs[i].name) + " of gear " + gear);
    }
    d.message += ")";
    if (w.PRESSANG >= 1.0f && c.name == "RFILLET" && diameters) d.hint = "PRESSANG is in radians";
    out.add(std::move(d));
  }
}

// The model rules, applied in this order after a complete run. A new rule is
// a row of the rule table, a function here and a row below.
struct ModelRule {
  Rule rule;
  void (*apply)(const Model&, Diagnostics&, Rule);
};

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

void ModelRules::final_section_started(const CheckContext& context) {
  coefficients_.clear();
  const Workspace& w = context.w;
  if (!context.computation_sound() || !context.sound(3) || !context.sound(5) || !context.sound(6) ||
      !context.sound(context.w.NGEAR + 12))
    return;
  for (int g = 0; g < gear_entries(w.NGEAR); ++g) {
    if (w.ADDEND[g] < 0) coefficients_.push_back({"ADDEND", g, w.ADDEND[g]});
    if (w.DEDEND[g] < 0) coefficients_.push_back({"DEDEND", g, w.DEDEND[g]});
    if (w.RFILLET[g] < 0) coefficients_.push_back({"RFILLET", g, w.RFILLET[g]});
  }
}

void ModelRules::apply(const CheckContext& context, const Provenance& values,
                       const MarkerLint& markers, Diagnostics& diagnostics) const {
  std::optional<TrainGeometry> geometry;
  if (geometry_applies(context)) geometry = train_geometry(context.w, Outline::Skipped);
  const Model model{context, context.w,     values,
                    markers, coefficients_, geometry ? &*geometry : nullptr};
  for (const ModelRule& row : kModelRules)
    row.apply(model, diagnostics, row.rule);
}

}  // namespace tov
