/*
 * Judges whether the gear data of a model can describe real teeth, and turns each contradiction
 * into a diagnostic with a message, a hint and notes at the other inputs of the formula. Small
 * predicates on the workspace judge one gear or one pair; the rules loop over gears or
 * neighbouring pairs, ask those predicates and build their report through `blame`, which finds a
 * value's place with `locate`. The tip, undercut and pair rules skip gears whose diameters a more
 * basic rule already questions, so that one wrong number does not set off a chain of reports.
 * Computed angles, thicknesses and clearances come from the model's geometry, and a rule returns
 * at once when that is null. `geometry_applies` tests what the formulas take for granted, such as
 * a MODULE above 0.
 */
#include "check/geometry_rules.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/float_text.h"
#include "gear_geometry/portable_math.h"
#include "geometry/tooth_profile.h"
#include "sections/records.h"

namespace tov {
namespace {

namespace pm = portable;

constexpr double kPi = std::numbers::pi;

// The bounds of the rules; the rule table's rows give their reasons.
constexpr double kAddendumLow = 0.45;
constexpr double kAddendumHigh = 1.45;
constexpr double kDedendumLow = 0.85;
constexpr double kDedendumHigh = 1.9;
// Relative to the computed base diameter: for one of 100, a difference of up to 0.01 is accepted.
constexpr double kBaseDiameterTolerance = 1e-4;
constexpr double kClearanceLow = 0.05;
constexpr double kDedendumCoefficientLow = 0.7;
constexpr double kDedendumCoefficientHigh = 2.0;
constexpr double kThinnestTip = 0.2;             // in modules
// With an x_min of 0.4, a SHIFT is reported only once it is below 0.2.
constexpr double kUndercutAllowance = 0.2;       // of shift below x_min
constexpr double kTipClearanceTolerance = 1e-4;  // in modules
// A tooth's depth, addendum and dedendum together, of every basic rack.
constexpr double kDepthLow = 1.8;
// The depth limits raise no diagnostic themselves; they decide in `diameters_off_rack` whether
// SHIFT or a diameter gets the blame.
constexpr double kDepthHigh = 2.8;

// A figure as messages show it: six significant digits.
std::string fig(double value) {
  return six_digits(value);
}

std::string degrees(double radians) {
  return six_digits(to_degrees(radians)) + " degrees";
}

// For inputs the model holds as float; figures computed in double go through `fig`.
std::string value_of(float value) {
  return shortest_float(value);
}

// `g` counts from 0 as the workspace arrays do, while messages, provenance and `profile_rule`
// count gears from 1. Each crossing between the two needs the + 1.
std::string gear_name(int g) {
  return "gear " + std::to_string(g + 1);
}

bool tip_from_sn12a(const Workspace& w, int g) {
  return profile_rule(w, g + 1) == ProfileRule::TipDiameter;
}

// Under the TipDiameter rule SN12A holds the tip diameter itself, so a rule that needs the tip
// must ask here and not read TIPDIA directly.
double tip_of(const Workspace& w, int g) {
  return tip_from_sn12a(w, g) ? w.SN12A[g] : w.TIPDIA[g];
}

// The inputs of the gear formulas, in the order of the names in `locate`.
enum class Input { Module, Teeth, RefDia, Shift, Tip, RootDia, PressAng, BaseDia, Fillet, Sn12b };

// Where an input stands in the file and what a note calls it. `index` stays empty for a value the
// whole model shares. `name` is a view, so the text behind it has to outlive this object.
struct Located {
  int section;
  std::string_view name;
  std::vector<int> index;
  std::string label;
};

// Each input's section and whether it is one value or a gear's are those
// of the sections' description.
Located locate(const Workspace& w, Input input, int g) {
  // Indexed by the enumerator's value, so the order here must follow `Input` exactly: a new input
  // goes to the same position in both.
  static constexpr std::string_view kNames[]{"MODULE",  "TEETH",    "REFDIA",  "SHIFT",  "TIPDIA",
                                             "ROOTDIA", "PRESSANG", "BASEDIA", "FILLET", "SN12B"};
  const bool tip_in_sn12a = input == Input::Tip && tip_from_sn12a(w, g);
  const std::string_view name = tip_in_sn12a ? "SN12A" : kNames[static_cast<int>(input)];
  Located at{section_reading(name, w.NGEAR), name, {}, std::string(name)};
  // The result of `field_named` is used without a test, so each name in the table must be a field
  // it knows. A value given once for the model returns here without an index, whatever `g` was.
  if (field_named(name)->extent == Extent::One) return at;
  at.index = {g + 1};
  at.label += " of gear " + std::to_string(g + 1) + (tip_in_sn12a ? ", its tip diameter," : "");
  return at;
}

using Inputs = std::initializer_list<std::pair<Input, int>>;

// A diagnostic at the value most likely wrong, with a note at every other
// input of its formula.
Diagnostic blame(const Model& m, Diagnostics& out, Rule rule, const Located& at, Inputs others) {
  Diagnostic d = out.at_value(rule, at.section, at.name, at.index);
  // The blamed value counts as seen from the start, so callers may list it among `others` and it
  // still gets no note to itself. Inputs are compared by place, not by gear: MODULE asked for two
  // gears is one place and gets one note.
  std::vector<Located> seen{at};
  for (const auto& [input, g] : others) {
    Located other = locate(m.w, input, g);
    const auto same = [&](const Located& l) {
      return l.section == other.section && l.name == other.name && l.index == other.index;
    };
    if (std::any_of(seen.begin(), seen.end(), same)) continue;
    out.note_value(d, other.section, other.name, other.index, other.label);
    seen.push_back(std::move(other));
  }
  return d;
}

Diagnostic blame(const Model& m, Diagnostics& out, Rule rule, Input at, int g, Inputs others) {
  return blame(m, out, rule, locate(m.w, at, g), others);
}

// A coefficient's diagnostic at its input `first`, with a note at every
// other input the computation takes it from.
Diagnostic blame(const Model& m, Diagnostics& out, Rule rule, const ProfileInputs& inputs,
                 std::string_view first) {
  std::vector<Located> located;
  for (const ProfileInput& input : inputs) {
    Located at{section_reading(input.name, m.w.NGEAR), input.name, {}, std::string(input.name)};
    if (input.gear != 0) {
      at.index = {input.gear};
      at.label += " of gear " + std::to_string(input.gear);
    }
    // The input named `first` goes to the front, where the diagnostic is anchored; the others keep
    // their order behind it. When no input has that name, the first one listed takes the anchor.
    located.insert(input.name == first ? located.begin() : located.end(), std::move(at));
  }
  // Reads element 0, so `inputs` must not be empty.
  Diagnostic d = out.at_value(rule, located[0].section, located[0].name, located[0].index);
  for (std::size_t i = 1; i < located.size(); ++i)
    out.note_value(d, located[i].section, located[i].name, located[i].index, located[i].label);
  return d;
}

int gears(const Model& m) {
  return gear_entries(m.w.NGEAR);
}

// --- what each gear's diameters say, shared by the rules that build on them ---

bool reference_diameter_bad(const Workspace& w, int g) {
  // A reference diameter is m·z/cos β, and 1/cos β is at least 1, so |REFDIA| cannot be less than
  // MODULE·|TEETH|. With MODULE 2 and 20 teeth the least is 40, less the spur tolerance. No teeth
  // means nothing to judge. A REFDIA of 0 counts as bad for either sign of TEETH: by the sign test
  // for an external gear, by the size test for an internal one.
  const double z = w.TEETH[g];
  const double d = w.REFDIA[g];
  if (z == 0) return false;
  if ((d > 0) != (z > 0)) return true;
  return std::abs(d) < w.MODULE * std::abs(z) * (1 - kSpurTolerance);
}

// W210 speaks of these.
bool tip_not_above_root(const Workspace& w, int g) {
  // Looks at external gears only, and at TIPDIA as written even where SN12A holds the tip. Both
  // diameters 0 means they were left out, which is no contradiction.
  if (!(w.TEETH[g] > 0.0f) || w.TIPDIA[g] > w.ROOTDIA[g]) return false;
  return !(w.TIPDIA[g] == 0.0f && w.ROOTDIA[g] == 0.0f);
}

// Tip and root given (a diameter of 0 is one left out).
bool diameters_given(const Workspace& w, int g) {
  return tip_of(w, g) != 0 && w.ROOTDIA[g] != 0.0f;
}

// Steps aside for gears the two tests before it already question and for diameters left out. The
// comparison is strict, so a tip equal to REFDIA is out of order. It holds for internal gears as
// it stands, since their diameters are negative: -105 < -100 < -96 is in order.
bool out_of_order(const Workspace& w, int g) {
  if (reference_diameter_bad(w, g) || tip_not_above_root(w, g) || !diameters_given(w, g))
    return false;
  const double d = w.REFDIA[g];
  return !(w.ROOTDIA[g] < d && d < tip_of(w, g));
}

struct Heights {
  double addendum;  // (d_a - d)/(2m) - x
  double dedendum;  // (d - d_f)/(2m) + x
};

// With MODULE 2, SHIFT 0, REFDIA 40, tip 44 and ROOTDIA 35 this gives an addendum of 4/4 = 1 and a
// dedendum of 5/4 = 1.25. An internal gear of -100, -96 and -105 gives the same two figures,
// because the signs of the diameters carry through.
Heights heights(const Workspace& w, int g) {
  const double m = w.MODULE;
  const double d = w.REFDIA[g];
  const double x = w.SHIFT[g];
  return {(tip_of(w, g) - d) / (2 * m) - x, (d - w.ROOTDIA[g]) / (2 * m) + x};
}

// The bounds themselves count as inside.
bool outside(double value, double low, double high) {
  return value < low || value > high;
}

// Last in the chain of tests on one gear: heights are judged only once sign, size and order of the
// diameters hold, as they would mean nothing before.
bool off_rack(const Workspace& w, int g) {
  if (reference_diameter_bad(w, g) || tip_not_above_root(w, g) || !diameters_given(w, g) ||
      out_of_order(w, g))
    return false;
  const Heights h = heights(w, g);
  return outside(h.addendum, kAddendumLow, kAddendumHigh) ||
         outside(h.dedendum, kDedendumLow, kDedendumHigh);
}

// The transverse module |d|/|z| of a gear.
double transverse_module(const Workspace& w, int g) {
  // Divides by TEETH, so callers rule out a gear without teeth first.
  return std::abs(w.REFDIA[g]) / std::abs(w.TEETH[g]);
}

// Relative to the larger of the two, so the order of the arguments does not matter.
bool same_transverse_module(double a, double b) {
  return std::abs(a - b) <= kHelixMatchTolerance * std::max(a, b);
}

// `p` is the first gear of the pair p, p + 1. Equal transverse modules stand for equal helix
// angles here, since MODULE is shared by all gears. A pair with a bad reference diameter is left
// to the rule about that diameter.
bool helix_mismatch(const Workspace& w, int p) {
  const int a = p;
  const int b = p + 1;
  if (w.TEETH[a] == 0 || w.TEETH[b] == 0) return false;
  if (reference_diameter_bad(w, a) || reference_diameter_bad(w, b)) return false;
  return !same_transverse_module(transverse_module(w, a), transverse_module(w, b));
}

// A gear whose diameters a rule already questions: the rules that build on
// its geometry leave it alone.
bool diameters_suspect(const Workspace& w, int g) {
  return reference_diameter_bad(w, g) || tip_not_above_root(w, g) || out_of_order(w, g) ||
         off_rack(w, g);
}

// The pair rules ask this before they trust a computed figure: one doubtful gear, or two helix
// angles that do not match, spoils whatever is derived from both.
bool pair_suspect(const Workspace& w, int p) {
  return diameters_suspect(w, p) || diameters_suspect(w, p + 1) || helix_mismatch(w, p);
}

// The helix angle a gear's reference diameter implies.
double implied_helix_angle(const Workspace& w, int g) {
  // The ratio is 1/cos β: MODULE 2, 20 teeth and REFDIA 42.567 give 1.0642, an angle of 20
  // degrees. Ratios up to the spur tolerance return exactly 0, which `helix_angles_differ`
  // compares against, and this also keeps the argument of acos from exceeding 1.
  const double ratio = std::abs(w.REFDIA[g]) / (w.MODULE * std::abs(w.TEETH[g]));
  return ratio <= 1 + kSpurTolerance ? 0.0 : pm::acos(1 / ratio);
}

// The neighbour whose tooth count, swapped with this gear's, fits both
// reference diameters.
std::optional<int> swapped_mate(const Workspace& w, int g) {
  // Only direct neighbours are tried. With MODULE 2, TEETH 40 and 20 beside REFDIA 40 and 80, the
  // swap gives 20 teeth on 40 and 40 teeth on 80: both diameters fit and both have d/z = 2, so the
  // swap is accepted.
  for (const int j : {g - 1, g + 1}) {
    if (j < 0 || j >= gear_entries(w.NGEAR) || w.TEETH[j] == 0) continue;
    // The swap is made in a copy, so the model under check stays as it was read. `g` must have
    // teeth, since its count is divided by after the swap; the caller asks only for gears whose
    // reference diameter is bad, which a gear without teeth is not.
    Workspace swapped = w;
    std::swap(swapped.TEETH[g], swapped.TEETH[j]);
    if (reference_diameter_bad(swapped, g) || reference_diameter_bad(swapped, j)) continue;
    if (same_transverse_module(transverse_module(swapped, g), transverse_module(swapped, j)))
      return j;
  }
  return std::nullopt;
}

// Null when there is no geometry or it holds fewer gears than asked for, so callers test the
// result. The pointer leads into the model's geometry and is not owned.
const GearFigures* figures(const Model& m, int g) {
  if (m.geometry == nullptr || g >= static_cast<int>(m.geometry->gears.size())) return nullptr;
  return &m.geometry->gears[static_cast<std::size_t>(g)];
}

const PairFigures* pair_of(const Model& m, int p) {
  if (m.geometry == nullptr || p >= static_cast<int>(m.geometry->pairs.size())) return nullptr;
  return &m.geometry->pairs[static_cast<std::size_t>(p)];
}

}  // namespace

// The gate for the rules below: they divide by MODULE and by the tangent of PRESSANG without
// testing again. The section with BASEDIA is not asked for here, because the one rule that needs
// it tests it itself.
bool geometry_applies(const CheckContext& context) {
  const Workspace& w = context.w;
  const int n = w.NGEAR;
  // Values that may stand under wrong names (a decimal comma, a cut repeat)
  // would make every figure speak of the wrong gear.
  for (const int section : {3, 5, 6, n12_section_number(n), final_section_number(n)})
    if (!context.sound(section)) return false;
  // PRESSANG goes into the formulas as radians; the limit of 1 is about 57 degrees, so an angle
  // written in degrees, such as 20, keeps the rules from running.
  return n >= 1 && context.computation_sound() && w.MODULE > 0.0f && w.PRESSANG > 0.0f &&
         w.PRESSANG < 1.0f;
}

void reference_diameter_too_small(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int g = 0; g < gears(m); ++g) {
    if (!reference_diameter_bad(w, g)) continue;
    const std::string gear = gear_name(g);
    const double z = w.TEETH[g];
    const double d = w.REFDIA[g];
    // A REFDIA of 0 has no sign to be wrong, so it goes on to the report below as a diameter that
    // is too small.
    if (d != 0 && (d > 0) != (z > 0)) {
      Diagnostic dg = blame(m, out, rule, Input::RefDia, g, {{Input::Teeth, g}});
      dg.message = "REFDIA of " + gear + " is " + value_of(w.REFDIA[g]) + " and its TEETH " +
                   value_of(w.TEETH[g]) +
                   ": an internal gear (a negative tooth count) has negative diameters, an "
                   "external gear positive ones";
      dg.hint = "give REFDIA, TIPDIA and ROOTDIA the sign of TEETH";
      out.add(std::move(dg));
      continue;
    }
    const std::optional<int> mate = swapped_mate(w, g);
    // When a neighbour's count fits in exchange, the tooth count is the likelier slip and takes
    // the blame. The list names both candidates, as `blame` drops the one it is anchored at.
    Diagnostic dg = blame(m, out, rule, mate ? Input::Teeth : Input::RefDia, g,
                          {{Input::RefDia, g}, {Input::Teeth, g}, {Input::Module, g}});
    const double least = w.MODULE * std::abs(z);
    dg.message = "REFDIA of " + gear + " is " + value_of(w.REFDIA[g]) +
                 ", below MODULE·TEETH = " + value_of(w.MODULE) + "·" + fig(std::abs(z)) + " = " +
                 fig(least) + ": no helix angle gives it (d = m·z/cos β)";
    if (mate) {
      const int j = *mate;
      // The mate's TEETH gets a note only when it has a line in the file to point at.
      if (const ValueProvenance* v = m.values.find(3, "TEETH", {j + 1});
          v != nullptr && v->where.line != 0) {
        out.note_value(dg, 3, "TEETH", {j + 1}, "TEETH of " + gear_name(j));
      }
      dg.hint = "TEETH of gears " + std::to_string(std::min(g, j) + 1) + " and " +
                std::to_string(std::max(g, j) + 1) + " look swapped: " + value_of(w.TEETH[j]) +
                " teeth fit REFDIA " + value_of(w.REFDIA[g]) + " and " + value_of(w.TEETH[g]) +
                " fit " + value_of(w.REFDIA[j]);
    } else {
      // The magnitude takes the sign of TEETH, so the suggested diameter is negative for an
      // internal gear: MODULE 2 with -60 teeth gives -120.
      dg.hint = "REFDIA is MODULE·TEETH/cos β: " + fig(std::copysign(least, z)) +
                " for a spur gear, more for a helical one";
    }
    out.add(std::move(dg));
  }
}

