/*
 * Draws each gear's basic rack tooth as an SVG panel, below the views of the gears in mesh.
 * rack_tooth works in module units, with the tooth centred at x = 0 and the reference line at y =
 * 0, and either fills in the shape or records why there is none. render_svg computes all teeth
 * first, since the panels share one height taken from them. The drawing functions then append to a
 * body and grow a common width, and the SVG header is written last because it needs that width.
 * The file must hold record 6 and the final record, which are read unconditionally.
 */
#include "dump/rack_svg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/escape.h"
#include "core/float_text.h"
#include "dump/gear_svg.h"
#include "dump/geometry_view.h"
#include "dump/render.h"
#include "dump/svg_text.h"
#include "geometry/sine_cosine.h"
#include "geometry/tooth_profile.h"

namespace tov::dump {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kScale = 60;        // pixels per module
constexpr double kLeft = 20;         // margin left of the profile
constexpr double kLabelHeight = 34;  // the panel's caption lines
constexpr int kTallest = 6;          // heights above this many modules are not drawn

constexpr double kLabelGap = 14;  // least distance of two line labels' baselines

// The two bytes are the degree sign in UTF-8, the encoding the SVG declares.
std::string degrees_sign(double radians) {
  return six_digits(to_degrees(radians)) + "\xC2\xB0";
}

// One panel: the caption, then the profile over two pitches or a label.
struct Panel {
  // A reference into render_svg's vector, which must not grow while a panel is in use.
  const RackTooth& tooth;
  int gear;
  double top;    // y of the panel's top edge
  double above;  // modules drawn above the reference line
  double below;  // modules drawn below it
};

// Draws a panel; `widest` grows to the right end of its widest text.
void draw_panel(const Panel& panel, std::string& out, double& widest) {
  // Draws nothing: it only widens the picture to cover a text that is drawn separately with the
  // same x and font size.
  const auto text_at = [&](double x, std::string_view text, double size) {
    widest = std::max(widest, x + text_width(text, size));
  };
  const RackTooth& t = panel.tooth;
  const double reference = panel.top + kLabelHeight + panel.above * kScale;
  // Maps modules to pixels: x = -pi/2, the middle of a space, lands on the left margin, and x = 0
  // at about 114. SVG's y grows downwards, so py subtracts to put the tip above the reference
  // line.
  const auto px = [](double x) { return svg_number(kLeft + (x + kPi / 2) * kScale); };
  const auto py = [&](double y) { return svg_number(reference - y * kScale); };
  const std::string id = "gear-" + std::to_string(panel.gear);

  out += "  <g id=\"" + id + "\">\n";
  const std::string caption = "gear " + std::to_string(panel.gear) + ": ADDEND " +
                              format_real(static_cast<float>(t.addendum)) + ", DEDEND " +
                              format_real(static_cast<float>(t.dedendum)) + ", RFILLET " +
                              format_real(static_cast<float>(t.fillet)) + ", pressure angle " +
                              degrees_sign(t.pressure_angle);
  out += "    <text id=\"" + id + "-caption\" x=\"" + svg_number(kLeft) + "\" y=\"" +
         svg_number(panel.top + 14) + "\" class=\"caption\">" + caption + "</text>\n";
  text_at(kLeft, caption, 12);
  if (!t.note.empty()) {
    out += "    <text x=\"" + svg_number(kLeft) + "\" y=\"" + svg_number(panel.top + 29) +
           "\" class=\"note\">" + escaped(t.note, Escape::Xml) + "</text>\n";
    text_at(kLeft, t.note, 12);
  }
  // The group is closed inside this branch because the return skips the closing tag at the end.
  if (!t.drawable) {
    const std::string problem = "no tooth drawn: " + t.problem;
    out += "    <text id=\"" + id + "-problem\" x=\"" + svg_number(kLeft) + "\" y=\"" +
           svg_number(panel.top + kLabelHeight + 20) + "\" class=\"problem\">" +
           escaped(problem, Escape::Xml) + "</text>\n  </g>\n";
    text_at(kLeft, problem, 13);
    return;
  }

  const double x0 = -kPi / 2;
  // The pitch is pi modules, so this span of 2 pi covers two whole pitches, about 377 pixels.
  const double x1 = 3 * kPi / 2;
  const double label_x = kLeft + (x1 - x0) * kScale + 6;
  // Label baselines, kept apart where the tip or root line is close to the
  // reference line (a small addendum or dedendum).
  const double reference_label = reference + 4;
  // With an addendum of 0.1 the tip label would sit 6 pixels above the reference label; the
  // minimum moves it to 14. With an addendum of 1 it keeps its own place 60 pixels above.
  const double tip_label =
      std::min(reference - t.addendum * kScale + 4, reference_label - kLabelGap);
  const double root_label =
      std::max(reference + t.dedendum * kScale + 4, reference_label + kLabelGap);
  const auto line = [&](const std::string& name, double y, const char* css, double label_y) {
    out += "    <line id=\"" + id + "-" + name + "\" x1=\"" + px(x0) + "\" y1=\"" + py(y) +
           "\" x2=\"" + px(x1) + "\" y2=\"" + py(y) + "\" class=\"" + css + "\"/>\n";
    out += "    <text id=\"" + id + "-" + name + "-label\" x=\"" + svg_number(label_x) + "\" y=\"" +
           svg_number(label_y) + "\" class=\"label\">" + name + "</text>\n";
    text_at(label_x, name, 11);
  };
  line("tip", t.addendum, "guide", tip_label);
  line("reference", 0, "reference", reference_label);
  line("root", -t.dedendum, "guide", root_label);

  // Two teeth, centred at 0 and pi, from the middle of one space to the
  // middle of the space after the second tooth.
  const std::string radius = svg_number(t.fillet * kScale);
  std::string d = "M " + px(x0) + " " + py(-t.dedendum);
  for (const double c : {0.0, kPi}) {
    if (t.has_fillet) {
      d += " L " + px(c - t.centre_x) + " " + py(-t.dedendum);
      // Sweep flag 0 runs counterclockwise on screen, from the bottom of the fillet circle up to
      // the flank. The arc on the other side goes from flank to root and turns the same way, so it
      // has the same flag.
      d += " A " + radius + " " + radius + " 0 0 0 " + px(c - t.flank_x) + " " + py(t.flank_y);
    } else {
      d += " L " + px(c - t.half_root) + " " + py(-t.dedendum);
    }
    d += " L " + px(c - t.half_tip) + " " + py(t.addendum);
    d += " L " + px(c + t.half_tip) + " " + py(t.addendum);
    if (t.has_fillet) {
      d += " L " + px(c + t.flank_x) + " " + py(t.flank_y);
      d += " A " + radius + " " + radius + " 0 0 0 " + px(c + t.centre_x) + " " + py(-t.dedendum);
    } else {
      d += " L " + px(c + t.half_root) + " " + py(-t.dedendum);
    }
  }
  // Ends at the height where the path began, so the straight line that closes the fill runs along
  // the root line and only the teeth are coloured.
  d += " L " + px(x1) + " " + py(-t.dedendum);
  out += "    <path id=\"" + id + "-profile\" d=\"" + d + "\" class=\"profile\"/>\n";
  out += "  </g>\n";
}

}  // namespace

