#include "gear_geometry/gear_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/workspace.h"
#include "gear_geometry/portable_math.h"
#include "geometry/tooth_profile.h"

namespace tov {
namespace {

namespace pm = portable;

constexpr double kPi = std::numbers::pi;

double square(double x) {
  return x * x;
}

// Points of each part of a half outline.
constexpr int kTipPoints = 4;
constexpr int kFlankPoints = 16;
constexpr int kFilletPoints = 14;
constexpr int kRootPoints = 3;

// Polar angle from the +y axis, positive toward +x.
double angle_from_axis(Point p) {
  return pm::atan2(p.x, p.y);
}

double radius_of(Point p) {
  return pm::hypot(p.x, p.y);
}

Point at_polar(double radius, double angle) {
  return {radius * pm::sin(angle), radius * pm::cos(angle)};
}

Point rotate(Point p, double angle) {
  const double c = pm::cos(angle);
  const double s = pm::sin(angle);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// The right half of a tooth outline, from the tip on the +y axis to the
// middle of the space.
struct HalfOutline {
  std::vector<Point> points;
  std::vector<OutlinePart> parts;

  void add(Point p, OutlinePart part) {
    points.push_back(p);
    parts.push_back(part);
  }
};

// The tooth's half-angle at radius R on its involute, for an external gear:
// s_t/d + inv alpha_t - inv alpha_y with cos alpha_y = r_b / R.
double external_half_angle(double half_angle_at_reference, double inv_alpha_t, double base_radius,
                           double radius) {
  return half_angle_at_reference + inv_alpha_t - involute(pm::acos(base_radius / radius));
}

// The basic rack of an external gear, rolled on its reference circle without
// slip. Rack coordinates of the normal section: u_n along the rolling line,
// measured from the middle of the rack's tooth space (where the gear's tooth
// stands), v the height above the rolling line, away from the gear's centre.
// The transverse section stretches u_n by 1/cos beta. A point of the rack's
// profile with its normal at angle theta (normal section) touches the gear
// where that normal passes through the pitch point; that is its conjugate.
class GeneratingRack {
 public:
  GeneratingRack(double pitch_radius, double cos_beta) : r_(pitch_radius), cos_beta_(cos_beta) {}

  Point conjugate(double u_n, double v, double theta) const {
    const double u = u_n / cos_beta_;
    const double slope = cos_beta_ * pm::cos(theta) / pm::sin(theta);  // n_u/n_v, transverse
    const Point fixed{v * slope, r_ + v};
    return rotate(fixed, (v * slope - u) / r_);
  }

 private:
  double r_;
  double cos_beta_;
};

struct ExternalSetup {
  double m, x, alpha_n, cos_beta, alpha_t;
  double r, r_b, r_a;
  double half_angle_at_reference;  // s_t / d
  double inv_alpha_t;
  double top_radius;  // where the flank ends: the tip, or where the flanks meet
};

// The lower part of the rack tooth profile, the tip rounding and the
// corner where it meets the tooth's middle line, as a function of the
// normal's angle theta in [pi + alpha_n, 3 pi / 2].
struct RackTip {
  double tip_height;                  // v of the rack's tip line
  double centre_u, centre_v, radius;  // the tip rounding
  double end_theta;       // where the rounding meets the middle line (3 pi / 2 when it fits)
  double apex_u, apex_v;  // the corner beyond end_theta
  double flank_end_v;     // where the straight flank ends
  bool fits;
  bool flank_clipped;  // the flank itself reaches the middle line

  void point(double theta, double& u_n, double& v) const {
    if (!flank_clipped && theta <= end_theta) {
      u_n = centre_u + radius * pm::cos(theta);
      v = centre_v + radius * pm::sin(theta);
    } else {
      u_n = apex_u;
      v = apex_v;
    }
  }
};

double flank_u(const ExternalSetup& s, double v) {
  return kPi * s.m / 4 - (v - s.x * s.m) * pm::tan(s.alpha_n);
}

// The height of the rack flank point whose conjugate lies at radius R
// (the branch outside the interference point).
double flank_height_at_radius(const ExternalSetup& s, double radius) {
  const double sin2 = square(pm::sin(s.alpha_t));
  const double inside = s.r * s.r - (s.r * s.r - radius * radius) / sin2;
  return sin2 * (-s.r + std::sqrt(std::max(inside, 0.0)));
}

void generate_external(GearFigures& f, const ExternalSetup& s, Outline outline) {
  const GearData& g = f.data;
  const double h = g.rack_dedendum * s.m;
  const double rho = g.rack_tip_radius * s.m;
  if (!std::isfinite(h) || !std::isfinite(rho) || rho < 0) return;

  RackTip tip{};
  tip.tip_height = s.x * s.m - h;
  tip.radius = rho;
  tip.centre_v = tip.tip_height + rho;
  tip.centre_u =
      kPi * s.m / 4 + (rho - (tip.centre_v - s.x * s.m) * pm::sin(s.alpha_n)) / pm::cos(s.alpha_n);
  tip.flank_end_v = tip.centre_v - rho * pm::sin(s.alpha_n);
  tip.end_theta = 1.5 * kPi;
  tip.fits = true;
  const double middle = kPi * s.m / 2;  // the rack tooth's middle line
  if (tip.centre_u > middle) {
    tip.fits = false;
    const double flank_end_u = tip.centre_u - rho * pm::cos(s.alpha_n);
    if (flank_end_u < middle) {
      tip.end_theta = 2 * kPi - pm::acos((middle - tip.centre_u) / rho);
      tip.apex_u = middle;
      tip.apex_v = tip.centre_v + rho * pm::sin(tip.end_theta);
    } else {
      tip.flank_clipped = true;
      tip.apex_u = middle;
      tip.apex_v = s.x * s.m - (kPi * s.m / 4) / pm::tan(s.alpha_n);
      tip.flank_end_v = tip.apex_v;
    }
  }
  f.fillet_fits = tip.fits;
  const double root_radius = s.r + (tip.fits ? tip.tip_height : tip.apex_v);
  if (!(root_radius > 0) || !(root_radius < s.top_radius)) return;

  const GeneratingRack rack(s.r, s.cos_beta);
  const double theta_flank = kPi + s.alpha_n;
  const auto fillet_at = [&](double theta) {
    double u_n = 0;
    double v = 0;
    tip.point(theta, u_n, v);
    return rack.conjugate(u_n, v, theta);
  };

  // Where the fillet meets the involute. Without undercut that is the
  // conjugate of the flank's last point; with undercut, the fillet crosses
  // the involute higher up and the involute below the crossing is cut away.
  const double interference_v = -s.r * square(pm::sin(s.alpha_t));
  double junction_theta = theta_flank;
  double junction_radius = 0;
  f.undercut = tip.flank_end_v < interference_v;
  if (!f.undercut) {
    const double v = tip.flank_end_v;
    junction_radius = radius_of(rack.conjugate(flank_u(s, v), v, theta_flank));
  } else {
    // Outside the involute at its radius (or below the base circle): the
    // fillet is the outline there.
    const auto outside = [&](double theta) {
      const Point p = fillet_at(theta);
      const double radius = radius_of(p);
      if (radius <= s.r_b) return false;
      return angle_from_axis(p) >=
             external_half_angle(s.half_angle_at_reference, s.inv_alpha_t, s.r_b, radius);
    };
    // From the root up, the fillet runs inside the involute until it crosses
    // it. The side of `below` stays the same throughout, so it is taken once.
    constexpr int kScan = 256;
    double below = 1.5 * kPi;
    double above = theta_flank;
    const bool below_outside = outside(below);
    bool found = false;
    for (int i = 1; i <= kScan; ++i) {
      const double theta = 1.5 * kPi - (1.5 * kPi - theta_flank) * i / kScan;
      if (outside(theta) != below_outside) {
        above = theta;
        found = true;
        break;
      }
      below = theta;
    }
    if (!found) return;
    for (int i = 0; i < 60; ++i) {
      const double mid = 0.5 * (below + above);
      (outside(mid) == below_outside ? below : above) = mid;
    }
    junction_theta = 0.5 * (below + above);
    junction_radius = radius_of(fillet_at(junction_theta));
  }
  if (!(junction_radius < s.top_radius) || !(junction_radius > 0)) return;
  f.root_form_diameter = 2 * junction_radius;

  // Flank point i of the outline, from the tip down: conjugates of the
  // rack's straight flank; the last one is where the fillet begins.
  const auto flank_point = [&](int i) -> Point {
    if (i == 0 && f.pointed_diameter) return {0, s.top_radius};  // the flanks meet on the axis
    const double radius = s.top_radius + (junction_radius - s.top_radius) * i / (kFlankPoints - 1);
    const double v = flank_height_at_radius(s, radius);
    return rack.conjugate(flank_u(s, v), v, theta_flank);
  };
  f.form_point = flank_point(kFlankPoints - 1);
  if (outline == Outline::Skipped) return;

  HalfOutline half;
  // Tip arc, unless the flanks meet on the axis.
  const double top_angle =
      external_half_angle(s.half_angle_at_reference, s.inv_alpha_t, s.r_b, s.top_radius);
  if (!f.pointed_diameter) {
    for (int i = 0; i < kTipPoints - 1; ++i) {
      half.add(at_polar(s.top_radius, top_angle * i / (kTipPoints - 1)), OutlinePart::Tip);
    }
  }
  for (int i = 0; i < kFlankPoints - 1; ++i)
    half.add(flank_point(i), OutlinePart::Flank);
  half.add(*f.form_point, OutlinePart::Flank);
  // Fillet, from the flank down to the root, evenly spaced along its length
  // (near an undercut it moves fast as the rack's normal turns).
  constexpr int kDense = 96;
  std::array<Point, kDense + 1> dense;
  std::array<double, kDense + 1> length{};
  for (int i = 0; i <= kDense; ++i) {
    dense[i] = fillet_at(junction_theta + (1.5 * kPi - junction_theta) * i / kDense);
    if (i > 0) {
      length[i] =
          length[i - 1] + pm::hypot(dense[i].x - dense[i - 1].x, dense[i].y - dense[i - 1].y);
    }
  }
  for (int i = 1, k = 0; i < kFilletPoints; ++i) {
    const double wanted = length[kDense] * i / (kFilletPoints - 1);
    while (k < kDense && length[k + 1] < wanted)
      ++k;
    if (i == kFilletPoints - 1) k = kDense;
    half.add(dense[k], OutlinePart::Fillet);
  }
  // Root arc to the middle of the space.
  const double root_start = angle_from_axis(half.points.back());
  const double space_middle = kPi / std::abs(g.teeth);
  for (int i = 1; i < kRootPoints; ++i) {
    half.add(
        at_polar(root_radius, root_start + (space_middle - root_start) * i / (kRootPoints - 1)),
        OutlinePart::Root);
  }
  f.outline_kind = OutlineKind::Generated;
  // The whole tooth: the left half mirrored, from the space on the left.
  for (std::size_t i = half.points.size(); i-- > 1;) {
    f.outline.push_back({-half.points[i].x, half.points[i].y});
    f.outline_parts.push_back(half.parts[i]);
  }
  f.outline.insert(f.outline.end(), half.points.begin(), half.points.end());
  f.outline_parts.insert(f.outline_parts.end(), half.parts.begin(), half.parts.end());
}

// An internal gear: its involute flanks from the tip (inside) out to the
// root, the tip and root arcs. Its generating tool is not a rack, so no
// fillet is drawn: the flank meets the root circle at a corner.
void outline_internal(GearFigures& f, double half_angle_at_reference, double inv_alpha_t,
                      Outline outline) {
  const GearData& g = f.data;
  const double z = std::abs(g.teeth);
  const double r_b = std::abs(*f.base_diameter) / 2;
  const double r_a = std::abs(g.tip_diameter) / 2;
  const double r_f = std::abs(g.root_diameter) / 2;
  if (!(r_a > 0) || !(r_a < r_f) || !(r_f > r_b)) return;
  // s_t/|d| - inv alpha_t + inv alpha_y: an internal tooth widens outward.
  const auto half_angle = [&](double radius) {
    return half_angle_at_reference - inv_alpha_t + involute(pm::acos(r_b / radius));
  };
  const double space_middle = kPi / z;
  const auto radius_at_half_angle = [&](double angle) -> std::optional<double> {
    const auto alpha = inverse_involute(angle - half_angle_at_reference + inv_alpha_t);
    if (!alpha) return std::nullopt;
    return r_b / pm::cos(*alpha);
  };
  double inner = std::max(r_a, r_b);
  double outer = r_f;
  if (half_angle(outer) > space_middle) {  // the spaces close before the root
    const auto radius = radius_at_half_angle(space_middle);
    if (!radius) return;
    outer = *radius;
  }
  bool pointed = false;
  if (half_angle(inner) < 0) {  // the flanks meet inside the root circle, off the tip
    const auto radius = radius_at_half_angle(0);
    if (!radius || *radius >= outer) return;
    inner = *radius;
    pointed = true;
    f.pointed_diameter = -2 * inner;
  }
  if (outline == Outline::Skipped) return;
  HalfOutline half;
  if (!pointed) {
    const double tip_angle = half_angle(inner);
    for (int i = 0; i < kTipPoints - 1; ++i) {
      half.add(at_polar(r_a, tip_angle * i / (kTipPoints - 1)), OutlinePart::Tip);
    }
    if (r_a < r_b)
      half.add(at_polar(r_a, tip_angle), OutlinePart::Tip);  // radial, below the base circle
  }
  for (int i = 0; i < kFlankPoints; ++i) {
    const double radius = inner + (outer - inner) * i / (kFlankPoints - 1);
    half.add(at_polar(radius, i == 0 && pointed ? 0 : half_angle(radius)), OutlinePart::Flank);
  }
  const double root_start = half_angle(outer);
  for (int i = 0; i < kRootPoints; ++i) {
    half.add(at_polar(r_f, root_start + (space_middle - root_start) * i / (kRootPoints - 1)),
             OutlinePart::Root);
  }
  f.outline_kind = OutlineKind::Involute;
  for (std::size_t i = half.points.size(); i-- > 1;) {
    f.outline.push_back({-half.points[i].x, half.points[i].y});
    f.outline_parts.push_back(half.parts[i]);
  }
  f.outline.insert(f.outline.end(), half.points.begin(), half.points.end());
  f.outline_parts.insert(f.outline_parts.end(), half.parts.begin(), half.parts.end());
}

}  // namespace

double involute(double angle) {
  return pm::tan(angle) - angle;
}

std::optional<double> inverse_involute(double value) {
  if (!(value >= 0) || !std::isfinite(value)) return std::nullopt;
  if (value == 0) return 0.0;
  // Newton's method kept inside a bracket that halves when a step leaves it,
  // from pi/4 (inv is convex: from above, the steps descend steadily).
  double low = 0;
  double high = kPi / 2;
  double angle = kPi / 4;
  for (int i = 0; i < 100; ++i) {
    const double tan_angle = pm::tan(angle);
    const double error = (tan_angle - angle) - value;  // involute(angle) - value
    (error > 0 ? high : low) = angle;
    double next = angle - error / (tan_angle * tan_angle);
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    if (std::abs(next - angle) <= 1e-15 * angle) return next;
    angle = next;
  }
  return angle;
}

std::optional<double> normal_thickness_at(const GearFigures& f, double diameter) {
  if (!f.base_diameter || !std::isfinite(diameter)) return std::nullopt;
  const double d = f.data.reference_diameter;
  const double d_b = *f.base_diameter;
  if ((diameter > 0) != (d > 0) || std::abs(diameter) < std::abs(d_b)) return std::nullopt;
  const double beta = *f.helix_angle;
  const double inv_alpha_t = involute(*f.transverse_pressure_angle);
  const double half_angle_at_reference = *f.tooth_thickness / pm::cos(beta) / std::abs(d);
  const double alpha_y = pm::acos(d_b / diameter);
  // Transverse thickness; an internal tooth widens outward.
  const double s_y =
      f.internal ? std::abs(diameter) * (half_angle_at_reference - inv_alpha_t + involute(alpha_y))
                 : diameter * (half_angle_at_reference + inv_alpha_t - involute(alpha_y));
  const double beta_y = pm::atan(pm::tan(beta) * diameter / d);
  return s_y * pm::cos(beta_y);
}

GearFigures gear_figures(const GearData& data, int gear, Outline outline) {
  GearFigures f;
  f.gear = gear;
  f.data = data;
  const GearData& g = data;
  f.internal = g.teeth < 0;
  const double m = g.module;
  const double z = g.teeth;
  const double d = g.reference_diameter;
  const double alpha_n = g.pressure_angle;
  if (!(m > 0) || !std::isfinite(m) || z == 0 || !std::isfinite(z) || !std::isfinite(d) ||
      !(alpha_n > 0 && alpha_n < kPi / 2) || !std::isfinite(g.shift)) {
    return f;
  }
  if ((d > 0) != (z > 0) || d == 0) return f;  // a diameter of the other sign
  const double nominal = m * std::abs(z);
  const double ratio = std::abs(d) / nominal;
  if (ratio < 1 - kSpurTolerance) return f;  // no helix angle gives so small a diameter
  const double beta = ratio <= 1 + kSpurTolerance ? 0.0 : pm::acos(1 / ratio);
  const double cos_beta = pm::cos(beta);
  const double alpha_t = pm::atan(pm::tan(alpha_n) / cos_beta);
  const double d_b = d * pm::cos(alpha_t);
  const double s_n = m * (kPi / 2 + 2 * g.shift * pm::tan(alpha_n));
  const double s_t = s_n / cos_beta;
  f.helix_angle = beta;
  f.transverse_module = m / cos_beta;
  f.transverse_pressure_angle = alpha_t;
  f.base_diameter = d_b;
  f.tooth_thickness = s_n;

  const double d_a = g.tip_diameter;
  const double inv_alpha_t = involute(alpha_t);
  const double half_angle_at_reference = s_t / std::abs(d);
  const bool tip_usable =
      std::isfinite(d_a) && (d_a > 0) == (d > 0) && std::abs(d_a) > std::abs(d_b);
  if (tip_usable) f.tip_thickness = normal_thickness_at(f, d_a);
  if (f.internal) {
    if (tip_usable) outline_internal(f, half_angle_at_reference, inv_alpha_t, outline);
    return f;
  }

  f.undercut_shift_limit = g.rack_dedendum - g.rack_tip_radius * (1 - pm::sin(alpha_n)) -
                           z * square(pm::sin(alpha_t)) / (2 * cos_beta);
  if (!tip_usable) return f;
  // Where the two flanks meet: inv alpha_y = s_t/d + inv alpha_t.
  double top_radius = d_a / 2;
  if (const auto alpha_p = inverse_involute(half_angle_at_reference + inv_alpha_t)) {
    const double pointed_radius = d_b / 2 / pm::cos(*alpha_p);
    if (pointed_radius < top_radius) {
      top_radius = pointed_radius;
      f.pointed_diameter = 2 * pointed_radius;
    }
  }
  const ExternalSetup setup{.m = m,
                            .x = g.shift,
                            .alpha_n = alpha_n,
                            .cos_beta = cos_beta,
                            .alpha_t = alpha_t,
                            .r = d / 2,
                            .r_b = d_b / 2,
                            .r_a = d_a / 2,
                            .half_angle_at_reference = half_angle_at_reference,
                            .inv_alpha_t = inv_alpha_t,
                            .top_radius = top_radius};
  generate_external(f, setup, outline);
  return f;
}

PairFigures pair_figures(const GearFigures& first, const GearFigures& second) {
  PairFigures p;
  p.first_gear = first.gear;
  if (!first.transverse_module || !second.transverse_module) return p;
  const double mt1 = *first.transverse_module;
  const double mt2 = *second.transverse_module;
  if (std::abs(mt1 - mt2) > kHelixMatchTolerance * std::max(mt1, mt2)) {
    p.helix_mismatch = true;
    return p;
  }
  const double z1 = first.data.teeth;
  const double z2 = second.data.teeth;
  // Two internal gears never mesh, nor an internal gear inside a larger pinion.
  if (first.internal && second.internal) return p;
  if ((first.internal || second.internal) && z1 + z2 >= 0) return p;
  const double m_t = 0.5 * (mt1 + mt2);
  const double alpha_t =
      0.5 * (*first.transverse_pressure_angle + *second.transverse_pressure_angle);
  const double alpha_n = 0.5 * (first.data.pressure_angle + second.data.pressure_angle);
  const double a = m_t * (z1 + z2) / 2;  // negative for an internal pair
  p.reference_centre_distance = std::abs(a);
  const auto alpha_wt =
      inverse_involute(involute(alpha_t) +
                       2 * pm::tan(alpha_n) * (first.data.shift + second.data.shift) / (z1 + z2));
  if (!alpha_wt || *alpha_wt == 0) return p;
  p.working_pressure_angle = *alpha_wt;
  const double a_w = a * pm::cos(alpha_t) / pm::cos(*alpha_wt);
  p.centre_distance = std::abs(a_w);
  p.tip_clearance[0] = a_w - (first.data.tip_diameter + second.data.root_diameter) / 2;
  p.tip_clearance[1] = a_w - (second.data.tip_diameter + first.data.root_diameter) / 2;

  const GearFigures* gears[2] = {&first, &second};
  std::optional<double> tan_tip[2];
  for (int i = 0; i < 2; ++i) {
    const GearFigures& g = *gears[i];
    const double d_a = g.data.tip_diameter;
    const double d_b = *g.base_diameter;
    if (std::isfinite(d_a) && (d_a > 0) == (d_b > 0) && std::abs(d_a) >= std::abs(d_b)) {
      tan_tip[i] = pm::tan(pm::acos(d_b / d_a));
    }
  }
  const double tan_w = pm::tan(*alpha_wt);
  if (tan_tip[0] && tan_tip[1]) {
    p.contact_ratio = (z1 * (*tan_tip[0] - tan_w) + z2 * (*tan_tip[1] - tan_w)) / (2 * kPi);
  }
  // Roll length on gear i's base circle where the mate's tip enters contact:
  // r_b,i tan alpha_wt + r_b,j (tan alpha_wt - tan alpha_at,j), signed radii.
  for (int i = 0; i < 2; ++i) {
    const int j = 1 - i;
    if (!tan_tip[j]) continue;
    const double r_b = *gears[i]->base_diameter / 2;
    const double r_b_mate = *gears[j]->base_diameter / 2;
    const double roll = r_b * tan_w + r_b_mate * (tan_w - *tan_tip[j]);
    if (!gears[i]->internal && roll < 0) {
      p.interference[i] = true;  // the mate's tip passes the tangent point of the line of action
      continue;
    }
    const double d_nf = std::copysign(2 * pm::hypot(r_b, roll), r_b);
    p.active_profile_start[i] = d_nf;
    const auto& d_ff = gears[i]->root_form_diameter;
    if (d_ff && d_nf < *d_ff - 1e-4 * gears[i]->data.module) p.interference[i] = true;
  }
  return p;
}

GearData gear_data(const Workspace& w, int gear) {
  const int i = gear - 1;
  GearData g;
  g.module = w.MODULE;
  g.teeth = w.TEETH[i];
  g.shift = w.SHIFT[i];
  g.reference_diameter = w.REFDIA[i];
  g.pressure_angle = w.PRESSANG;
  g.tip_diameter = profile_rule(w, gear) == ProfileRule::TipDiameter ? w.SN12A[i] : w.TIPDIA[i];
  g.root_diameter = w.ROOTDIA[i];
  g.rack_dedendum = w.DEDEND[i];
  g.rack_tip_radius = w.RFILLET[i];
  return g;
}

TrainGeometry train_geometry(const Workspace& w, Outline outline) {
  TrainGeometry t;
  const int n = std::min<int>(gear_entries(w.NGEAR), kCapacity);
  for (int gear = 1; gear <= n; ++gear)
    t.gears.push_back(gear_figures(gear_data(w, gear), gear, outline));
  for (int i = 0; i + 1 < n; ++i)
    t.pairs.push_back(pair_figures(t.gears[i], t.gears[i + 1]));
  return t;
}

}  // namespace tov