void helix_angles_differ(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  const int n = gears(m);
  for (int p = 0; p + 1 < n; ++p) {
    if (!helix_mismatch(w, p)) continue;
    const int a = p;
    const int b = p + 1;
    const double beta_a = implied_helix_angle(w, a);
    const double beta_b = implied_helix_angle(w, b);
    // The odd one out: the helical gear beside a spur one, or the one its
    // other neighbour disagrees with.
    int blamed = b;
    // Exactly one gear is helical: that one is blamed. When it is the second gear, the default
    // already says so.
    if (beta_b == 0 && beta_a != 0) blamed = a;
    // When both are helical the angles alone do not tell which is wrong, so the outer neighbours
    // decide. With d/z of 2.2, 2.1 and 2.1 the second gear agrees with the third and the first has
    // no neighbour before it, so the first is blamed. In every other case the blame stays on the
    // second gear.
    if ((beta_a == 0) == (beta_b == 0)) {
      const bool a_agrees_before =
          a > 0 && w.TEETH[a - 1] != 0 &&
          same_transverse_module(transverse_module(w, a - 1), transverse_module(w, a));
      const bool b_agrees_after =
          b + 1 < n && w.TEETH[b + 1] != 0 &&
          same_transverse_module(transverse_module(w, b + 1), transverse_module(w, b));
      if (b_agrees_after && !a_agrees_before) blamed = a;
    }
    const int other = blamed == a ? b : a;
    Diagnostic d = blame(m, out, rule, Input::RefDia, blamed,
                         {{Input::Teeth, blamed},
                          {Input::RefDia, other},
                          {Input::Teeth, other},
                          {Input::Module, a}});
    const double beta_blamed = blamed == a ? beta_a : beta_b;
    const double beta_other = blamed == a ? beta_b : beta_a;
    d.message = "REFDIA of " + gear_name(blamed) + " is " + value_of(w.REFDIA[blamed]) + " for " +
                value_of(w.TEETH[blamed]) + " teeth, a helix angle of " + degrees(beta_blamed) +
                "; " + gear_name(other) + " beside it has " + degrees(beta_other) + " (REFDIA " +
                value_of(w.REFDIA[other]) + ", " + value_of(w.TEETH[other]) +
                " teeth): meshing gears have one helix angle";
    // The gear not blamed serves as the measure. If it has REFDIA 84 and 40 teeth, d/z is 2.1, and
    // a blamed gear of 20 teeth should have REFDIA 42.
    const double m_t = transverse_module(w, other);
    d.hint = "with the d/z of " + gear_name(other) + ", REFDIA of " + gear_name(blamed) + " is " +
             fig(std::copysign(m_t * std::abs(w.TEETH[blamed]), w.TEETH[blamed]));
    // The same relation solved for the tooth count. It is offered only when it comes out whole to
    // within 0.01: REFDIA 63 at d/z 2.1 is 30 teeth, while 64 gives 30.48 and no suggestion.
    const double teeth = std::abs(w.REFDIA[blamed]) / m_t;
    if (std::abs(teeth - std::round(teeth)) < 0.01 && std::round(teeth) >= 1) {
      d.hint += ", or its TEETH " + fig(std::copysign(std::round(teeth), w.TEETH[blamed])) +
                " with REFDIA " + value_of(w.REFDIA[blamed]);
    }
    out.add(std::move(d));
  }
}

