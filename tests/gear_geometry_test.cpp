// The involute geometry of gears and pairs: published worked values, and
// properties of the generated tooth outline over many gears.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/workspace.h"
#include "gear_geometry/gear_geometry.h"
#include "gear_geometry/portable_math.h"

namespace tov {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

// A gear cut by the standard basic rack (addendum 1, dedendum 1.25, tip
// radius 0.38) unless told otherwise.
GearData gear(double z, double x = 0, double m = 1, double beta_deg = 0, double alpha_deg = 20) {
  const double d = m * z / std::cos(beta_deg * kDeg);
  return {.module = m,
          .teeth = z,
          .shift = x,
          .reference_diameter = d,
          .pressure_angle = alpha_deg * kDeg,
          .tip_diameter = d + 2 * m * (1 + x),
          .root_diameter = d - 2 * m * (1.25 - x),
          .rack_dedendum = 1.25,
          .rack_tip_radius = 0.38};
}

// An internal gear of |z| teeth with the same rack; its diameters are negative.
GearData internal_gear(double z, double x = 0, double m = 1, double addendum = 1) {
  const double d = -m * z;
  return {.module = m,
          .teeth = -z,
          .shift = x,
          .reference_diameter = d,
          .pressure_angle = 20 * kDeg,
          .tip_diameter = d + 2 * m * (addendum + x),
          .root_diameter = d - 2 * m * (1.25 - x),
          .rack_dedendum = 1.25,
          .rack_tip_radius = 999};
}

double radius(Point p) {
  return std::hypot(p.x, p.y);
}

TEST(GearGeometry, PublishedValues) {
  // 20 and 40 teeth, module 2, 20 degrees, no shift.
  const GearFigures g1 = gear_figures(gear(20, 0, 2), 1);
  const GearFigures g2 = gear_figures(gear(40, 0, 2), 2);
  const PairFigures pair = pair_figures(g1, g2);
  EXPECT_NEAR(*pair.reference_centre_distance, 60, 1e-12);
  EXPECT_NEAR(*pair.centre_distance, 60, 1e-9);
  EXPECT_NEAR(*pair.working_pressure_angle, 20 * kDeg, 1e-9);
  EXPECT_NEAR(*pair.contact_ratio, 1.635, 5e-4);
  EXPECT_NEAR(*pair.tip_clearance[0], 0.5, 1e-9);  // 0.25 m
  EXPECT_NEAR(*pair.tip_clearance[1], 0.5, 1e-9);
  EXPECT_FALSE(pair.interference[0] || pair.interference[1]);

  // 12 teeth, standard rack: x_min = 1.25 - 0.38 (1 - sin 20) - 6 sin^2 20.
  const GearFigures twelve = gear_figures(gear(12));
  EXPECT_NEAR(*twelve.undercut_shift_limit, 0.298, 5e-4);
  EXPECT_TRUE(twelve.undercut);
  EXPECT_FALSE(gear_figures(gear(12, 0.3)).undercut);

  // 12 teeth, x = 1.0, d_a = 16: the flanks meet below the tip.
  GearData pointed = gear(12, 1.0);
  pointed.tip_diameter = 16;
  const GearFigures sharp = gear_figures(pointed);
  EXPECT_NEAR(*sharp.tip_thickness, -0.18, 0.005);
  ASSERT_TRUE(sharp.pointed_diameter);
  EXPECT_LT(*sharp.pointed_diameter, 16);

  // beta = 15 degrees, alpha_n = 20 degrees: alpha_t = 20.647 degrees.
  const GearFigures helical = gear_figures(gear(20, 0, 1, 15));
  EXPECT_NEAR(*helical.helix_angle, 15 * kDeg, 1e-9);
  EXPECT_NEAR(*helical.transverse_pressure_angle / kDeg, 20.647, 5e-4);
  EXPECT_NEAR(*helical.transverse_module, 1 / std::cos(15 * kDeg), 1e-12);
  EXPECT_NEAR(*helical.base_diameter, 20 / std::cos(15 * kDeg) * std::cos(20.6469 * kDeg), 1e-3);
}

TEST(GearGeometry, HelixAngleFromTheReferenceDiameter) {
  GearData g = gear(20, 0, 2);
  g.reference_diameter = 40 * (1 + 0.9e-5);  // within the bound: spur
  EXPECT_EQ(*gear_figures(g).helix_angle, 0.0);
  g.reference_diameter = 40 * (1 - 0.9e-5);
  EXPECT_EQ(*gear_figures(g).helix_angle, 0.0);
  g.reference_diameter = 39.9;  // smaller than m z: no helix angle gives it
  const GearFigures small = gear_figures(g);
  EXPECT_FALSE(small.helix_angle);
  EXPECT_FALSE(small.base_diameter);
  EXPECT_EQ(small.outline_kind, OutlineKind::None);
  g.reference_diameter = -40;  // the other sign than the tooth count
  EXPECT_FALSE(gear_figures(g).helix_angle);
  g.reference_diameter = 40 / std::cos(0.3);
  EXPECT_NEAR(*gear_figures(g).helix_angle, 0.3, 1e-12);
}

TEST(GearGeometry, PortableFunctionsAreAccurate) {
  // Within a few units in the last place of the C library's, over the
  // angles and ratios geometry meets.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> angle(-8, 8), ratio(-1, 1), wide(-1e3, 1e3);
  const auto close = [](double a, double b) {
    return std::abs(a - b) <= 1e-15 * std::max(1.0, std::abs(b));
  };
  for (int i = 0; i < 20000; ++i) {
    const double x = angle(random);
    ASSERT_TRUE(close(portable::sin(x), std::sin(x))) << x;
    ASSERT_TRUE(close(portable::cos(x), std::cos(x))) << x;
    const double c = ratio(random);
    ASSERT_TRUE(close(portable::acos(c), std::acos(c))) << c;
    const double y = wide(random);
    const double z = wide(random);
    ASSERT_TRUE(close(portable::atan(y), std::atan(y))) << y;
    ASSERT_TRUE(close(portable::atan2(y, z), std::atan2(y, z))) << y << " " << z;
    if (std::abs(std::cos(x)) > 0.1) {
      ASSERT_NEAR(portable::tan(x), std::tan(x), 1e-15 * std::max(1.0, std::abs(std::tan(x))));
    }
  }
  EXPECT_EQ(portable::acos(1), 0);
  EXPECT_EQ(portable::atan2(0, 0), 0);
  EXPECT_NEAR(portable::atan2(1, -1), 3 * kPi / 4, 1e-15);
  EXPECT_NEAR(portable::atan2(-1, -1), -3 * kPi / 4, 1e-15);
  EXPECT_EQ(portable::acos(1.5), 0);  // taken as 1
}

TEST(GearGeometry, PortableSineAndCosineAreDefinedForEveryFiniteAngle) {
  // A record file may hold any float: the views draw with whatever angle it
  // gives. Past 2^20 quarter turns the quadrant no longer fits an integer.
  const double max = std::numeric_limits<double>::max();
  for (const double x : {1.6e6, 1.7e6, 1.65928e38, 1e300, max, -max, -3.4e38, 9.3e18, -9.3e18}) {
    const double s = portable::sin(x);
    const double c = portable::cos(x);
    EXPECT_LE(std::abs(s), 1) << x;
    EXPECT_LE(std::abs(c), 1) << x;
    EXPECT_NEAR(s * s + c * c, 1, 1e-14) << x;
  }
  // Below the limit the reduction is exact, and agrees with the C library.
  for (const double x : {1.6e6, -1.6e6, 1e6 + 0.25}) {
    EXPECT_NEAR(portable::sin(x), std::sin(x), 1e-9) << x;
    EXPECT_NEAR(portable::cos(x), std::cos(x), 1e-9) << x;
  }
}

TEST(GearGeometry, InverseInvolute) {
  for (const double angle : {1e-4, 0.1, 0.349, 0.7, 1.2, 1.5}) {
    EXPECT_NEAR(*inverse_involute(involute(angle)), angle, 1e-12 * std::max(1.0, angle)) << angle;
  }
  EXPECT_EQ(*inverse_involute(0), 0);
  EXPECT_FALSE(inverse_involute(-1e-9));
}

// The outline's properties for one gear; `what` names it in failures.
void expect_sound_outline(const GearFigures& f, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(f.outline_kind, OutlineKind::Generated);
  const auto& pts = f.outline;
  const auto& parts = f.outline_parts;
  ASSERT_EQ(pts.size(), parts.size());
  const GearData& g = f.data;
  const double d = g.reference_diameter;
  const double r_b = *f.base_diameter / 2;
  const double s_t = *f.tooth_thickness / std::cos(*f.helix_angle);
  const double inv_t = involute(*f.transverse_pressure_angle);
  const double r_tip = g.tip_diameter / 2;
  const double r_root = d / 2 + g.shift * g.module - g.rack_dedendum * g.module;
  const double scale = g.module * 1e-9;

  // Symmetric about the +y axis, from the space on the left to the right.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point a = pts[i];
    const Point b = pts[pts.size() - 1 - i];
    EXPECT_NEAR(a.x, -b.x, scale);
    EXPECT_NEAR(a.y, b.y, scale);
    EXPECT_EQ(parts[i], parts[pts.size() - 1 - i]);
  }
  EXPECT_NEAR(std::atan2(pts.back().x, pts.back().y), kPi / g.teeth, 1e-12);
  EXPECT_NEAR(radius(pts.back()), r_root, scale);

  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double r = radius(pts[i]);
    EXPECT_LE(r, r_tip + scale);
    EXPECT_GE(r, r_root - scale);
    if (parts[i] == OutlinePart::Flank) {
      // Polar angle from the tooth's axis: s_t/d + inv alpha_t - inv alpha_y.
      const double expected = s_t / d + inv_t - involute(std::acos(r_b / r));
      EXPECT_NEAR(std::abs(std::atan2(pts[i].x, pts[i].y)), expected, 1e-9) << "point " << i;
    }
    if (parts[i] == OutlinePart::Fillet && r > r_b) {
      // Where undercut, the fillet runs inside the involute (it cut it away);
      // otherwise it stays outside the involute's continuation below d_Ff.
      const double involute_angle = s_t / d + inv_t - involute(std::acos(r_b / r));
      const double angle = std::abs(std::atan2(pts[i].x, pts[i].y));
      if (f.undercut) {
        EXPECT_LE(angle, involute_angle + 1e-9) << "point " << i;
      } else {
        EXPECT_GE(angle, involute_angle - 1e-9) << "point " << i;
      }
    }
    if (i > 0) {  // no gaps
      EXPECT_LT(std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y), 0.25 * g.module);
    }
    if (parts[i] == OutlinePart::Root) {
      EXPECT_NEAR(r, r_root, scale);
    }
  }

  // Going along the right half, the direction turns smoothly where the
  // fillet meets the root arc and, without undercut, the flank.
  const std::size_t start = pts.size() / 2;
  const auto direction = [&](std::size_t i) {
    return std::atan2(pts[i + 1].y - pts[i].y, pts[i + 1].x - pts[i].x);
  };
  const auto turn = [&](std::size_t i) {  // between chords i-1 and i
    double t = direction(i) - direction(i - 1);
    while (t > kPi)
      t -= 2 * kPi;
    while (t < -kPi)
      t += 2 * kPi;
    return std::abs(t);
  };
  for (std::size_t i = start + 2; i + 2 < pts.size(); ++i) {
    const bool fillet_to_root =
        parts[i] == OutlinePart::Fillet && parts[i + 1] == OutlinePart::Root;
    const bool flank_to_fillet =
        parts[i] == OutlinePart::Flank && parts[i + 1] == OutlinePart::Fillet;
    if (fillet_to_root || (flank_to_fillet && !f.undercut)) {
      // A sampled smooth curve turns at a joint by about the mean of the
      // neighbouring turns; a corner turns far more.
      EXPECT_LE(turn(i), std::max(turn(i - 1), turn(i + 1)) + 0.01) << "joint at point " << i;
    }
    if (fillet_to_root) {
      // The fillet ends square to the radius at the root circle.
      const Point p = pts[i];
      const Point q = pts[i - 1];
      const double chord = std::atan2(q.y - p.y, q.x - p.x) - std::atan2(p.y, p.x);
      EXPECT_NEAR(std::abs(std::cos(chord)), 0, 0.15);
    }
  }
  if (f.undercut) {
    // The fillet leaves the root inside the involute and joins it above the base circle.
    EXPECT_GT(*f.root_form_diameter, 2 * r_b);
  }
}

