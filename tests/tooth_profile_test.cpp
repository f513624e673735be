// The tooth-profile passes on a workspace. Every expected value is a 32-bit
// bit pattern worked out by hand-written double arithmetic outside this code
// base (rounded to a 32-bit float at every stored result, sin and cos of the
// double-widened angle); the comments give the formula behind each value.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "core/workspace.h"
#include "geometry/tooth_profile.h"
#include "sections/records.h"
#include "support.h"

namespace tov {
namespace {

using testing::bits_of;

// The inputs of one gear: d, x, d_a, d_f, z, the given fillet coefficient,
// SN12A, SN12B and the profile-definition flag SN12D.
struct GearIn {
  float d = 0, x = 0, da = 0, df = 0, z = 0, fillet = 0, a = 0, b = 0, flag = 0;
};

struct ProfileCase {
  std::string name;
  std::int16_t n;
  float module;
  float alpha;
  std::vector<GearIn> gears;
  // Expected entries from 1 on; every later entry keeps the value it had.
  std::vector<std::uint32_t> addend, dedend, clear, rfillet;
};

constexpr float kAlpha20 = 0.34906584f;  // 20 degrees
constexpr float kSentinel = 7.0f;        // what the result lists hold beforehand

// The gear of the worked example: m = 2, h_a = 2.0, h_f = 2.5.
constexpr GearIn kWorked{
    .d = 40, .x = 0.5f, .da = 46, .df = 37, .z = 20, .fillet = 0.38f, .flag = 1};

Workspace workspace_for(const ProfileCase& c) {
  Workspace w{};
  w.NGEAR = c.n;
  w.MODULE = c.module;
  w.PRESSANG = c.alpha;
  for (std::size_t i = 0; i < c.gears.size(); ++i) {
    const GearIn& g = c.gears[i];
    w.REFDIA[i] = g.d;
    w.SHIFT[i] = g.x;
    w.TIPDIA[i] = g.da;
    w.ROOTDIA[i] = g.df;
    w.TEETH[i] = g.z;
    w.FILLET[i] = g.fillet;
    w.SN12A[i] = g.a;
    w.SN12B[i] = g.b;
    w.SN12D[i] = g.flag;
  }
  w.ADDEND.fill(kSentinel);
  w.DEDEND.fill(kSentinel);
  w.CLEAR.fill(kSentinel);
  w.RFILLET.fill(kSentinel);
  return w;
}

void expect_list(const char* name, const GearList& list, const std::vector<std::uint32_t>& want) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::uint32_t expected = i < want.size() ? want[i] : bits_of(kSentinel);
    EXPECT_EQ(bits_of(list[i]), expected)
        << name << "(" << i + 1 << ") = " << list[i] << ", expected bits " << std::hex << expected;
  }
}

// Patterns used in several rows.
constexpr std::uint32_t k0 = 0x00000000, k1 = 0x3F800000, k1_25 = 0x3FA00000, k0_25 = 0x3E800000,
                        k0_38 = 0x3EC28F5C, k999 = 0x4479C000;
// (h_f - h_a) / ((1 - sin a) m) = 0.5 / ((1 - sin a) 2) = 0.37995082; rho2 = 0.60186142.
constexpr std::uint32_t kWorkedFillet = 0x3EC288EA;