void diameters_out_of_order(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int g = 0; g < gears(m); ++g) {
    if (!out_of_order(w, g)) continue;
    const std::string gear = gear_name(g);
    const bool internal = w.TEETH[g] < 0;
    const double d = w.REFDIA[g];
    // The tip is tested first. When it is above REFDIA, the root must be the diameter at fault, as
    // `out_of_order` has found one of the two wrong.
    const bool tip_wrong = !(d < tip_of(w, g));
    const Input at = tip_wrong ? Input::Tip : Input::RootDia;
    Diagnostic dg = blame(m, out, rule, at, g,
                          {{Input::RefDia, g}, {tip_wrong ? Input::RootDia : Input::Tip, g}});
    // The label is taken from `locate` so that the message names SN12A where that holds the tip
    // diameter.
    const Located where = locate(w, at, g);
    dg.message = where.label + " is " + fig(tip_wrong ? tip_of(w, g) : w.ROOTDIA[g]) +
                 (tip_wrong ? ", not above" : ", not below") + " its REFDIA " +
                 value_of(w.REFDIA[g]) +
                 (internal ? " (an internal gear's diameters are negative: its tip circle lies "
                             "inside the reference circle, its root circle outside)"
                           : "");
    const double mod = w.MODULE;
    const double x = w.SHIFT[g];
    // Built from REFDIA, with a dedendum of 1.25 and an addendum of 1: REFDIA 40, MODULE 2 and
    // SHIFT 0.5 suggest ROOTDIA 37 and a tip diameter of 46.
    dg.hint =
        "in order ROOTDIA < REFDIA < tip diameter: with this MODULE and SHIFT the standard "
        "basic rack gives ROOTDIA " +
        fig(d - 2 * mod * (1.25 - x)) + " and a tip diameter of " + fig(d + 2 * mod * (1 + x));
    out.add(std::move(dg));
  }
}