TEST(GearGeometry, GeneratedOutlinesOverManyGears) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> teeth(7, 150), shift(-0.5, 1.0), unit(0, 1);
  int undercut = 0;
  int pointed = 0;
  for (int i = 0; i < 300; ++i) {
    const double z = std::round(teeth(random));
    const double beta = unit(random) < 0.5 ? 0 : 30 * unit(random);
    const double x = shift(random);
    const double m = 0.5 + 4 * unit(random);
    GearData data = gear(z, x, m, beta);
    if (unit(random) < 0.2) data.tip_diameter += m;  // a tip so high it may be pointed
    const GearFigures f = gear_figures(data);
    if (f.outline_kind != OutlineKind::Generated) {
      // Only a tooth whose fillet reaches its tip is not drawn.
      EXPECT_GE(*f.root_form_diameter, f.data.tip_diameter);
      continue;
    }
    undercut += f.undercut;
    pointed += f.pointed_diameter.has_value();
    expect_sound_outline(f, "z " + std::to_string(z) + " x " + std::to_string(x) + " beta " +
                                std::to_string(beta) + " m " + std::to_string(m));
    // Undercut exactly where the shift is below its limit.
    EXPECT_EQ(f.undercut, x < *f.undercut_shift_limit);
  }
  EXPECT_GT(undercut, 5);  // the cases were there
  EXPECT_GT(pointed, 5);
}