const std::vector<ProfileCase>& profile_cases() {
  static const std::vector<ProfileCase> cases{
      // Case C, the clearance is the narrower fillet limit. ADDEND = (46-2-40)/2/2.
      {"diameters, clearance limit",
       1,
       2,
       kAlpha20,
       {kWorked},
       {k1},
       {k1_25},
       {k0},
       {kWorkedFillet}},
      // Case C, m = 1: h_a = 2, h_f = 4, clearance limit 3.0396066,
      // rho2 = (pi' cos a - 2 sin a 4) / ((1 - sin a) 4) = 0.08205807.
      {"diameters, tooth-space limit",
       1,
       1,
       kAlpha20,
       {{.d = 20, .da = 24, .df = 12, .z = 20, .flag = 1}},
       {0x40000000},
       {0x40800000},
       {k0},
       {0x3DA80E10}},
      {"internal gear",
       1,
       2,
       kAlpha20,
       {{kWorked.d, kWorked.x, kWorked.da, kWorked.df, -40, kWorked.fillet, 0, 0, 1}},
       {k1},
       {k1_25},
       {k0},
       {k999}},
      {"no teeth",
       1,
       2,
       kAlpha20,
       {{kWorked.d, kWorked.x, kWorked.da, kWorked.df, 0, kWorked.fillet, 0, 0, 1}},
       {k1},
       {k1_25},
       {k0},
       {k999}},
      // The float nearest pi/2 leaves 1 - sin a = 1e-15, not 0: no failure,
      // clearance limit 2.5e14, rho2 = (pi' cos a - 4 sin a) / ((1 - sin a) 4)
      // = -1.0007999e15 is the smaller one.
      {"pressure angle nearest pi/2",
       1,
       2,
       std::bit_cast<float>(0x3FC90FDBu),
       {kWorked},
       {k1},
       {k1_25},
       {k0},
       {0xD8638E39}},
      // Case A, N = 1: the mate is entry 2, all zero, so ADDEND = 0 - 0.3.
      // A zero module does no harm: nothing divides.
      {"coefficients, single gear",
       1,
       0,
       kAlpha20,
       {{.fillet = 0.38f, .a = 0.3f, .b = 1.25f}},
       {0xBE99999A},
       {k1_25},
       {0x3E99999A},
       {k0_38}},
      // The first-gear rule reads entry 2 whatever N is: 1.5 - 0.3 here,
      // where a run would have zeros.
      {"single gear, entry 2 as its mate",
       1,
       0,
       kAlpha20,
       {{.fillet = 0.38f, .a = 0.3f, .b = 1.25f}, {.b = 1.5f}},
       {0x3F99999A},
       {k1_25},
       {0x3E99999A},
       {k0_38}},
      // A flag of -0.0 is a flag of 0.0 (else the zero module would divide).
      {"flag -0.0",
       1,
       0,
       kAlpha20,
       {{.d = 40,
         .da = 46,
         .df = 37,
         .z = 20,
         .fillet = 0.38f,
         .a = 0.3f,
         .b = 1.25f,
         .flag = -0.0f}},
       {0xBE99999A},
       {k1_25},
       {0x3E99999A},
       {k0_38}},
      // Case B: SN12A = 1.0 is a tip diameter. ADDEND = (1 - 0 - 0.5)/(2 0.25) = 1,
      // CLEAR = 1.25 - 1.
      {"tip diameter exactly 1.0",
       1,
       0.25f,
       kAlpha20,
       {{.d = 0.5f, .fillet = 0.38f, .a = 1.0f, .b = 1.25f}},
       {k1},
       {k1_25},
       {k0_25},
       {k0_38}},
      // 0.99 is a clearance coefficient: case A, ADDEND = 0 - 0.99.
      {"clearance 0.99",
       1,
       0.25f,
       kAlpha20,
       {{.d = 0.5f, .fillet = 0.38f, .a = 0.99f, .b = 1.25f}},
       {0xBF7D70A4},
       {k1_25},
       {0x3F7D70A4},
       {k0_38}},
      // All three gears given by coefficients (module 0, nothing divides):
      // ADDEND = 1.3-0.2, min(1.25-0.25, 1.5-0.25), 1.3-0.1.
      {"coefficients, interior gear",
       3,
       0,
       kAlpha20,
       {{.fillet = 0.3f, .a = 0.2f, .b = 1.25f, .flag = -0.0f},
        {.fillet = 0.35f, .a = 0.25f, .b = 1.3f},
        {.fillet = 0.4f, .a = 0.1f, .b = 1.5f, .flag = -0.0f}},
       {0x3F8CCCCC, k1, 0x3F999999},
       {k1_25, 0x3FA66666, 0x3FC00000},
       {0x3E4CCCCD, k0_25, 0x3DCCCCCD},
       {0x3E99999A, 0x3EB33333, 0x3ECCCCCD}},
      // Gear 2 by coefficients between two diameter-defined mates: its own
      // A_dia = (84-0-80)/2/2 = 1, not SN12B(mate) - 0.25.
      {"interior gear, both mates by diameters",
       3,
       2,
       kAlpha20,
       {kWorked,
        {.d = 80, .da = 84, .df = 75, .fillet = 0.38f, .a = 0.25f, .b = 1.25f},
        {.d = 60, .da = 64, .df = 55, .z = 30, .flag = -3}},
       {k1, k1, k1},
       {k1_25, k1_25, k1_25},
       {k0, k0_25, k0},
       {kWorkedFillet, k0_38, kWorkedFillet}},
      // One mate of each kind: min(A_dia = (84.6-0.4-80)/4 = 1.0499996,
      // 1.5-0.25 = 1.25); gear 3 (last) takes SN12B(2) - 0.3 = 0.95.
      {"interior gear, own diameters smaller",
       3,
       2,
       kAlpha20,
       {kWorked,
        {.d = 80, .x = 0.1f, .da = 84.6f, .fillet = 0.38f, .a = 0.25f, .b = 1.25f},
        {.fillet = 0.2f, .a = 0.3f, .b = 1.5f}},
       {k1, 0x3F866663, 0x3F733333},
       {k1_25, k1_25, 0x3FC00000},
       {k0, k0_25, 0x3E99999A},
       {kWorkedFillet, k0_38, 0x3E4CCCCD}},
      // The same with SN12B(3) = 1.2: the mate's 1.2-0.25 = 0.95000005 wins.
      {"interior gear, mate smaller",
       3,
       2,
       kAlpha20,
       {kWorked,
        {.d = 80, .x = 0.1f, .da = 84.6f, .fillet = 0.38f, .a = 0.25f, .b = 1.25f},
        {.fillet = 0.2f, .a = 0.3f, .b = 1.2f}},
       {k1, 0x3F733334, 0x3F733333},
       {k1_25, k1_25, 0x3F99999A},
       {k0, k0_25, 0x3E99999A},
       {kWorkedFillet, k0_38, 0x3E4CCCCD}},
      // N = 2: gear 1 looks at gear 2 only (1.4-0.25), gear 2 at gear 1 only
      // (1.25-0.2), never at the zero entry 3.
      {"first and last gear",
       2,
       0,
       kAlpha20,
       {{.fillet = 0.3f, .a = 0.25f, .b = 1.25f}, {.fillet = 0.35f, .a = 0.2f, .b = 1.4f}},
       {0x3F933333, 0x3F866666},
       {k1_25, 0x3FB33333},
       {k0_25, 0x3E4CCCCD},
       {0x3E99999A, 0x3EB33333}},
      // Values that are not round, so that each stored rounding counts: without
      // rounding ADDEND(3) before CLEAR(3) = 1.33 - ADDEND(3) the result ends in
      // ...27, without rounding h_a and h_f of gear 4 its RFILLET ends in ...54.
      // Gear 1: A_dia = (47.9-1.295-42)/2/1.75, h_f = (1.295+42-36.3)/2,
      //   RFILLET = rho2 = 0.43775174 < clearance limit 1.0378084.
      // Gear 2: min(A_dia = (72.6+0.7-70)/2/1.75, 1.33-0.25).
      // Gear 3: A_tip = (61.7-0.525-56)/3.5, CLEAR = 1.33 - A_tip.
      // Gear 4: h_a = 1.6224992, h_f = 2.3274996, clearance limit 0.61226404 < rho2.
      {"four gears, rounding at each store",
       4,
       1.75f,
       0.3490659f,
       {{.d = 42, .x = 0.37f, .da = 47.9f, .df = 36.3f, .z = 24, .flag = 2},
        {.d = 70, .x = -0.2f, .da = 72.6f, .fillet = 0.38f, .a = 0.25f, .b = 1.3f},
        {.d = 56, .x = 0.15f, .fillet = 0.41f, .a = 61.7f, .b = 1.33f},
        {.d = 28, .x = 0.53f, .da = 33.1f, .df = 25.2f, .z = 16, .flag = 1}},
       {0x3FA86957, 0x3F715F0F, 0x3FBD41D6, 0x3F6D5935},
       {0x3FFFD132, 0x3FA66666, 0x3FAA3D71, 0x3FAA3D6F},
       {k0, k0_25, 0xBE182328, k0},
       {0x3EE020FF, k0_38, 0x3ED1EB85, 0x3F1CBD56}},
      // No gears: gear 1 alone is evaluated, from zero entries, ADDEND(1) =
      // SN12B(2) - SN12A(1) = +0.0; the second pass changes nothing.
      {"no gears", 0, 2, kAlpha20, {}, {k0}, {}, {}, {}},
      {"negative gear count", -1, 2, kAlpha20, {}, {k0}, {}, {}, {}},
  };
  return cases;
}