void diameters_off_rack(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int g = 0; g < gears(m); ++g) {
    if (!off_rack(w, g)) continue;
    const std::string gear = gear_name(g);
    const Heights h = heights(w, g);
    const double mod = w.MODULE;
    const double d = w.REFDIA[g];
    const double x = w.SHIFT[g];
    const bool tip_off = outside(h.addendum, kAddendumLow, kAddendumHigh);
    // A normal depth split wrongly: the shift does not fit the diameters.
    const double depth = h.addendum + h.dedendum;
    // The shift cancels out of the sum of addendum and dedendum, so a normal depth means that tip
    // and root fit each other and SHIFT is the odd value. REFDIA 40, tip 46, ROOTDIA 37 and MODULE
    // 2 with SHIFT -0.5 give 2 and 0.25: each is off, but the depth of 2.25 is normal.
    const bool shift_off = depth >= kDepthLow && depth <= kDepthHigh;
    // If the depth is abnormal too, a diameter is blamed, the tip before the root when both are
    // off.
    const Input at = shift_off ? Input::Shift : (tip_off ? Input::Tip : Input::RootDia);
    Diagnostic dg = blame(m, out, rule, at, g,
                          {{Input::Tip, g},
                           {Input::RootDia, g},
                           {Input::RefDia, g},
                           {Input::Shift, g},
                           {Input::Module, g}});
    dg.message = "the diameters of " + gear + " give an addendum of " + fig(h.addendum) +
                 " and a dedendum of " + fig(h.dedendum) + " module with its SHIFT " +
                 value_of(w.SHIFT[g]) +
                 " ((d_a - d)/(2m) - x and (d - d_f)/(2m) + x): no basic rack has them";
    if (shift_off) {
      // The shift that makes the addendum 1: for REFDIA 40, tip 46 and MODULE 2 it is 6/4 - 1 =
      // 0.5.
      const double fitting = (tip_of(w, g) - d) / (2 * mod) - 1;
      dg.hint = "the diameters fit a SHIFT of " + fig(fitting) + " (addendum 1, dedendum " +
                fig((d - w.ROOTDIA[g]) / (2 * mod) + fitting) +
                "); a changed shift moves TIPDIA and ROOTDIA by 2·m per unit";
    } else if (tip_off) {
      dg.hint = "a tip diameter of d + 2m(1 + x) = " + fig(d + 2 * mod * (1 + x)) +
                " gives the addendum 1";
    } else {
      dg.hint = "a root diameter of d - 2m(1.25 - x) = " + fig(d - 2 * mod * (1.25 - x)) +
                " gives the dedendum 1.25";
    }
    out.add(std::move(dg));
  }
}

