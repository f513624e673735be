// The check's rules of gear geometry (W401 to W415): carefully written
// models of 1 to 6 gears check clean, and each realistic mistake in one of
// them is found at the value that is most likely wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "check/check.h"
#include "core/workspace.h"
#include "geometry/tooth_profile.h"
#include "model_text/canonical_sqn.h"
#include "support.h"

namespace tov {
namespace {

// Turns short gear designs into complete models, writes each as TOV.SQN text and runs the check on
// that text, so the rules are tested through the same text a person would write. model_of fills
// the workspace from a design, text_of computes the tooth profiles and prints it, and check
// returns the diagnostics. A mistake is made between those two steps, after the diameters are
// worked out and before the profiles are computed. Gears are numbered from 0 in the arrays but
// from 1 in the diagnostics.
constexpr double kPi = std::numbers::pi;

// How a gear's tooth height is given: model_of sets SN12A, SN12B and SN12D from this, while TIPDIA
// and ROOTDIA are filled in the same way for all three.
enum class Profile { Diameters, Coefficients, TipGiven };

struct DesignGear {
  double teeth;  // negative for an internal gear
  // In modules, like the addendum. A shift of 0.5 at module 2 moves both tip and root diameter out
  // by 2.
  double shift = 0;
  Profile profile = Profile::Diameters;
  // The internal gears of the careful designs take 0.8: at module 1, 80 teeth then get a tip
  // diameter of -78.4 instead of -78, which keeps the ring's tip out of the pinion's fillet.
  double addendum = 1;  // of its tip diameter, in modules
};

// One train: the gears share module, helix and pressure angle, and each meshes with the next in
// the list, so their order matters.
struct Design {
  double module = 2;
  double helix_deg = 0;
  double pressure_deg = 20;
  std::vector<DesignGear> gears;
};

// A value as a careful person writes it: six significant digits.
float written(double value) {
  char text[32];
  // The rules must put up with this rounding: 18 teeth of module 2 at 15 degrees have a reference
  // diameter of 37.26994..., written as 37.2699.
  std::snprintf(text, sizeof text, "%.6g", value);
  return static_cast<float>(std::strtod(text, nullptr));
}

// The model of a design, every diameter worked out from module, teeth,
// shift, helix and pressure angle.
Workspace model_of(const Design& design) {
  Workspace w{};
  const int n = static_cast<int>(design.gears.size());
  w.NGEAR = static_cast<std::int16_t>(n);
  // The workspace starts zeroed, so text fields are filled with blanks first; only the six letters
  // are copied, without a terminating null.
  w.TEXTY.TITLE1.fill(' ');
  std::copy_n("DESIGN", 6, w.TEXTY.TITLE1.begin());
  w.TEXTY.TITLE2.fill(' ');
  w.S4TEXT.fill(' ');
  const double m = design.module;
  const double beta = design.helix_deg * kPi / 180;
  const double alpha_n = design.pressure_deg * kPi / 180;
  // The transverse pressure angle, needed for the base diameter of a helical gear: 20 degrees at a
  // helix of 15 becomes 20.647. Without helix the cosine is 1 and the angle stays the same.
  const double alpha_t = std::atan(std::tan(alpha_n) / std::cos(beta));
  w.MODULE = written(m);
  w.PRESSANG = written(alpha_n);
  w.S7B = w.PRESSANG;
  for (int i = 0; i < n; ++i) {
    const DesignGear& g = design.gears[static_cast<std::size_t>(i)];
    const double d = m * g.teeth / std::cos(beta);
    // Teeth are negative for an internal gear, and so is d, but the addendum is still added: -80
    // teeth, module 1, addendum 0.8 give d = -80, tip -78.4 and root -82.5. The tip thus comes out
    // smaller in size than the root, as it should inside a ring.
    const double tip = d + 2 * m * (g.addendum + g.shift);
    w.S2A[i] = 1;
    w.S8CODE[i] = 'P';
    w.TEETH[i] = written(g.teeth);
    w.REFDIA[i] = written(d);
    w.TIPDIA[i] = written(tip);
    w.ROOTDIA[i] = written(d - 2 * m * (1.25 - g.shift));
    w.SHIFT[i] = written(g.shift);
    w.FILLET[i] = 0.38f;
    w.BASEDIA[i] = written(d * std::cos(alpha_t));
    // With the flag SN12D at 1 the diameters count. With it left at 0, SN12A is a coefficient when
    // below 1 and a tip diameter from 1 up. TipGiven therefore suits external gears only, as an
    // internal gear's tip is negative.
    switch (g.profile) {
      case Profile::Diameters:
        w.SN12D[i] = 1;
        break;
      case Profile::Coefficients:
        w.SN12A[i] = 0.25f;
        w.SN12B[i] = 1.25f;
        break;
      case Profile::TipGiven:
        w.SN12A[i] = written(tip);
        w.SN12B[i] = 1.25f;
        break;
    }
  }
  // One entry for each neighbouring pair, so n - 1 of them and none for a single gear.
  for (int p = 0; p + 1 < n; ++p)
    w.S5C[p] = 1;
  return w;
}

// The TOV.SQN of a model, the coefficients left to the computation.
std::string text_of(Workspace w) {
  // The workspace is a copy, so the caller's model keeps its values. A mistake must already be in
  // it here, or the computed coefficients would belong to the careful model.
  compute_tooth_profiles(w);
  return canonical_sqn(RecordedModel{w, w.S3E});
}

std::string listed(const CheckResult& result) {
  return format_diagnostics(result, "TOV.SQN");
}

// Carefully written models: spur and helical, shifted pairs, a pinion with
// few teeth shifted out of undercut, internal gears.
std::vector<std::pair<std::string, Design>> careful_designs() {
  using P = Profile;
  // Each design keeps clear of every rule, some by a narrow choice. By the limit 1.25 - 0.38 (1 -
  // sin α) - z/2 sin² α, 14 teeth need a shift of 0.181 at 20 degrees but only -0.22 at 25, so
  // they may go unshifted there; 12 teeth at 20 degrees need 0.298 and get 0.4.
  return {
      {"one spur gear", {.module = 2, .gears = {{20}}}},
      {"one helical pinion, tip given",
       {.module = 1.5, .helix_deg = 12, .gears = {{17, 0.2, P::TipGiven}}}},
      {"helical pair, shifted",
       {.module = 2, .helix_deg = 15, .gears = {{18, 0.3}, {37, -0.1, P::Coefficients}}}},
      {"the sample's train",
       {.module = 2, .gears = {{20, 0.5}, {40, 0, P::Coefficients}, {30, 0, P::TipGiven}}}},
      {"few-teeth pinion shifted out of undercut",
       {.module = 3, .gears = {{12, 0.4}, {40}, {25, 0.2, P::TipGiven}, {60, -0.2}}}},
      {"14 teeth without shift, 25 degrees",
       {.module = 1, .pressure_deg = 25, .gears = {{14}, {14}, {29, 0, P::Coefficients}}}},
      {"internal gear with two pinions",
       {.module = 1,
        .gears = {{20}, {-80, 0, P::Diameters, 0.8}, {20}, {33, 0.1, P::TipGiven}, {17, 0.35}}}},
      {"internal gear, shifted pinion",
       {.module = 2.5, .gears = {{17, 0.4}, {-61, 0.4, P::Diameters, 0.8}}}},
      {"six helical gears",
       {.module = 1.5,
        .helix_deg = 20,
        .gears = {{14, 0.35},
                  {27, 0, P::Coefficients},
                  {41, -0.2},
                  {19, 0.1, P::TipGiven},
                  {55},
                  {23, 0.15}}}},
      {"six spur gears of module 0.5",
       {.module = 0.5,
        .gears = {{100}, {25, 0.2}, {150, -0.2}, {18, 0.1}, {36}, {72, 0, P::TipGiven}}}},
  };
}

TEST(GeometryCheck, CarefulModelsCheckClean) {
  for (const auto& [name, design] : careful_designs()) {
    const CheckResult result = check(text_of(model_of(design)));
    EXPECT_EQ(result.warnings + result.errors, 0) << name << "\n" << listed(result);
  }
}

TEST(GeometryCheck, SampleAndTemplatesCheckClean) {
  const CheckResult sample = check(testing::sample_input());
  EXPECT_EQ(sample.warnings + sample.errors, 0) << listed(sample);
  for (int n = 1; n <= 6; ++n) {
    const CheckResult result = check(template_sqn(n));
    EXPECT_EQ(result.warnings + result.errors, 0) << n << "\n" << listed(result);
  }
}

// One row of the table: a clean design, the way to spoil it and the warning expected.
struct Mistake {
  std::string what;
  Design design;  // careful
  // The mistake: a value changed, or a design of its own that a careful
  // person would not make.
  std::variant<std::function<void(Workspace&)>, Design> make;
  std::string code;
  std::string name;  // of the value the warning points at
  // Gear numbers from 1, or empty for a value the model has only once, such as S7B.
  std::vector<int> index;
  // Looked for in message and hint together; when empty, the wording is not tested.
  std::string hint_has = {};
};

std::vector<Mistake> mistakes() {
  using P = Profile;
  // Module 2 matters: a length in mm then differs from its coefficient, as 0.76 from 0.38 or 2.5
  // from 1.25. At module 1 those rows would hold no mistake.
  const Design sample{.module = 2,
                      .gears = {{20, 0.5}, {40, 0, P::Coefficients}, {30, 0, P::TipGiven}}};
  const Design pinion{.module = 1, .gears = {{12, 0.4}, {40}}};
  const Design planet{.module = 1, .gears = {{20}, {-80, 0, P::Diameters, 0.8}}};
  const Design helical{.module = 2, .helix_deg = 15, .gears = {{18, 0.3}, {37, -0.1}}};
  // Takes the design by value, so the careful one stays intact for the same row. The gear counts
  // from 0 here, while the row's expected index counts from 1.
  const auto design_with = [](Design d, int gear, DesignGear g) {
    d.gears[static_cast<std::size_t>(gear)] = g;
    return d;
  };
  // Which value is blamed depends on what the others agree on. With SHIFT 0, tip 46 and root 37
  // both still imply 0.5, so SHIFT is wrong; with tip 88 the root still implies 0, so TIPDIA is. A
  // REFDIA of 78 is below m z = 80, which no helix gives, while 84 would need one of about 17.7
  // degrees. Addenda of 0.5 on 20 and 40 teeth leave a contact ratio of about 0.88, and two shifts
  // of -0.5 on 20 teeth make the working angle's involute negative.
  return {
      {"two tooth counts swapped",
       sample,
       [](Workspace& w) { std::swap(w.TEETH[0], w.TEETH[1]); },
       "W401",
       "TEETH",
       {1},
       "swapped"},
      {"a reference diameter below m z",
       sample,
       [](Workspace& w) { w.REFDIA[1] = 78; },
       "W401",
       "REFDIA",
       {2}},
      {"a reference diameter mistyped",
       sample,
       [](Workspace& w) { w.REFDIA[1] = 84; },
       "W402",
       "REFDIA",
       {2},
       "REFDIA of gear 2 is 80"},
      {"an internal gear's diameters without sign",
       planet,
       [](Workspace& w) {
         // All three diameters change sign together, so they still fit each other and only clash
         // with TEETH, which stays at -80.
         w.REFDIA[1] = -w.REFDIA[1];
         w.TIPDIA[1] = -w.TIPDIA[1];
         w.ROOTDIA[1] = -w.ROOTDIA[1];
       },
       "W401",
       "REFDIA",
       {2},
       "sign"},
      {"a root diameter above the reference diameter",
       sample,
       [](Workspace& w) { w.ROOTDIA[0] = 41; },
       "W403",
       "ROOTDIA",
       {1}},
      {"a shift changed without the diameters",
       sample,
       [](Workspace& w) { w.SHIFT[0] = 0; },
       "W404",
       "SHIFT",
       {1},
       "SHIFT of 0.5"},
      {"a tip diameter mistyped",
       sample,
       [](Workspace& w) { w.TIPDIA[1] = 88; },
       "W404",
       "TIPDIA",
       {2}},
      {"a base diameter from degrees",
       sample,
       [](Workspace& w) { w.BASEDIA[0] = static_cast<float>(40 * std::cos(20.0)); },
       "W405",
       "BASEDIA",
       {1},
       "taken as radians"},
      {"a base diameter from the tip diameter",
       sample,
       [](Workspace& w) { w.BASEDIA[1] = static_cast<float>(84 * std::cos(20 * kPi / 180)); },
       "W405",
       "BASEDIA",
       {2},
       "tip diameter"},
      {"a helical base diameter from the normal pressure angle",
       helical,
       [](Workspace& w) { w.BASEDIA[0] = static_cast<float>(w.REFDIA[0] * std::cos(w.PRESSANG)); },
       "W405",
       "BASEDIA",
       {1},
       "α_n"},
      {"S7B in degrees", sample, [](Workspace& w) { w.S7B = 20; }, "W213", "S7B", {}, "0.34906584"},
      {"a clearance below 0",
       sample,
       [](Workspace& w) { w.SN12A[1] = -0.25f; },
       "W407",
       "SN12A",
       {2}},
      {"a clearance of almost nothing",
       sample,
       [](Workspace& w) { w.SN12A[1] = 0.025f; },
       "W407",
       "SN12A",
       {2}},
      {"a tip diameter given above the dedendum",
       sample,
       [](Workspace& w) { w.SN12A[2] = 65.5f; },
       "W407",
       "SN12A",
       {3}},
      {"a fillet radius in mm",
       sample,
       [](Workspace& w) { w.FILLET[1] = 0.76f; },
       "W408",
       "FILLET",
       {2},
       "0.38"},
      {"a dedendum in mm",
       sample,
       [](Workspace& w) { w.SN12B[1] = 2.5f; },
       "W409",
       "SN12B",
       {2},
       "1.25"},
      {"a pointed tip from too much shift",
       pinion,
       design_with(pinion, 0, {12, 1.0}),
       "W410",
       "TIPDIA",
       {1}},
      {"an undercut pinion",
       pinion,
       design_with(pinion, 0, {12, 0}),
       "W411",
       "SHIFT",
       {1},
       "0.298"},
      {"tip diameters of a too small addendum",
       Design{.module = 2, .gears = {{20}, {40}}},
       Design{.module = 2, .gears = {{20, 0, P::Diameters, 0.5}, {40, 0, P::Diameters, 0.5}}},
       "W412",
       "TIPDIA",
       {1}},
      {"a tip diameter a little too large",
       sample,
       [](Workspace& w) { w.TIPDIA[0] = 47; },
       "W413",
       "TIPDIA",
       {1}},
      {"shifts that leave no working pressure angle",
       Design{.module = 1, .gears = {{20}, {20}}},
       Design{.module = 1, .gears = {{20, -0.5}, {20, -0.5}}},
       "W414",
       "SHIFT",
       {1}},
      {"an internal gear's full addendum",
       planet,
       design_with(planet, 1, {-80}),
       "W415",
       "TIPDIA",
       {2},
       "internal"},
      {"a mate's tip raised into the pinion's fillet",
       pinion,
       [](Workspace& w) { w.TIPDIA[1] += 0.6f; },
       "W415",
       "TIPDIA",
       {2}},
  };
}

TEST(GeometryCheck, EachMistakeIsFoundWhereItIs) {
  for (const Mistake& mistake : mistakes()) {
    SCOPED_TRACE(mistake.what);
    // The model without the mistake is clean, so the warning is the mistake's.
    const CheckResult clean = check(text_of(model_of(mistake.design)));
    EXPECT_EQ(clean.warnings, 0) << listed(clean);
    Workspace w = model_of(mistake.design);
    // A function changes single values and leaves the rest as they were, so the model contradicts
    // itself. A design is worked out afresh, so its diameters agree and only the geometry they
    // describe is bad.
    if (const auto* change = std::get_if<std::function<void(Workspace&)>>(&mistake.make)) {
      (*change)(w);
    } else {
      w = model_of(std::get<Design>(mistake.make));
    }
    const CheckResult result = check(text_of(w));
    bool found = false;
    for (const Diagnostic& d : result.diagnostics) {
      // One mistake may set off several rules; the others are passed over, and only the first
      // diagnostic with the expected code is examined.
      if (d.code != mistake.code) continue;
      found = true;
      EXPECT_EQ(d.name, mistake.name) << listed(result);
      EXPECT_EQ(d.index, mistake.index) << listed(result);
      EXPECT_NE(d.where.line, 0u) << listed(result);
      EXPECT_FALSE(d.hint.empty());
      if (!mistake.hint_has.empty()) {
        EXPECT_NE((d.message + " " + d.hint).find(mistake.hint_has), std::string::npos)
            << listed(result);
      }
      break;
    }
    EXPECT_TRUE(found) << mistake.code << " not found\n" << listed(result);
  }
}

TEST(GeometryCheck, NotesPointAtTheOtherInputs) {
  // A negative tip clearance: the tip is blamed, the mate's root and the
  // values that set the centre distance are noted.
  Workspace w =
      model_of({.module = 2,
                .gears = {{20, 0.5}, {40, 0, Profile::Coefficients}, {30, 0, Profile::TipGiven}}});
  // The careful tip is 46. The centre distance is about 60.947, while half of tip 47 plus root 75
  // is 61, so the tip reaches some 0.053 into the root.
  w.TIPDIA[0] = 47;
  const CheckResult result = check(text_of(w));
  const auto found = std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                                  [](const Diagnostic& d) { return d.code == "W413"; });
  // Must stop the test here, since the iterator is dereferenced next.
  ASSERT_NE(found, result.diagnostics.end()) << listed(result);
  const Diagnostic& d = *found;
  EXPECT_EQ(d.name, "TIPDIA");
  EXPECT_NE(d.message.find("reaches 0.053"), std::string::npos) << d.message;
  // Joined into one text, so neither the order of the notes nor further ones matter.
  std::string notes;
  for (const DiagnosticNote& note : d.notes)
    notes += note.message + "\n";
  for (const char* expected :
       {"ROOTDIA of gear 2 is", "SHIFT of gear 1 is", "SHIFT of gear 2 is", "TEETH of gear 1 is",
        "TEETH of gear 2 is", "MODULE is", "PRESSANG is"}) {
    EXPECT_NE(notes.find(expected), std::string::npos) << expected << "\n" << notes;
  }
}

TEST(GeometryCheck, NothingOfGeometryOnAPressureAngleInDegrees) {
  // W201 says it; the geometry of 20 radians would only add noise.
  Workspace w = model_of({.module = 2, .gears = {{20, 0.5}, {40}}});
  // Set after model_of, so the diameters and S7B still come from 20 degrees in radians.
  w.PRESSANG = 20;
  const CheckResult result = check(text_of(w));
  // The character after the W is the rule's family, so this covers all the W4xx geometry rules at
  // once.
  for (const Diagnostic& d : result.diagnostics)
    EXPECT_NE(d.code[1], '4') << listed(result);
}

}  // namespace
}  // namespace tov