TEST(ToothProfile, TableOfGears) {
  for (const ProfileCase& c : profile_cases()) {
    SCOPED_TRACE(c.name);
    Workspace w = workspace_for(c);
    ASSERT_NO_THROW(compute_tooth_profiles(w));
    expect_list("ADDEND", w.ADDEND, c.addend);
    expect_list("DEDEND", w.DEDEND, c.dedend);
    expect_list("CLEAR", w.CLEAR, c.clear);
    expect_list("RFILLET", w.RFILLET, c.rfillet);
  }
}

// The inputs each coefficient is said to come from are the inputs that move
// it: a small change of every value the sections read (one at a time)
// changes a coefficient only if its description names that value, and
// every value named moves it in some train. Where a minimum decides, only
// the winning limit's inputs move it, so those are held to the union.
TEST(ToothProfile, EachCoefficientNamesTheInputsThatMoveIt) {
  constexpr GearIn kTip{
      .d = 60, .x = 0.2f, .da = 64, .df = 55, .z = 30, .fillet = 0.35f, .a = 64.5f, .b = 1.0f};
  const std::vector<ProfileCase> trains{
      // the clearance limit decides RFILLET(1); gear 2's limit from gear 3's
      // SN12B (0.75) is below its own tip diameter's (0.9); gear 3's tip in SN12A
      {"diameters, mixed mates, tip in SN12A",
       3,
       2,
       kAlpha20,
       {kWorked, {80, 0.1f, 84, 75, 40, 0.3f, 0.25f, 1.25f, 0}, kTip},
       {},
       {},
       {},
       {}},
      // gear 2 limited by the mate below, gear 3 by its own tip diameter
      // (mate 4 flagged), gear 4 internal
      {"coefficients with mates of both kinds",
       4,
       1,
       kAlpha20,
       {{20, 0.1f, 22, 17.5f, 20, 0.3f, 0.25f, 1.25f, 0},
        {40, 0, 42, 37.5f, 40, 0.3f, 0.2f, 1.25f, 0},
        {30, 0, 31, 27.5f, 30, 0.3f, 0.25f, 1.5f, 0},
        {60, 0, 57, 63.5f, -60, 0.3f, 0, 0, 1}},
       {},
       {},
       {},
       {}},
      // gear 2 limited by the mate above
      {"coefficients, the mate above smaller",
       3,
       2,
       kAlpha20,
       {{40, 0, 44, 35, 20, 0.3f, 0.25f, 1.5f, 0},
        {80, 0, 84, 75, 40, 0.3f, 0.2f, 1.25f, 0},
        {60, 0, 64, 55, 30, 0.3f, 0.3f, 1.0f, 0}},
       {},
       {},
       {},
       {}},
      // the tooth-space limit decides RFILLET(1); gear 2's only mate is flagged
      {"tooth-space limit, a last gear limited by its own tip",
       2,
       1,
       kAlpha20,
       {{20, 0, 24, 12, 20, 0.3f, 0.5f, 2.0f, 1}, {40, 0, 42, 37.5f, 40, 0.3f, 0.25f, 1.25f, 0}},
       {},
       {},
       {},
       {}},
      {"a first gear limited by its own tip",
       2,
       2,
       kAlpha20,
       {{40, 0.1f, 44, 35, 20, 0.3f, 0.25f, 1.25f, 0}, kWorked},
       {},
       {},
       {},
       {}},
      {"one gear from its coefficients",
       1,
       1,
       kAlpha20,
       {{20, 0, 22, 17.5f, 20, 0.3f, 0.25f, 1.25f, 0}},
       {},
       {},
       {},
       {}},
  };
  // What a named input is to the gear it is named for.
  const auto relation = [](const ProfileInput& input, int gear) {
    return input.gear == 0      ? "train"
           : input.gear == gear ? "own"
           : input.gear < gear  ? "below"
                                : "above";
  };
  using Key = std::tuple<ProfileRule, Coefficient, std::string, std::string>;
  std::map<Key, bool> named_moves;  // every named input of a kind, and whether one moved it
  for (const ProfileCase& train : trains) {
    SCOPED_TRACE(train.name);
    Workspace original = workspace_for(train);
    ASSERT_NO_THROW(compute_tooth_profiles(original));
    const int n = train.n;
    // Which coefficients of which gear each value moves.
    std::map<std::pair<int, Coefficient>, std::set<std::pair<std::string, int>>> moved;
    std::vector<const SectionSpec*> sections;
    for (int s = 1; s <= 11; ++s)
      sections.push_back(&fixed_section(s));
    sections.push_back(&section_n11());
    sections.push_back(&section_n12());
    for (const SectionSpec* spec : sections) {
      for (const SectionRead& read : spec->reads) {
        for (const Field& field : read.fields) {
          if (field.kind != FieldKind::Float32 || field.name == "SN12D") continue;  // flags choose
          for (int i = 0; i < elements(field, static_cast<std::int16_t>(n)); ++i) {
            Workspace w = workspace_for(train);
            float& value = *static_cast<float*>(element_ptr(field, w, i));
            value = value != 0 ? value * (1 + 1.0f / 64) : 1.0f / 64;
            ASSERT_NO_THROW(compute_tooth_profiles(w)) << field.name << " element " << i;
            // A named input is a single value or a gear's entry of a list.
            const int gear = field.extent == Extent::One       ? 0
                             : field.extent == Extent::PerGear ? i / field.group + 1
                                                               : -1;
            const GearList* lists[]{&w.ADDEND, &w.DEDEND, &w.CLEAR, &w.RFILLET};
            const GearList* before[]{&original.ADDEND, &original.DEDEND, &original.CLEAR,
                                     &original.RFILLET};
            for (const Coefficient c : kCoefficients) {
              for (int g = 1; g <= n; ++g) {
                const auto k = static_cast<std::size_t>(c);
                if (bits_of((*lists[k])[g - 1]) != bits_of((*before[k])[g - 1]))
                  moved[{g, c}].insert({std::string(field.name), gear});
              }
            }
          }
        }
      }
    }
    for (int g = 1; g <= n; ++g) {
      const ProfileRule rule = profile_rule(original, g);
      for (const Coefficient c : kCoefficients) {
        SCOPED_TRACE(std::string(coefficient_name(c)) + " of gear " + std::to_string(g));
        const ProfileInputs named = coefficient_inputs(original, c, g);
        std::set<std::pair<std::string, int>> named_set;
        for (const ProfileInput& input : named) {
          named_set.insert({std::string(input.name), input.gear});
          const bool moves = moved[{g, c}].count({std::string(input.name), input.gear}) != 0;
          named_moves[{rule, c, relation(input, g), std::string(input.name)}] |= moves;
        }
        for (const auto& [name, gear] : moved[{g, c}])
          EXPECT_TRUE(named_set.count({name, gear}))
              << name << " of gear " << gear << " moves it and is not named";
        // Without a minimum every named input moves it.
        const bool interior = g > 1 && g < n;
        const bool minimum =
            (c == Coefficient::Addendum && rule == ProfileRule::Coefficients && interior) ||
            (c == Coefficient::RootFillet && rule == ProfileRule::Diameters &&
             original.TEETH[g - 1] > 0);
        if (!minimum) {
          EXPECT_EQ(named_set, (moved[{g, c}]));
        }
      }
    }
  }
  for (const auto& [key, moves] : named_moves)
    EXPECT_TRUE(moves) << coefficient_name(std::get<1>(key)) << " under rule "
                       << static_cast<int>(std::get<0>(key)) << " names the " << std::get<2>(key)
                       << " " << std::get<3>(key) << ", which never moves it";
  // Every rule and coefficient met: the trains cover the three rules.
  std::set<ProfileRule> rules;
  for (const auto& [key, moves] : named_moves)
    rules.insert(std::get<0>(key));
  EXPECT_EQ(rules.size(), 3u);
}