void base_diameter_wrong(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr || !m.context.sound(7)) return;
  const Workspace& w = m.w;
  for (int g = 0; g < gears(m); ++g) {
    const GearFigures* f = figures(m, g);
    const double given = w.BASEDIA[g];
    // A BASEDIA of 0 is one left out and is not compared.
    if (f == nullptr || !f->base_diameter || given == 0) continue;
    const double d_b = *f->base_diameter;
    if (std::abs(given - d_b) <= kBaseDiameterTolerance * std::abs(d_b)) continue;
    // This and the pressure angle below are read without a test: the rule counts on the geometry
    // to set both wherever it sets a base diameter.
    const bool helical = *f->helix_angle != 0;
    Diagnostic dg = blame(m, out, rule, Input::BaseDia, g,
                          helical ? Inputs{{Input::RefDia, g},
                                           {Input::PressAng, g},
                                           {Input::Teeth, g},
                                           {Input::Module, g}}
                                  : Inputs{{Input::RefDia, g}, {Input::PressAng, g}});
    const double alpha_t = *f->transverse_pressure_angle;
    const double d = w.REFDIA[g];
    dg.message = "BASEDIA of " + gear_name(g) + " is " + value_of(w.BASEDIA[g]) +
                 ", but REFDIA·cos α_t is " + fig(d_b) + " (REFDIA " + value_of(w.REFDIA[g]) +
                 ", α_t " + degrees(alpha_t) + ")";
    // Recognises a known slip by computing what it would have given. The match is looser than the
    // rule's own tolerance, 1 part in 1000, and the first candidate that fits names the hint, so
    // the order of the branches matters.
    const auto near = [&](double candidate) {
      return std::abs(given - candidate) <= 1e-3 * std::abs(candidate);
    };
    const std::string right = "BASEDIA is REFDIA·cos α_t = " + fig(d_b);
    const double in_degrees = alpha_t * 180 / kPi;
    // REFDIA 40 at 20 degrees has a base diameter of 37.59; the cosine of 20 radians is 0.408 and
    // gives 16.32 instead.
    if (near(d * pm::cos(in_degrees))) {
      dg.hint = "that is REFDIA·cos(" + fig(in_degrees) + ") with " + fig(in_degrees) +
                " taken as radians: " + right;
    } else if (near(d * pm::cos(alpha_t * kPi / 180))) {
      // The opposite slip: an angle of 0.349 radians read as degrees has a cosine of almost 1, so
      // the result is nearly REFDIA itself.
      dg.hint = "that is REFDIA·cos of " + fig(alpha_t) +
                " degrees, the angle in radians taken "
                "as degrees: " +
                right;
    } else if (near(tip_of(w, g) * pm::cos(alpha_t))) {
      dg.hint = "that is the tip diameter·cos α_t: " + right;
    } else if (near(w.ROOTDIA[g] * pm::cos(alpha_t))) {
      dg.hint = "that is ROOTDIA·cos α_t: " + right;
    } else if (helical && near(d * pm::cos(w.PRESSANG))) {
      // Tried for helical gears only: on a spur gear the normal and the transverse angle are the
      // same, and this candidate would be the right value.
      dg.hint =
          "that is REFDIA·cos α_n; the base circle of a helical gear takes the transverse "
          "pressure angle: " +
          right;
    } else {
      dg.hint = right;
    }
    out.add(std::move(dg));
  }
}

