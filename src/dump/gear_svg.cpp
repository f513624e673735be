/*
 * Draws a gear train as SVG text: the pairs in mesh below one another, then each tooth alone in a
 * box. draw_gear_views is the entry; it defines each tooth outline once under an id, which
 * draw_pair and draw_tooth place with use elements. Inside a view coordinates are millimetres with
 * y up, and a group transform turns them into pixels; captions and labels stay outside it. The
 * output string and widest, the right edge reached so far, are handed through the drawing
 * functions and only grow.
 */
#include "dump/gear_svg.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "core/float_text.h"
#include "dump/svg_text.h"
#include "gear_geometry/portable_math.h"

namespace tov::dump {
namespace {

namespace pm = portable;

constexpr double kPi = std::numbers::pi;
constexpr double kLeft = 20;
constexpr double kPairWidth = 600;  // pixels of a pair's view
constexpr double kPairHeight = 300;
constexpr double kToothBox = 200;  // pixels of a single tooth's view
constexpr int kTeethEachSide = 4;  // teeth drawn beside the one on the line of centres

std::string fig(double value) {
  return six_digits(value);
}

std::string deg(double radians) {
  return six_digits(to_degrees(radians));
}

// Also moves widest to the right end of the text. size serves only that estimate and is not
// written out, so it should match the font size the style gives the class. content is inserted as
// it stands and must hold no '<' or '&'.
std::string text(double x, double y, std::string_view css, std::string_view content, double& widest,
                 double size = 12) {
  widest = std::max(widest, x + text_width(content, size));
  return "    <text x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\" class=\"" +
         std::string(css) + "\">" + std::string(content) + "</text>\n";
}

// The tooth of a gear as path data in mm, y up: the outline, and the same
// closed through the gear's centre for the fill.
std::string outline_path(const GearFigures& g) {
  std::string d;
  for (std::size_t i = 0; i < g.outline.size(); ++i) {
    d += (i == 0 ? "M" : "L") + svg_number(g.outline[i].x) + " " + svg_number(g.outline[i].y);
  }
  return d;
}

// The radius is made positive because figures of a gear can carry a minus sign, and SVG does not
// accept a negative radius.
std::string circle(double cx, double cy, double r, std::string_view css) {
  return "      <circle cx=\"" + svg_number(cx) + "\" cy=\"" + svg_number(cy) + "\" r=\"" +
         svg_number(std::abs(r)) + "\" class=\"" + std::string(css) + "\"/>\n";
}

std::string dot(double x, double y, double r) {
  return circle(x, y, r, "mark");
}

std::string gear_label(const GearFigures& g) {
  return "gear " + std::to_string(g.gear) + (g.internal ? " (internal)" : "") + ": z " +
         fig(g.data.teeth) + ", x " + fig(g.data.shift) + ", d_a " + fig(g.data.tip_diameter);
}

// Red marks of a gear's own problems on the tooth at `rotation` (radians)
// about its centre (cx, cy), in mm.
std::string tooth_marks(const GearFigures& g, double cx, double cy, double rotation, double size) {
  std::string out;
  // Takes a point of the tooth's own frame, where the tooth stands along +y, turns it
  // counter-clockwise by rotation and moves it to the gear's centre. At a quarter turn (0, 50)
  // lands on (cx - 50, cy).
  const auto at = [&](double x, double y) {
    const double c = pm::cos(rotation);
    const double s = pm::sin(rotation);
    return std::pair{cx + x * c - y * s, cy + x * s + y * c};
  };
  if (g.pointed_diameter) {
    // The flanks of a pointed tooth meet on its middle line, hence x = 0.
    const auto [x, y] = at(0, std::abs(*g.pointed_diameter) / 2);
    out += dot(x, y, size);
  }
  if (g.undercut && g.form_point) {
    // The tooth is symmetric, so the form point of the other flank is the mirror image in x.
    for (const double side : {-1.0, 1.0}) {
      const auto [x, y] = at(side * g.form_point->x, g.form_point->y);
      out += dot(x, y, size);
    }
  }
  return out;
}

struct Placed {
  const GearFigures* gear;
  double cy;        // centre on the line of centres, mm from the pitch point
  double rotation;  // of the tooth outline about the centre
};

void draw_pair(const TrainGeometry& t, const PairFigures& p, double top, std::string& out,
               double& widest) {
  // Gears are numbered from 1 but stored from 0: the pair with first_gear 2 takes gears[1] and
  // gears[2], that is gears 2 and 3.
  const GearFigures& g1 = t.gears[static_cast<std::size_t>(p.first_gear - 1)];
  const GearFigures& g2 = t.gears[static_cast<std::size_t>(p.first_gear)];
  const std::string name =
      "pair " + std::to_string(p.first_gear) + "-" + std::to_string(p.first_gear + 1);
  out += "  <g id=\"pair-" + std::to_string(p.first_gear) + "\" class=\"pair\">\n";
  std::string caption = name + " in mesh";
  if (p.contact_ratio && p.centre_distance) {
    caption += ": a_w " + fig(*p.centre_distance) + " mm, α_wt " + deg(*p.working_pressure_angle) +
               "°, ε_α " + fig(*p.contact_ratio);
  }
  out += text(kLeft, top + 14, "caption", caption, widest);
  const bool drawable = p.working_pressure_angle && p.centre_distance &&
                        g1.outline_kind != OutlineKind::None &&
                        g2.outline_kind != OutlineKind::None;
  if (!drawable) {
    // Only the first reason that applies is shown, so a helix mismatch hides the ones after it.
    std::string why = p.helix_mismatch ? "the reference diameters imply two helix angles"
                      : !p.reference_centre_distance ? "the two gears do not mesh"
                      : !p.working_pressure_angle    ? "no working pressure angle"
                                                     : "a gear has no tooth outline";
    out += text(kLeft, top + 40, "problem", "not drawn: " + why, widest, 13);
    out += "  </g>\n";
    return;
  }
  const double alpha = *p.working_pressure_angle;
  const double cos_w = pm::cos(alpha);
  const double sin_w = pm::sin(alpha);
  const double r_b1 = std::abs(*g1.base_diameter) / 2;
  const double r_b2 = std::abs(*g2.base_diameter) / 2;
  // The working pitch radius follows from the base radius: 47 mm and a cosine of 0.94 give 50 mm.
  // The two pitch circles touch at the pitch point, which is the origin of this view.
  const double r_w1 = r_b1 / cos_w;
  const double r_w2 = r_b2 / cos_w;
  // Gear 1 below the pitch point with a tooth on the line of centres; its
  // mate above (an internal gear below too, around its pinion) with a space.
  const bool internal_pair = g1.internal || g2.internal;
  const double z2 = std::abs(g2.data.teeth);
  // Half a turn points a tooth of the mate down at gear 1, and half a pitch more brings a space
  // there instead: for 20 teeth that is 180 + 9 = 189 degrees. In an internal pair both centres
  // lie on the same side, so the half pitch alone is enough.
  const Placed placed[2] = {
      {&g1, -r_w1, 0}, {&g2, internal_pair ? -r_w2 : r_w2, (internal_pair ? 0 : kPi) + kPi / z2}};
  const double m_t = *g1.transverse_module;
  // Seven pitches wide, though nine teeth are drawn, so teeth can run past the frame, where the
  // clip path cuts them. With m_t = 2 the window is about 44 mm and the scale 580 / 44, about 13.2
  // pixels per mm; the 20 pixels taken off leave 10 free on each side.
  const double window = (2 * kTeethEachSide - 1) * kPi * m_t;  // mm across
  const double scale = (kPairWidth - 20) / window;
  const double cx = kLeft + kPairWidth / 2;
  const double cy = top + 30 + kPairHeight / 2;
  const double px = 1 / scale;  // one pixel in mm
  // Ids must be unique in an SVG document, so this one carries the number of the pair.
  const std::string clip = "clip-pair-" + std::to_string(p.first_gear);
  out += "    <clipPath id=\"" + clip + "\"><rect x=\"" + svg_number(kLeft) + "\" y=\"" +
         svg_number(top + 30) + "\" width=\"" + svg_number(kPairWidth) + "\" height=\"" +
         svg_number(kPairHeight) + "\"/></clipPath>\n";
  out += "    <rect x=\"" + svg_number(kLeft) + "\" y=\"" + svg_number(top + 30) + "\" width=\"" +
         svg_number(kPairWidth) + "\" height=\"" + svg_number(kPairHeight) +
         "\" class=\"frame\"/>\n";
  out += "    <g clip-path=\"url(#" + clip + ")\">\n";
  // The negative y scale makes y point up. Text drawn in here would come out mirrored, so the
  // labels are added after the groups are closed. Line widths in here are in mm as well, hence the
  // factor px.
  out += "     <g transform=\"translate(" + svg_number(cx) + " " + svg_number(cy) + ") scale(" +
         svg_number(scale) + " " + svg_number(-scale) + ")\" stroke-width=\"" +
         svg_number(1.2 * px) + "\">\n";
  for (const Placed& pl : placed) {
    const GearFigures& g = *pl.gear;
    const std::string gear_id = "#tooth-" + std::to_string(g.gear);
    const double pitch = 2 * kPi / std::abs(g.data.teeth);
    const std::string css = "gear-" + std::to_string(g.gear);
    out += "      <g class=\"gear\" data-gear=\"" + std::to_string(g.gear) + "\">\n";
    for (int k = -kTeethEachSide; k <= kTeethEachSide; ++k) {
      // Tooth k stands k pitches from the middle one, 18 degrees each for 20 teeth.
      const double angle = pl.rotation + k * pitch;
      // The rightmost transform acts first: the tooth turns about its gear's centre and is then
      // moved there. As y is flipped, a positive angle turns counter-clockwise, in agreement with
      // tooth_marks.
      out += "       <use href=\"" + gear_id + "\" transform=\"translate(0 " + svg_number(pl.cy) +
             ") rotate(" + svg_number(angle * 180 / kPi) + ")\"/>\n";
    }
    out += "      </g>\n";
    const double cy_g = pl.cy;
    const auto ring = [&](double diameter, const char* klass) {
      out += circle(0, cy_g, diameter / 2, klass);
    };
    ring(g.data.reference_diameter, "g-reference");
    ring(*g.base_diameter, "g-base");
    ring(g.data.tip_diameter, "g-circle");
    ring(g.data.root_diameter, "g-circle");
    // Only the tooth at k = 0 gets the marks, not its copies.
    out += tooth_marks(g, 0, pl.cy, pl.rotation, 3 * px);
  }
  // The line of action from base circle to base circle, and on it the path
  // of contact between the two tip circles.
  const double ux = cos_w;
  // The line runs through the pitch point along the unit vector u = (ux, uy). Points on it are
  // given below as signed distances from the pitch point, negative towards the lower left.
  const double uy = sin_w;
  // The centre (0, cy) projected on u is the point where the line touches the base circle, since
  // r_w times the cosine is r_b. With a working radius of 50 and a cosine of 0.94, t1 is about
  // -17.1.
  const auto foot = [&](const Placed& pl) { return pl.cy * uy; };  // O·u
  const double t1 = foot(placed[0]);
  const double t2 = foot(placed[1]);
  out += "      <line x1=\"" + svg_number(t1 * ux) + "\" y1=\"" + svg_number(t1 * uy) + "\" x2=\"" +
         svg_number(t2 * ux) + "\" y2=\"" + svg_number(t2 * uy) + "\" class=\"action\"/>\n";
  const auto tip_crossing = [&](const Placed& pl) {
    const GearFigures& g = *pl.gear;
    const double r_a = std::abs(g.data.tip_diameter) / 2;
    const double r_b = std::abs(*g.base_diameter) / 2;
    // By Pythagoras, the distance from that foot to the tip circle: radii of 52 and 47 give about
    // 22.2. The max keeps the root real when the tip circle is smaller than the base circle.
    const double along = std::sqrt(std::max(0.0, r_a * r_a - r_b * r_b));
    // From a centre below the pitch point the crossing lies up along u, from one above it lies
    // down. Gear 1 of the example reaches about 5.2 mm past the pitch point.
    return pl.cy < 0 ? foot(pl) + along : foot(pl) - along;
  };
  // Orders the two ends along u, whichever gear each comes from.
  const double a = std::min(tip_crossing(placed[0]), tip_crossing(placed[1]));
  const double e = std::max(tip_crossing(placed[0]), tip_crossing(placed[1]));
  const bool lost = *p.contact_ratio < 1.0;
  out += "      <line x1=\"" + svg_number(a * ux) + "\" y1=\"" + svg_number(a * uy) + "\" x2=\"" +
         svg_number(e * ux) + "\" y2=\"" + svg_number(e * uy) + "\" stroke-width=\"" +
         svg_number(3 * px) + "\" class=\"" + (lost ? "contact lost" : "contact") + "\"/>\n";
  for (int i = 0; i < 2; ++i) {
    if (!p.interference[static_cast<std::size_t>(i)]) continue;
    // Where the mate's tip enters: the crossing nearer gear i's base circle.
    const double start = i == 0 ? a : e;
    out += dot(start * ux, start * uy, 3.5 * px);
  }
  out += "     </g>\n    </g>\n";
  // Gear 1 is named at the bottom of the frame and its mate at the top, as an external pair is
  // drawn.
  out += text(kLeft + 6, top + 30 + kPairHeight - 8, "label", gear_label(g1), widest, 11);
  out += text(kLeft + 6, top + 46, "label", gear_label(g2), widest, 11);
  std::string problems;
  if (lost) problems += "contact lost (ε_α below 1); ";
  for (int i = 0; i < 2; ++i) {
    // Index i is the gear whose fillet is hit, the other one its mate: in pair 2-3, i = 1 names
    // the tip of gear 2 and the fillet of gear 3.
    if (p.interference[static_cast<std::size_t>(i)])
      problems += "the tip of gear " + std::to_string(p.first_gear + 1 - i) +
                  " interferes with the fillet of gear " + std::to_string(p.first_gear + i) + "; ";
  }
  for (const GearFigures* g : {&g1, &g2}) {
    if (g->pointed_diameter) problems += "gear " + std::to_string(g->gear) + " pointed; ";
    if (g->undercut) problems += "gear " + std::to_string(g->gear) + " undercut; ";
  }
  if (!problems.empty()) {
    // Each entry ends in "; ", so the last two characters are cut.
    problems.resize(problems.size() - 2);
    out += text(kLeft + kPairWidth + 12, top + 50, "problem", problems, widest, 13);
  }
  // Keeps the frame inside the picture when the texts are narrower than it.
  widest = std::max(widest, kLeft + kPairWidth + 10);
  out += "  </g>\n";
}

// One tooth alone in a box, with its reference and base circles.
void draw_tooth(const GearFigures& g, double x0, double top, std::string& out, double& widest) {
  out += "  <g id=\"tooth-view-" + std::to_string(g.gear) + "\" class=\"gear\" data-gear=\"" +
         std::to_string(g.gear) + "\">\n";
  out += text(x0, top + 14, "caption", "gear " + std::to_string(g.gear) + " alone", widest);
  out += "    <rect x=\"" + svg_number(x0) + "\" y=\"" + svg_number(top + 22) + "\" width=\"" +
         svg_number(kToothBox) + "\" height=\"" + svg_number(kToothBox) + "\" class=\"frame\"/>\n";
  // Must come before the bounds, which would keep their start values without points.
  // draw_gear_views defines no id for such a gear either, so there would be nothing to refer to.
  if (g.outline.empty()) {
    out += text(x0 + 6, top + 50, "problem", "no tooth drawn", widest, 13);
    out += "  </g>\n";
    return;
  }
  // x starts at 0, the middle line of the tooth. y starts inverted, because the tooth lies well
  // away from the gear's centre at y = 0 and the box must not stretch to it.
  double low_x = 0, high_x = 0, low_y = 1e300, high_y = -1e300;
  for (const Point& q : g.outline) {
    low_x = std::min(low_x, q.x);
    high_x = std::max(high_x, q.x);
    low_y = std::min(low_y, q.y);
    high_y = std::max(high_y, q.y);
  }
  // The larger extent sets one scale for both directions, so the tooth keeps its shape; the factor
  // leaves a margin.
  const double span = std::max(high_x - low_x, high_y - low_y) * 1.15;
  const double scale = kToothBox / span;
  const double cx = x0 + kToothBox / 2;
  // Puts the middle height of the tooth in the middle of the box. For y from 47.5 to 52.5 and a
  // narrower tooth the scale is 200 / 5.75, about 34.8, so the gear's centre lies some 1739 pixels
  // below that middle, far outside the clipped box.
  const double cy = top + 22 + kToothBox / 2 + (low_y + high_y) / 2 * scale;
  const std::string clip = "clip-tooth-" + std::to_string(g.gear);
  out += "    <clipPath id=\"" + clip + "\"><rect x=\"" + svg_number(x0) + "\" y=\"" +
         svg_number(top + 22) + "\" width=\"" + svg_number(kToothBox) + "\" height=\"" +
         svg_number(kToothBox) + "\"/></clipPath>\n";
  out += "    <g clip-path=\"url(#" + clip + ")\"><g transform=\"translate(" + svg_number(cx) +
         " " + svg_number(cy) + ") scale(" + svg_number(scale) + " " + svg_number(-scale) +
         ")\" stroke-width=\"" + svg_number(1.2 / scale) + "\">\n";
  out += "      <use href=\"#tooth-" + std::to_string(g.gear) + "\"/>\n";
  out += circle(0, 0, g.data.reference_diameter / 2, "g-reference");
  out += circle(0, 0, *g.base_diameter / 2, "g-base");
  out += tooth_marks(g, 0, 0, 0, 3 / scale);
  out += "    </g></g>\n";
  out += text(x0, top + 22 + kToothBox + 14, "label",
              "z " + fig(g.data.teeth) + ", x " + fig(g.data.shift) +
                  (g.outline_kind == OutlineKind::Involute ? ", no fillet (internal)" : ""),
              widest, 11);
  out += "  </g>\n";
}

}  // namespace

std::string_view gear_view_style() {
  // Shapes drawn in mm get no stroke-width here: a style rule would override the attribute on
  // their group or line, which holds a pixel width converted to mm. The frame is drawn in pixels
  // and sets its own.
  return "    .frame { fill: none; stroke: #bbb; stroke-width: 0.75; }\n"
         "    .tooth-fill { fill: #cfe0f5; stroke: none; }\n"
         "    .tooth-line { fill: none; stroke: #1f4e8c; }\n"
         "    .g-circle { fill: none; stroke: #888; }\n"
         "    .g-reference { fill: none; stroke: #c60; }\n"
         "    .g-base { fill: none; stroke: #2a8a2a; }\n"
         "    .action { stroke: #555; }\n"
         "    .contact { stroke: #1f4e8c; stroke-linecap: round; }\n"
         "    .contact.lost, .mark { stroke: #d00; fill: #d00; }\n"
         "    .gear { cursor: pointer; }\n"
         "    .caption { font-weight: bold; }\n";
}

// Returns the y below the last row, from which the caller can go on drawing. With top = 0 and two
// pairs the single teeth start at 700 and the result is 952.
double draw_gear_views(const TrainGeometry& t, double top, std::string& out, double& widest) {
  // Each gear's tooth once, filled and outlined, used by every view.
  out += "  <defs>\n";
  for (const GearFigures& g : t.gears) {
    // An empty path would make the substr(1) below throw.
    if (g.outline.empty()) continue;
    const std::string d = outline_path(g);
    // Closed through the centre, or for an internal gear outward, past its root.
    std::string fill = "M0 0L" + d.substr(1) + "Z";
    if (g.internal) {
      const Point first = g.outline.front();
      const Point last = g.outline.back();
      // Goes from the last point back to the first, so the closing edges do not cross the outline.
      // Multiplying by 1.2 moves a point outward on its ray from the gear's centre.
      fill = d + "L" + svg_number(1.2 * last.x) + " " + svg_number(1.2 * last.y) + "L" +
             svg_number(1.2 * first.x) + " " + svg_number(1.2 * first.y) + "Z";
    }
    out += "    <g id=\"tooth-" + std::to_string(g.gear) + "\"><path d=\"" + fill +
           "\" class=\"tooth-fill\"/><path d=\"" + d + "\" class=\"tooth-line\"/></g>\n";
  }
  out += "  </defs>\n";
  double y = top;
  for (const PairFigures& p : t.pairs) {
    draw_pair(t, p, y, out, widest);
    // The step is the same for a pair that could not be drawn; the place of its frame stays blank.
    y += 30 + kPairHeight + 20;
  }
  double x = kLeft;
  for (const GearFigures& g : t.gears) {
    draw_tooth(g, x, y, out, widest);
    x += kToothBox + 20;
  }
  widest = std::max(widest, x);
  return y + 22 + kToothBox + 30;
}

}  // namespace tov::dump