TEST(ToothProfile, PassesReadOnlyTheirInputs) {
  // The computation changes nothing in the workspace but the four results.
  for (const ProfileCase& c : profile_cases()) {
    SCOPED_TRACE(c.name);
    Workspace w = workspace_for(c);
    Workspace before;
    std::memcpy(&before, &w, sizeof w);  // padding included
    compute_tooth_profiles(w);
    before.ADDEND = w.ADDEND;
    before.DEDEND = w.DEDEND;
    before.CLEAR = w.CLEAR;
    before.RFILLET = w.RFILLET;
    EXPECT_EQ(std::memcmp(&before, &w, sizeof w), 0);
  }
}

TEST(ToothProfile, SecondPassUsesTheAddendumItFinds) {
  // Case C keeps ADDEND and uses it in rho2: with 1.5 in place of its own
  // 1.0, rho2 = (pi' cos a - 1.5 sin a 4) / ((1 - sin a) 4) = 0.34195974 is
  // now below the clearance limit. Case B sets ADDEND again: (1-0-0.5)/(2 2)
  // = 0.125, and CLEAR = 1.25 - 0.125.
  ProfileCase c{
      "", 2,  2,  kAlpha20, {kWorked, {.d = 0.5f, .fillet = 0.38f, .a = 1.0f, .b = 1.25f}},
      {}, {}, {}, {}};
  Workspace w = workspace_for(c);
  w.ADDEND[0] = 1.5f;
  dedendum_pass(w);
  expect_list("ADDEND", w.ADDEND, {0x3FC00000, 0x3E000000});
  expect_list("DEDEND", w.DEDEND, {k1_25, k1_25});
  expect_list("CLEAR", w.CLEAR, {k0, 0x3F900000});
  expect_list("RFILLET", w.RFILLET, {0x3EAF1559, k0_38});
}