void clearance_too_small(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  const int final_number = final_section_number(w.NGEAR);
  for (int g = 0; g < gears(m); ++g) {
    const double c = w.CLEAR[g];
    const ValueProvenance* stated = m.values.find(final_number, "CLEAR", {g + 1});
    // Stated means written in the file, directly or through a repeat; otherwise the clearance was
    // derived, and the blame goes to the inputs it was derived from.
    const bool given = stated != nullptr && (stated->origin == ValueOrigin::Value ||
                                             stated->origin == ValueOrigin::Repeat);
    const bool coefficients = profile_rule(w, g + 1) != ProfileRule::Diameters;
    // Two limits: where the profile comes from coefficients, anything below 0.05 is reported;
    // where it comes from diameters, only a stated CLEAR below 0 is. A stated 0.03 is therefore
    // reported in the first case and passes in the second.
    if (coefficients ? c >= kClearanceLow : !(given && c < 0)) continue;
    const std::string gear = gear_name(g);
    Diagnostic d =
        given ? blame(m, out, rule, Located{final_number, "CLEAR", {g + 1}, "CLEAR"}, {})
              : blame(m, out, rule, coefficient_inputs(w, Coefficient::Clearance, g + 1), "SN12A");
    if (given) {
      d.message = "CLEAR of " + gear + " is given as " + fig(c);
    } else if (tip_from_sn12a(w, g)) {
      d.message = "the clearance coefficient of " + gear + " is " + fig(c) + ": SN12B " +
                  value_of(w.SN12B[g]) + " less its addendum " + value_of(w.ADDEND[g]) +
                  " from SN12A " + value_of(w.SN12A[g]) + " as its tip diameter";
    } else {
      d.message = "the clearance coefficient of " + gear + ", SN12A, is " + fig(c);
    }
    // A clearance of exactly 0 gets the second wording, since the tip then just touches the root.
    d.message += c < 0 ? ": below 0, the tip of the mate reaches below the root"
                       : ": below 0.05, no basic rack leaves so little room below the mate's tip";
    d.hint =
        "a clearance coefficient is in modules: 0.25 for the standard basic rack, 0.1 at "
        "the least";
    out.add(std::move(d));
  }
}

void fillet_too_large(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  const double alpha = w.PRESSANG;
  const double sin_a = pm::sin(alpha);
  const double cos_a = pm::cos(alpha);
  for (int g = 0; g < gears(m); ++g) {
    const double addendum = w.ADDEND[g];
    if (!(w.TEETH[g] > 0.0f) || addendum < 0) continue;
    // Half the space at the reference line is π/4 module, and the flanks narrow it by ADDEND·tan
    // α; the largest circle that still touches both flanks and the bottom has this radius. At 20
    // degrees with ADDEND 1 it is (0.738 - 0.342) / 0.658 = 0.602.
    const double largest = (kPi / 4 * cos_a - addendum * sin_a) / (1 - sin_a);
    const double fillet = w.FILLET[g];
    // The small margin keeps a fillet chosen exactly at the limit from being reported through
    // rounding to float.
    if (fillet <= largest + 1e-6) continue;
    Diagnostic d = blame(m, out, rule, Input::Fillet, g, {{Input::PressAng, g}});
    d.message = "FILLET of " + gear_name(g) + " is " + value_of(w.FILLET[g]) + ": above " +
                fig(largest) + ", the largest root fillet (in modules) the tooth space leaves " +
                "with ADDEND " + value_of(w.ADDEND[g]) + " at " + degrees(alpha);
    const double mod = w.MODULE;
    // Looks for a value given in millimetres: with MODULE 4 a FILLET of 1.52 is too large, but
    // 1.52/4 = 0.38 fits. A MODULE of 1 or less is left out, since dividing by it would not make
    // the fillet smaller.
    if (mod > 1 && fillet / mod <= largest) {
      d.hint = "FILLET is in modules: with MODULE " + value_of(w.MODULE) + " a fillet of " +
               value_of(w.FILLET[g]) + " mm is " + fig(fillet / mod);
    } else {
      d.hint = "FILLET is in modules: 0.38 for the standard basic rack";
    }
    out.add(std::move(d));
  }
}

void dedendum_out_of_range(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int g = 0; g < gears(m); ++g) {
    const double b = w.SN12B[g];
    // Where the profile is taken from the diameters, SN12B is not judged as a dedendum
    // coefficient.
    if (profile_rule(w, g + 1) == ProfileRule::Diameters ||
        !outside(b, kDedendumCoefficientLow, kDedendumCoefficientHigh))
      continue;
    Diagnostic d = blame(m, out, rule, Input::Sn12b, g, {});
    d.message = "SN12B of " + gear_name(g) + " is " + value_of(w.SN12B[g]) +
                ": a dedendum coefficient, in modules, lies within 0.8 to 1.8";
    const double mod = w.MODULE;
    // The same guess at millimetres as for FILLET: MODULE 4 and SN12B 5 give 1.25 modules. The
    // result must lie within the range the message names, not just the wider one that is accepted.
    if (mod != 1 && !outside(b / mod, 0.8, 1.8)) {
      d.hint = "with MODULE " + value_of(w.MODULE) + " a dedendum of " + value_of(w.SN12B[g]) +
               " mm is " + fig(b / mod) + " modules";
    } else {
      d.hint = "1.25 for the standard basic rack";
    }
    out.add(std::move(d));
  }
}

void tip_too_thin(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int g = 0; g < gears(m); ++g) {
    const GearFigures* f = figures(m, g);
    if (f == nullptr || f->internal || !f->tip_thickness || diameters_suspect(w, g)) continue;
    const double mod = w.MODULE;
    const double thinnest = kThinnestTip * mod;
    const double s = *f->tip_thickness;
    if (s >= thinnest) continue;
    Diagnostic d = blame(m, out, rule, Input::Tip, g,
                         {{Input::Shift, g},
                          {Input::RefDia, g},
                          {Input::Teeth, g},
                          {Input::Module, g},
                          {Input::PressAng, g}});
    const double d_a = f->data.tip_diameter;
    // Flanks that meet below the tip circle get their own wording, since a thickness alone would
    // not say that the tooth ends before its tip diameter.
    if (f->pointed_diameter) {
      d.message = "the tooth of " + gear_name(g) +
                  " is pointed: its flanks meet at a diameter of " + fig(*f->pointed_diameter) +
                  ", below its tip diameter " + fig(d_a) + " (tip thickness " + fig(s) + " mm)";
    } else {
      d.message = "the tooth of " + gear_name(g) + " is " + fig(s) + " mm thick at its tip (" +
                  fig(d_a) + ", normal section), less than 0.2·m = " + fig(thinnest) + " mm";
    }
    // The tip diameter that keeps 0.2 m: the thickness falls as the
    // diameter grows.
    double low = std::max(std::abs(f->data.reference_diameter), std::abs(*f->base_diameter));
    double high = d_a;
    const auto at = [&](double diameter) { return normal_thickness_at(*f, diameter); };
    // The search starts only if the tooth is thick enough at the lower end; otherwise no diameter
    // in the range would do, and the hint speaks of SHIFT alone.
    if (const auto s_low = at(low); s_low && *s_low >= thinnest) {
      // Bisection: `low` stays a diameter where the tooth is thick enough and `high` one where it
      // is not. A diameter without a thickness counts as too thin. Sixty halvings bring the two
      // together as far as a double can tell, and the hint shows `low`, the side that meets the
      // limit.
      for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        const auto s_mid = at(mid);
        (s_mid && *s_mid >= thinnest ? low : high) = mid;
      }
      d.hint = "a tip diameter of at most " + fig(low) + " keeps 0.2·m at the tip; less SHIFT " +
               "thickens it too";
    } else {
      d.hint = "less SHIFT thickens the tooth at its tip";
    }
    out.add(std::move(d));
  }
}