// The check takes the figures without the outline: they must be the very
// same, bit for bit, as those made with it.
TEST(GearGeometry, FiguresWithoutTheOutlineAreTheSame) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> teeth(7, 150), shift(-0.6, 1.2), unit(0, 1);
  std::vector<GearData> cases;
  for (int i = 0; i < 300; ++i) {
    const double z = std::round(teeth(random));
    const double m = 0.5 + 4 * unit(random);
    GearData data = unit(random) < 0.2 ? internal_gear(z + 20, shift(random) / 2, m)
                                       : gear(z, shift(random), m, unit(random) < 0.5 ? 0 : 30);
    if (unit(random) < 0.2) data.tip_diameter += m;      // pointed teeth
    if (unit(random) < 0.1) data.rack_tip_radius = 0.9;  // a rounding that does not fit
    cases.push_back(data);
  }
  int drawn = 0;
  int undercut = 0;
  for (const GearData& data : cases) {
    const GearFigures full = gear_figures(data, 2);
    const GearFigures bare = gear_figures(data, 2, Outline::Skipped);
    drawn += full.outline_kind != OutlineKind::None;
    undercut += full.undercut;
    EXPECT_TRUE(bare.outline.empty() && bare.outline_parts.empty());
    EXPECT_EQ(bare.outline_kind, OutlineKind::None);
    const auto same = [](const std::optional<double>& a, const std::optional<double>& b) {
      return a.has_value() == b.has_value() &&
             (!a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b));
    };
    EXPECT_TRUE(same(full.helix_angle, bare.helix_angle));
    EXPECT_TRUE(same(full.base_diameter, bare.base_diameter));
    EXPECT_TRUE(same(full.tip_thickness, bare.tip_thickness));
    EXPECT_TRUE(same(full.undercut_shift_limit, bare.undercut_shift_limit));
    EXPECT_TRUE(same(full.root_form_diameter, bare.root_form_diameter));
    EXPECT_TRUE(same(full.pointed_diameter, bare.pointed_diameter));
    EXPECT_EQ(full.undercut, bare.undercut);
    EXPECT_EQ(full.fillet_fits, bare.fillet_fits);
    ASSERT_EQ(full.form_point.has_value(), bare.form_point.has_value());
    if (full.form_point) {
      EXPECT_EQ(full.form_point->x, bare.form_point->x);
      EXPECT_EQ(full.form_point->y, bare.form_point->y);
    }
  }
  EXPECT_GT(drawn, 100);  // the cases were there
  EXPECT_GT(undercut, 5);
}