// Checks run in an order where each relies on those before it, and `drawable` is set only after
// the last one passes.
RackTooth rack_tooth(float addendum, float dedendum, float fillet, float pressure_angle) {
  RackTooth t;
  t.addendum = addendum;
  t.dedendum = dedendum;
  t.fillet = fillet;
  t.pressure_angle = pressure_angle;
  const double a = pressure_angle;
  const auto refuse = [&](std::string why) {
    t.problem = std::move(why);
    return t;
  };
  // Written as a negated range so that a NaN angle is refused as well. Staying below 90 degrees
  // also keeps the cosine used as a divisor away from zero.
  if (!(a >= 0 && a < kPi / 2))
    return refuse("the pressure angle " + degrees_sign(a) + " is outside 0 to 90 degrees");
  if (t.addendum < 0) return refuse("the addendum coefficient is negative");
  if (t.dedendum < 0) return refuse("the dedendum coefficient is negative");
  // Both are known to be non-negative here, so the sum is zero only when both are.
  if (t.addendum + t.dedendum == 0) return refuse("the tooth has no height");
  if (t.addendum > kTallest || t.dedendum > kTallest)
    return refuse("the tooth is taller than " + std::to_string(kTallest) + " modules");
  // The converter's sine and cosine, so that the picture is the same in every build.
  const auto [sin_a, cos_a] = sine_cosine(pressure_angle);
  const double tan_a = sin_a / cos_a;
  // The tooth is pi/2 thick at the reference line, pi/4 on each side of its centre, and the flanks
  // lean by tan a. At 20 degrees, addendum 1 and dedendum 1.25 give about 0.421 at the tip and
  // 1.240 at the root.
  t.half_tip = kPi / 4 - t.addendum * tan_a;
  t.half_root = kPi / 4 + t.dedendum * tan_a;
  if (t.half_tip < 0) return refuse("the flanks meet below the tip line (a pointed tooth)");
  // Half the space left at the root line, which is pi/2 less half_root: about 0.330 in the same
  // example.
  const double half_space_root = kPi / 4 - t.dedendum * tan_a;
  if (half_space_root < 0) return refuse("the tooth spaces close above the root line");

  // Tested first, since the marker value taken as a radius would be refused as too large.
  // `has_fillet` is not set here, so the root corners are drawn sharp, as for a radius of 0.
  if (fillet == kNoFilletLimit) {
    t.note = "RFILLET 999: no fillet limit computed; the root is drawn without a fillet";
  } else if (t.fillet < 0) {
    return refuse("the root fillet radius is negative");
  } else if (t.fillet > 0) {
    t.has_fillet = true;
    // The centre lies one radius off the flank and off the root line.
    t.centre_y = -t.dedendum + t.fillet;
    // At 20 degrees, dedendum 1.25 and radius 0.3, the centre is at x = 1.450 and the arc meets
    // the flank at (1.169, -1.053). The flank's own half width at that height is pi/4 + 1.053 tan
    // a, also 1.169, so arc and flank join without a step.
    t.centre_x = t.half_root + t.fillet * (1 - sin_a) / cos_a;
    t.flank_x = t.centre_x - t.fillet * cos_a;
    t.flank_y = t.centre_y - t.fillet * sin_a;
    // The radius whose centre falls exactly on the middle of the space, about 0.472 in this
    // example.
    const double largest = half_space_root * cos_a / (1 - sin_a);
    // Beyond the middle of the space the arc would run into the next tooth's fillet. The small
    // margin lets a radius that just fills the space pass despite rounding.
    if (t.centre_x > kPi / 2 + 1e-9) {
      return refuse("a root fillet of radius " + format_real(fillet) +
                    " does not fit the tooth space (at most " +
                    format_real(static_cast<float>(largest)) + ")");
    }
    if (t.flank_y > t.addendum)
      return refuse("a root fillet of radius " + format_real(fillet) + " reaches above the tip");
  }
  t.drawable = true;
  return t;
}