TEST(ToothProfile, FirstPassTakesOneAsATipDiameter) {
  // Alone, the first pass already gives case B its A_tip: (1-0-0.5)/(2 0.25)
  // = 1.0 for SN12A = 1.0; 0.99 is a clearance: 0 - 0.99.
  for (const auto& [a, addend] : {std::pair{1.0f, 0x3F800000u}, std::pair{0.99f, 0xBF7D70A4u}}) {
    ProfileCase c{"", 1, 0.25f, kAlpha20, {{.d = 0.5f, .a = a, .b = 1.25f}}, {}, {}, {}, {}};
    Workspace w = workspace_for(c);
    addendum_pass(w);
    expect_list("ADDEND", w.ADDEND, {addend});
    expect_list("DEDEND", w.DEDEND, {});
  }
}

// The float nearest above 252.898 whose sine is exactly 1.0 in double, so
// that 1 - sin(alpha) is 0.0 (bit pattern 437CE5F1).
const float kSineOne = std::bit_cast<float>(0x437CE5F1u);
constexpr float kTwoTo63 = 9223372036854775808.0f;

struct FailureCase {
  std::string name;
  std::int16_t n;
  float module, alpha;
  std::vector<GearIn> gears;
  Error error;
  std::string gear;  // the step names the gear and the quantity
};