TEST(GearGeometry, TipThicknessIsZeroWhereTheFlanksMeet) {
  for (const double z : {7.0, 9.0, 12.0, 25.0, 60.0}) {
    for (const double x : {0.0, 0.6, 1.2}) {
      for (const double beta : {0.0, 25.0}) {
        SCOPED_TRACE(std::to_string(z) + " " + std::to_string(x) + " " + std::to_string(beta));
        GearData g = gear(z, x, 2, beta);
        g.tip_diameter *= 1.5;  // far beyond where the flanks meet
        const GearFigures over = gear_figures(g);
        ASSERT_TRUE(over.pointed_diameter);
        EXPECT_LT(*over.tip_thickness, 0);
        // The outline's top is one point on the axis, at that diameter.
        const Point top = over.outline[over.outline.size() / 2];
        EXPECT_NEAR(top.x, 0, 1e-12);
        EXPECT_NEAR(2 * top.y, *over.pointed_diameter, 1e-9);

        g.tip_diameter = *over.pointed_diameter;
        EXPECT_NEAR(*gear_figures(g).tip_thickness, 0, 1e-9);
        g.tip_diameter = *over.pointed_diameter * (1 - 1e-4);
        const GearFigures under = gear_figures(g);
        EXPECT_GT(*under.tip_thickness, 0);
        EXPECT_FALSE(under.pointed_diameter);
      }
    }
  }
}