std::string render_svg(const DecodedFile& file) {
  const int gears = file.gears;
  const Record& last = file.record(final_record(gears));
  const float pressure_angle = file.record(6).values->PRESSANG;
  std::vector<RackTooth> teeth;
  // Least heights for the shared panel size. Only drawable teeth can raise them, so a refused
  // tooth with a huge coefficient does not stretch the picture.
  double above = 1, below = 1.25;
  for (int g = 0; g < gears; ++g) {
    const Workspace& w = *last.values;
    teeth.push_back(rack_tooth(w.ADDEND[g], w.DEDEND[g], w.RFILLET[g], pressure_angle));
    if (teeth.back().drawable) {
      above = std::max(above, teeth.back().addendum);
      below = std::max(below, teeth.back().dedendum);
    }
  }
  above += 0.4;
  below += 0.4;
  // With the least heights this is 34 + (1.4 + 1.65) * 60 + 10 = 227 pixels.
  const double panel_height = kLabelHeight + (above + below) * kScale + 10;

  // The body first: the picture's width follows from its widest text.
  const std::string heading = escaped(file.name, Escape::TerminalText) +
                              ": the gears in mesh, their teeth and their basic racks";
  double widest = kLeft + text_width(heading, 14 * 1.1);  // bold
  std::string body = "  <text x=\"" + svg_number(kLeft) + "\" y=\"24\" class=\"heading\">" +
                     escaped(file.name, Escape::Xml) +
                     ": the gears in mesh, their teeth and their basic racks</text>\n";
  if (gears <= 0) {
    const std::string nothing = "no gears in the file (N = " + std::to_string(gears) +
                                (file.gears_recorded ? "" : ", not recorded") +
                                "): nothing to draw";
    body += "  <text x=\"" + svg_number(kLeft) + "\" y=\"60\" class=\"problem\">" + nothing +
            "</text>\n";
    widest = std::max(widest, kLeft + text_width(nothing, 13));
  }
  // The gears in mesh and their teeth first, then the racks that cut them.
  double racks_top = 40;
  // Without geometry, or with no gears in it, the racks start at 40 and get no heading of their
  // own.
  if (const auto geometry = file_geometry(file); geometry && !geometry->gears.empty()) {
    racks_top = draw_gear_views(*geometry, 40, body, widest);
    const std::string racks = "the basic racks, in module units";
    body += "  <text x=\"" + svg_number(kLeft) + "\" y=\"" + svg_number(racks_top + 14) +
            "\" class=\"heading\">" + racks + "</text>\n";
    racks_top += 24;
  }
  for (int g = 0; g < gears; ++g) {
    draw_panel(
        {teeth[static_cast<std::size_t>(g)], g + 1, racks_top + g * panel_height, above, below},
        body, widest);
  }
  // Counting at least one panel leaves room for the message drawn when there are no gears.
  const double height = racks_top + std::max(1, gears) * panel_height;
  // The first figure, about 487 pixels, holds the two pitches and the line labels; a longer text
  // or a wider gear view takes over, with a right margin equal to the left.
  const double width = std::max(kLeft + 2 * kPi * kScale + 90, widest + kLeft);

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svg_number(width) + "\" height=\"" +
         svg_number(height) + "\" viewBox=\"0 0 " + svg_number(width) + " " + svg_number(height) +
         "\">\n";
  out += "  <title>Gears and basic racks of " + escaped(file.name, Escape::Xml) + "</title>\n";
  out +=
      "  <style>\n"
      "    text { font-family: sans-serif; font-size: 12px; fill: #222; }\n"
      "    .heading { font-size: 14px; font-weight: bold; }\n"
      "    .note { fill: #555; font-style: italic; }\n"
      "    .problem { fill: #b00; font-size: 13px; }\n"
      "    .label { fill: #666; font-size: 11px; }\n"
      "    .profile { fill: #cfe0f5; stroke: #1f4e8c; stroke-width: 1.5; }\n"
      "    .guide { stroke: #888; stroke-width: 0.75; }\n"
      "    .reference { stroke: #c60; stroke-width: 0.75; stroke-dasharray: 6 3; }\n" +
      std::string(gear_view_style()) + "  </style>\n";
  out += "  <rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out += body;
  out += "</svg>\n";
  return out;
}

}  // namespace tov::dump