TEST(ToothProfile, NumericFailures) {
  const GearIn flat{.d = 40, .da = 46, .df = 34, .z = 20, .flag = 1};  // h_a = h_f = 3
  const std::vector<FailureCase> cases{
      {"0/0 in A_dia",
       1,
       0,
       kAlpha20,
       {{.d = 40, .da = 40, .df = 37, .z = 20, .flag = 1}},
       Error::FpInvalid,
       "gear 1 (ADDEND from TIPDIA)"},
      {"x/0 in A_dia",
       1,
       0,
       kAlpha20,
       {kWorked},
       Error::FpDivByZero,
       "gear 1 (ADDEND from TIPDIA)"},
      {"x/0 in A_tip",
       1,
       0,
       kAlpha20,
       {{.d = 40, .a = 46, .b = 1.25f}},
       Error::FpDivByZero,
       "gear 1 (ADDEND from SN12A)"},
      // Gear 2 by coefficients, its mate gear 3 by diameters: A_dia(2) divides.
      {"x/0 through a mate's flag",
       3,
       0,
       kAlpha20,
       {{.a = 0.25f, .b = 1.25f}, {.d = 80, .da = 84, .a = 0.25f, .b = 1.25f}, kWorked},
       Error::FpDivByZero,
       "gear 2 (ADDEND from TIPDIA)"},
      {"A_dia too large",
       1,
       0.001f,
       kAlpha20,
       {{.d = 1, .da = 3e38f, .z = 20, .flag = 1}},
       Error::FpOverflow,
       "gear 1 (ADDEND from TIPDIA)"},
      // 2 m x = 2e76: A_dia = -1e38 fits, h_a = -1e76 in length units does not.
      {"h_a too large",
       1,
       1e38f,
       kAlpha20,
       {{.d = 40, .x = 1e38f, .da = 46, .z = 20, .flag = 1}},
       Error::FpOverflow,
       "gear 1 (addendum)"},
      {"case B difference too large",
       2,
       1,
       kAlpha20,
       {{.d = 0, .a = 3e38f, .b = -3e38f}, {.a = 0.25f, .b = 1.25f}},
       Error::FpOverflow,
       "gear 1 (CLEAR)"},
      {"1 - sin a = 0", 1, 2, kSineOne, {kWorked}, Error::FpDivByZero, "gear 1 (RFILLET)"},
      {"1 - sin a = 0 and h_f = h_a", 1, 2, kSineOne, {flat}, Error::FpInvalid, "gear 1 (RFILLET)"},
      {"angle 2^63", 1, 2, kTwoTo63, {kWorked}, Error::MathArgument, "gear 1 (RFILLET)"},
      {"angle -2^63",
       2,
       2,
       -kTwoTo63,
       {{.a = 0.25f, .b = 1.25f}, kWorked},
       Error::MathArgument,
       "gear 2 (RFILLET)"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileCase p{c.name, c.n, c.module, c.alpha, c.gears, {}, {}, {}, {}};
    Workspace w = workspace_for(p);
    try {
      compute_tooth_profiles(w);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.error(), c.error) << failure.message();
      EXPECT_EQ(failure.location().step, "tooth-profile computation, " + c.gear);
    }
    for (const GearList* list : {&w.ADDEND, &w.DEDEND, &w.CLEAR, &w.RFILLET})
      for (float v : *list)
        EXPECT_TRUE(std::isfinite(v)) << v;
  }
}