// epsilon_alpha from the length of the path of contact and the base pitch,
// and the working centre distance from the tooth thicknesses at the working
// circles (no backlash): two routes apart from the figures' formulas.
void expect_consistent_pair(const GearFigures& g1, const GearFigures& g2, const std::string& what) {
  SCOPED_TRACE(what);
  const PairFigures p = pair_figures(g1, g2);
  ASSERT_TRUE(p.contact_ratio);
  const double a_w = *p.centre_distance;
  const double alpha_wt = *p.working_pressure_angle;
  const double z1 = g1.data.teeth;
  const double z2 = g2.data.teeth;
  const double r_a1 = g1.data.tip_diameter / 2, r_b1 = *g1.base_diameter / 2;
  const double r_a2 = std::abs(g2.data.tip_diameter) / 2, r_b2 = std::abs(*g2.base_diameter) / 2;
  const double sign = z2 < 0 ? -1 : 1;
  const double path = std::sqrt(r_a1 * r_a1 - r_b1 * r_b1) +
                      sign * std::sqrt(r_a2 * r_a2 - r_b2 * r_b2) - sign * a_w * std::sin(alpha_wt);
  const double base_pitch = 2 * kPi * r_b1 / z1;
  EXPECT_NEAR(*p.contact_ratio, path / base_pitch, 1e-9);

  // Thickness of each tooth at its working circle; together one working pitch.
  const double r_w1 = r_b1 / std::cos(alpha_wt);
  const auto thickness_at = [&](const GearFigures& g, double r_w) {
    const double d = std::abs(g.data.reference_diameter);
    const double s_t = *g.tooth_thickness / std::cos(*g.helix_angle);
    const double inv = involute(*g.transverse_pressure_angle) - involute(alpha_wt);
    return 2 * r_w * (s_t / d + (g.internal ? -inv : inv));
  };
  const double r_w2 = std::abs(r_b2 / std::cos(alpha_wt));
  const double pitch = 2 * kPi * r_w1 / z1;
  if (z2 > 0) {
    EXPECT_NEAR(thickness_at(g1, r_w1) + thickness_at(g2, r_w2), pitch, 1e-9);
  } else {  // the pinion's tooth fills the ring's space
    EXPECT_NEAR(thickness_at(g1, r_w1), pitch - thickness_at(g2, r_w2), 1e-9);
  }
  EXPECT_NEAR(r_w2 + sign * r_w1, a_w, 1e-9);
}