void undercut(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int g = 0; g < gears(m); ++g) {
    const GearFigures* f = figures(m, g);
    if (f == nullptr || !f->undercut_shift_limit || diameters_suspect(w, g)) continue;
    const double limit = *f->undercut_shift_limit;
    // Ten teeth at 20 degrees, spur, with DEDEND 1.25 and RFILLET 0.38 have x_min = 1.25 - 0.25 -
    // 0.585 = 0.415, so a SHIFT is reported below 0.215.
    if (w.SHIFT[g] >= limit - kUndercutAllowance) continue;
    const bool coefficients = profile_rule(w, g + 1) != ProfileRule::Diameters;
    // The notes follow where the basic rack came from: SN12B and FILLET when it was given as
    // coefficients, ROOTDIA and the tip diameter when it was worked out from the diameters.
    Diagnostic d = coefficients ? blame(m, out, rule, Input::Shift, g,
                                        {{Input::Teeth, g},
                                         {Input::PressAng, g},
                                         {Input::Sn12b, g},
                                         {Input::Fillet, g},
                                         {Input::RefDia, g}})
                                : blame(m, out, rule, Input::Shift, g,
                                        {{Input::Teeth, g},
                                         {Input::PressAng, g},
                                         {Input::RootDia, g},
                                         {Input::Tip, g},
                                         {Input::RefDia, g}});
    d.message = gear_name(g) + " of " + value_of(w.TEETH[g]) + " teeth is undercut: its SHIFT " +
                value_of(w.SHIFT[g]) + " is below x_min = " + fig(limit) +
                " of its basic rack (DEDEND " + value_of(w.DEDEND[g]) + ", RFILLET " +
                value_of(w.RFILLET[g]) +
                "): DEDEND - RFILLET (1 - sin α_n) - z sin²α_t / (2 cos β)";
    d.hint = "a SHIFT of at least " + fig(limit) + " avoids undercut (" +
             fig(limit - kUndercutAllowance) +
             " is tolerated); TIPDIA and ROOTDIA grow by 2·m per unit of shift";
    out.add(std::move(d));
  }
}

void contact_ratio_below_one(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int p = 0; p + 1 < gears(m); ++p) {
    const PairFigures* pair = pair_of(m, p);
    if (pair == nullptr || !pair->contact_ratio || pair_suspect(w, p)) continue;
    const GearFigures& a = m.geometry->gears[p];
    const GearFigures& b = m.geometry->gears[p + 1];
    // Spur pairs only: the teeth of helical gears also overlap along the face width, so a
    // transverse ratio below 1 does not by itself mean lost contact.
    if (*a.helix_angle != 0 || *b.helix_angle != 0 || *pair->contact_ratio >= 1.0) continue;
    // The gear with the smaller addendum is the likelier one.
    const int low = heights(w, p).addendum <= heights(w, p + 1).addendum ? p : p + 1;
    // The other gear's tip still gets a note, because both tips bound the path of contact.
    const int high = low == p ? p + 1 : p;
    Diagnostic d = blame(m, out, rule, Input::Tip, low,
                         {{Input::Tip, high},
                          {Input::Shift, p},
                          {Input::Shift, p + 1},
                          {Input::Teeth, p},
                          {Input::Teeth, p + 1},
                          {Input::PressAng, p}});
    d.message = "gears " + std::to_string(p + 1) + " and " + std::to_string(p + 2) +
                " have a transverse contact ratio ε_α of " + fig(*pair->contact_ratio) +
                ": below 1.0, contact is lost before the next pair of teeth takes over";
    d.hint = "larger tip diameters, or a smaller sum of shifts, raise ε_α";
    out.add(std::move(d));
  }
}

void tip_clearance_negative(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int p = 0; p + 1 < gears(m); ++p) {
    const PairFigures* pair = pair_of(m, p);
    if (pair == nullptr || !pair->centre_distance || pair_suspect(w, p)) continue;
    const double mod = w.MODULE;
    const double sign = static_cast<double>(w.TEETH[p]) + w.TEETH[p + 1] < 0 ? -1 : 1;
    const double a_w = sign * *pair->centre_distance;
    // Each pair is tested both ways: for i = 0 the tip of gear p against the root of p + 1, for i
    // = 1 the other way round. One pair can therefore give two diagnostics.
    for (int i = 0; i < 2; ++i) {
      const auto& c = pair->tip_clearance[static_cast<std::size_t>(i)];
      // The tolerance grows with the module: at MODULE 2 an overlap of up to 0.0002 mm passes.
      if (!c || *c >= -kTipClearanceTolerance * mod) continue;
      const int tip = p + i;
      const int root = p + 1 - i;
      Diagnostic d = blame(m, out, rule, Input::Tip, tip,
                           {{Input::RootDia, root},
                            {Input::Shift, tip},
                            {Input::Shift, root},
                            {Input::Teeth, tip},
                            {Input::Teeth, root},
                            {Input::Module, tip},
                            {Input::PressAng, tip}});
      d.message = "the tip of " + gear_name(tip) + " reaches " + fig(-*c) +
                  " mm into the root of " + gear_name(root) + ": a_w - (d_a" +
                  std::to_string(tip + 1) + " + d_f" + std::to_string(root + 1) + ")/2 is " +
                  fig(*c) + " at the working centre distance a_w = " + fig(*pair->centre_distance);
      const double largest = 2 * (a_w - sign * 0.25 * mod) - w.ROOTDIA[root];
      d.hint = "a tip diameter of at most " + fig(largest) + " leaves 0.25·m; or the shifts (x" +
               std::to_string(p + 1) + " + x" + std::to_string(p + 2) + " = " +
               fig(static_cast<double>(w.SHIFT[p]) + w.SHIFT[p + 1]) +
               "), which set a_w, do not fit the diameters";
      out.add(std::move(d));
    }
  }
}