TEST(ToothProfile, AngleIsOnlyUsedWhereNeeded) {
  // An internal gear, a gear without teeth and the gears by coefficients take
  // no sine: neither 2^63 nor an angle whose 1 - sin is zero harms them.
  for (const float alpha : {kTwoTo63, -kTwoTo63, kSineOne, std::bit_cast<float>(0x5EFFFFFFu)}) {
    SCOPED_TRACE(alpha);
    ProfileCase p{"",
                  3,
                  2,
                  alpha,
                  {{kWorked.d, kWorked.x, kWorked.da, kWorked.df, -40, 0.38f, 0, 0, 1},
                   {.fillet = 0.38f, .a = 0.25f, .b = 1.25f},
                   {.d = 0.5f, .fillet = 0.38f, .a = 1.0f, .b = 1.25f}},
                  {},
                  {},
                  {},
                  {}};
    Workspace w = workspace_for(p);
    ASSERT_NO_THROW(compute_tooth_profiles(w));
    EXPECT_EQ(bits_of(w.RFILLET[0]), k999);
    EXPECT_EQ(bits_of(w.RFILLET[1]), k0_38);
    EXPECT_EQ(bits_of(w.RFILLET[2]), k0_38);
  }
  // Just below 2^63 the sine and cosine are taken and the result is finite.
  ProfileCase p{"", 1, 2, std::bit_cast<float>(0x5EFFFFFFu), {kWorked}, {}, {}, {}, {}};
  Workspace w = workspace_for(p);
  ASSERT_NO_THROW(compute_tooth_profiles(w));
  EXPECT_TRUE(std::isfinite(w.RFILLET[0]));
  EXPECT_NE(w.RFILLET[0], kSentinel);
}

}  // namespace
}  // namespace tov