TEST(GearGeometry, PairFiguresAgreeWithBasePitchAndThickness) {
  expect_consistent_pair(gear_figures(gear(20, 0, 2)), gear_figures(gear(40, 0, 2)), "20/40");
  expect_consistent_pair(gear_figures(gear(14, 0.4, 3)), gear_figures(gear(33, 0.2, 3)), "shifted");
  expect_consistent_pair(gear_figures(gear(17, 0.3, 1.5, 22)),
                         gear_figures(gear(51, -0.1, 1.5, 22)), "helical");
  expect_consistent_pair(gear_figures(gear(20)), gear_figures(internal_gear(80), 2), "internal");
  expect_consistent_pair(gear_figures(gear(18, 0.3)), gear_figures(internal_gear(61, 0.3), 2),
                         "internal, shifted");
}

TEST(GearGeometry, InternalGear) {
  const GearFigures ring = gear_figures(internal_gear(80), 2);
  EXPECT_TRUE(ring.internal);
  EXPECT_FALSE(ring.undercut_shift_limit);
  EXPECT_FALSE(ring.root_form_diameter);
  EXPECT_LT(*ring.base_diameter, 0);
  ASSERT_EQ(ring.outline_kind, OutlineKind::Involute);
  const double r_b = -*ring.base_diameter / 2;
  const double s_t = *ring.tooth_thickness;
  for (std::size_t i = 0; i < ring.outline.size(); ++i) {
    const Point p = ring.outline[i];
    const double r = radius(p);
    EXPECT_GE(r, 39 - 1e-9);
    EXPECT_LE(r, 41.25 + 1e-9);
    if (ring.outline_parts[i] == OutlinePart::Flank) {
      // An internal tooth widens outward: s_t/|d| - inv alpha_t + inv alpha_y.
      const double expected = s_t / 80 - involute(20 * kDeg) + involute(std::acos(r_b / r));
      EXPECT_NEAR(std::abs(std::atan2(p.x, p.y)), expected, 1e-9);
    }
  }
  // The ring's tooth at the reference circle is as thick as the rack's space.
  EXPECT_NEAR(*ring.tooth_thickness, kPi / 2, 1e-12);

  const PairFigures pair = pair_figures(gear_figures(gear(20)), ring);
  EXPECT_NEAR(*pair.reference_centre_distance, 30, 1e-12);
  EXPECT_NEAR(*pair.centre_distance, 30, 1e-9);
  EXPECT_NEAR(*pair.tip_clearance[0], 0.25, 1e-9);  // ring's root radius - pinion's tip - a_w
  EXPECT_NEAR(*pair.tip_clearance[1], 0.25, 1e-9);
  // The ring's tip circle bends toward the pinion, so a full addendum of 1
  // reaches deeper than the rack that cut the pinion: below its root form
  // circle. With 60 teeth it even passes the line of action's tangent point
  // on the pinion's base circle.
  const GearFigures pinion = gear_figures(gear(20));
  EXPECT_TRUE(pair.interference[0]);
  EXPECT_LT(*pair.active_profile_start[0], *pinion.root_form_diameter);
  const PairFigures relieved = pair_figures(pinion, gear_figures(internal_gear(80, 0, 1, 0.8), 2));
  EXPECT_FALSE(relieved.interference[0]);
  EXPECT_GT(*relieved.active_profile_start[0], *pinion.root_form_diameter);
  const PairFigures tight = pair_figures(pinion, gear_figures(internal_gear(60), 2));
  EXPECT_TRUE(tight.interference[0]);
  EXPECT_FALSE(tight.active_profile_start[0]);
  EXPECT_LT(*tight.active_profile_start[1], 0);  // the ring's, a signed diameter
}