void no_working_pressure_angle(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int p = 0; p + 1 < gears(m); ++p) {
    const PairFigures* pair = pair_of(m, p);
    // A reference centre distance without a working pressure angle means the inputs sufficed but
    // the equation had no solution; a pair that lacks the first is not judged.
    if (pair == nullptr || !pair->reference_centre_distance || pair->working_pressure_angle ||
        pair_suspect(w, p))
      continue;
    const GearFigures& a = m.geometry->gears[p];
    const GearFigures& b = m.geometry->gears[p + 1];
    const double z_sum = static_cast<double>(w.TEETH[p]) + w.TEETH[p + 1];
    const double x_sum = static_cast<double>(w.SHIFT[p]) + w.SHIFT[p + 1];
    // The two angles may differ within the tolerance on helix angles, so their mean stands for the
    // pair.
    const double alpha_t = 0.5 * (*a.transverse_pressure_angle + *b.transverse_pressure_angle);
    const double tan_n = pm::tan(w.PRESSANG);
    const double inv = involute(alpha_t) + 2 * tan_n * x_sum / z_sum;
    // The shift that pulls the involute value down takes the blame. With a positive tooth sum that
    // is the smaller one; with an internal gear the sum is negative, the division turns the effect
    // round, and it is the larger one.
    const int low = z_sum > 0 ? (w.SHIFT[p] <= w.SHIFT[p + 1] ? p : p + 1)
                              : (w.SHIFT[p] >= w.SHIFT[p + 1] ? p : p + 1);
    const int other = low == p ? p + 1 : p;
    Diagnostic d = blame(
        m, out, rule, Input::Shift, low,
        {{Input::Shift, other}, {Input::Teeth, p}, {Input::Teeth, p + 1}, {Input::PressAng, p}});
    d.message = "the shifts of gears " + std::to_string(p + 1) + " and " + std::to_string(p + 2) +
                " add up to " + fig(x_sum) +
                ": inv α_wt = inv α_t + 2 tan α_n (x1 + x2)/(z1 + z2) = " + fig(inv) +
                " leaves no working pressure angle";
    // The sum of shifts at which inv α_wt is exactly 0. Two gears of 20 teeth at 20 degrees give
    // -0.0149·40 / (2·0.364) = -0.819, and the sum must lie above that; for a negative tooth sum
    // it must lie below the bound.
    const double bound = -involute(alpha_t) * z_sum / (2 * tan_n);
    d.hint = std::string("x") + std::to_string(p + 1) + " + x" + std::to_string(p + 2) +
             (z_sum > 0 ? " above " : " below ") + fig(bound) + " gives one";
    out.add(std::move(d));
  }
}

void tip_fillet_interference(const Model& m, Diagnostics& out, Rule rule) {
  if (m.geometry == nullptr) return;
  const Workspace& w = m.w;
  for (int p = 0; p + 1 < gears(m); ++p) {
    const PairFigures* pair = pair_of(m, p);
    if (pair == nullptr || pair_suspect(w, p)) continue;
    for (int i = 0; i < 2; ++i) {
      // Entry i speaks of the fillet of gear p + i, which the tip of its mate runs into. The blame
      // therefore goes to the mate's tip diameter.
      if (!pair->interference[static_cast<std::size_t>(i)]) continue;
      const int gear = p + i;
      const int mate = p + 1 - i;
      const GearFigures& f = m.geometry->gears[gear];
      Diagnostic d = blame(m, out, rule, Input::Tip, mate,
                           {{Input::Shift, gear},
                            {Input::Teeth, gear},
                            {Input::Teeth, mate},
                            {Input::Shift, mate},
                            {Input::PressAng, gear}});
      const auto& start = pair->active_profile_start[static_cast<std::size_t>(i)];
      // With both diameters known the message can compare them. Without one of them it falls back
      // on the base circle, whose diameter is read without a test and has to be set wherever an
      // interference is.
      if (start && f.root_form_diameter) {
        d.message = "the tip of " + gear_name(mate) + " meets " + gear_name(gear) +
                    " at a diameter of " + fig(*start) + ", below its root form diameter " +
                    fig(*f.root_form_diameter) +
                    " where the involute begins: tip-to-fillet interference";
      } else {
        d.message = "the tip of " + gear_name(mate) +
                    " reaches past the point where the line of action touches the base circle "
                    "of " +
                    gear_name(gear) + " (diameter " + fig(*f.base_diameter) +
                    "): it cuts into the fillet";
      }
      // The advice depends on the mate: an internal gear is told to reduce its addendum, an
      // external one its tip diameter. More SHIFT on the gear with the fillet is the other way out
      // in both cases.
      d.hint = w.TEETH[mate] < 0
                   ? "the tip of an internal gear reaches deeper than the rack that cut its "
                     "pinion: a smaller addendum on it (about 0.8 module), or more SHIFT on " +
                         gear_name(gear)
                   : "a smaller tip diameter of " + gear_name(mate) + ", or more SHIFT on " +
                         gear_name(gear);
      out.add(std::move(d));
    }
  }
}

}  // namespace tov