TEST(GearGeometry, PairsWithoutFigures) {
  // Reference diameters of two helix angles: no common geometry.
  const PairFigures mismatch =
      pair_figures(gear_figures(gear(20, 0, 2)), gear_figures(gear(40, 0, 2, 10)));
  EXPECT_TRUE(mismatch.helix_mismatch);
  EXPECT_FALSE(mismatch.centre_distance);
  // Shifts so negative that no working pressure angle exists.
  const PairFigures none = pair_figures(gear_figures(gear(20, -2)), gear_figures(gear(20, -2)));
  EXPECT_TRUE(none.reference_centre_distance);
  EXPECT_FALSE(none.working_pressure_angle);
  EXPECT_FALSE(none.centre_distance);
  // Two internal gears do not mesh.
  EXPECT_FALSE(pair_figures(gear_figures(internal_gear(60)), gear_figures(internal_gear(80)))
                   .reference_centre_distance);
}

TEST(GearGeometry, TipToFilletInterference) {
  // A 12-tooth pinion shifted just out of undercut, against 60 teeth whose
  // tip is raised by half a module: its tip reaches below the pinion's
  // root form circle.
  const GearFigures pinion = gear_figures(gear(12, 0.3));
  GearData big = gear(60, -0.3);
  const PairFigures fine = pair_figures(pinion, gear_figures(big, 2));
  EXPECT_FALSE(fine.interference[0]);
  EXPECT_GT(*fine.active_profile_start[0], *pinion.root_form_diameter);
  big.tip_diameter += 1.0;
  big.root_diameter += 0.0;
  const PairFigures deep = pair_figures(pinion, gear_figures(big, 2));
  EXPECT_TRUE(deep.interference[0]);
}

TEST(GearGeometry, FromTheWorkspace) {
  // The tip comes from SN12A where the flag is 0 and SN12A is 1.0 or more.
  Workspace w{};
  w.NGEAR = 2;
  w.MODULE = 2;
  w.PRESSANG = 0.34906584f;
  w.TEETH = {20, 40};
  w.REFDIA = {40, 80};
  w.SHIFT = {0.5f, 0};
  w.TIPDIA = {46, 83};
  w.ROOTDIA = {37, 75};
  w.SN12D = {1, 0};
  w.SN12A = {0.25f, 84};
  w.DEDEND = {1.25f, 1.25f};
  w.RFILLET = {0.37995082f, 0.38f};
  const TrainGeometry t = train_geometry(w);
  ASSERT_EQ(t.gears.size(), 2u);
  ASSERT_EQ(t.pairs.size(), 1u);
  EXPECT_EQ(t.gears[0].data.tip_diameter, 46);
  EXPECT_EQ(t.gears[1].data.tip_diameter, 84);
  EXPECT_EQ(t.gears[0].data.pressure_angle, static_cast<double>(0.34906584f));
  EXPECT_EQ(t.pairs[0].first_gear, 1);
  EXPECT_NEAR(*t.pairs[0].tip_clearance[0], *t.pairs[0].centre_distance - (46 + 75) / 2.0, 1e-12);
  w.NGEAR = 0;
  EXPECT_TRUE(train_geometry(w).gears.empty());
}

}  // namespace
}  // namespace tov
