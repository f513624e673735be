/*
 * Builds one set of gear and pair figures from a decoded file and renders it as listing text, JSON
 * or diff lines. file_geometry copies chosen fields out of several records into a fresh workspace
 * and hands that to train_geometry; the renderers only read the result. Two row tables, one for
 * gears and one for pairs, hold the names, the order and the access to the figures. All three
 * renderers walk these tables, so a row added there appears in the listing, the JSON and the diff
 * alike.
 */
#include "dump/geometry_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "core/float_text.h"
#include "core/workspace.h"
#include "gear_geometry/portable_math.h"

namespace tov::dump {
namespace {

using Figure = std::optional<double>;

// A figure of a gear or pair by its JSON name: one value, or one per gear of
// a pair.
template <typename Of>
struct FigureRow {
  // Serves as the JSON key, the listing label and the diff label, and pair_entry_label compares
  // against it, so a rename changes all of these.
  std::string_view name;
  // Marks a value in radians. Only the listing uses it, to add the degrees.
  bool angle;
  // A plain function pointer, which the captureless lambdas of the tables convert to. The number
  // of entries must not depend on the values, because diff_rows indexes both sides by the length
  // of the first.
  std::vector<Figure> (*values)(const Of&);
};

// Every gear row gives exactly one entry; geometry_text reads entry 0 and ignores the rest. The
// deduced vectors must come out as vectors of Figure to match the pointer type, and two rows spell
// that type out.
const FigureRow<GearFigures> kGearRows[] = {
    {"helix_angle", true, [](const GearFigures& g) { return std::vector{g.helix_angle}; }},
    {"transverse_module", false,
     [](const GearFigures& g) { return std::vector{g.transverse_module}; }},
    {"transverse_pressure_angle", true,
     [](const GearFigures& g) { return std::vector{g.transverse_pressure_angle}; }},
    {"base_diameter", false, [](const GearFigures& g) { return std::vector{g.base_diameter}; }},
    {"tip_diameter", false,
     [](const GearFigures& g) { return std::vector<Figure>{g.data.tip_diameter}; }},
    {"root_diameter", false,
     [](const GearFigures& g) { return std::vector<Figure>{g.data.root_diameter}; }},
    {"tooth_thickness", false, [](const GearFigures& g) { return std::vector{g.tooth_thickness}; }},
    {"tip_thickness", false, [](const GearFigures& g) { return std::vector{g.tip_thickness}; }},
    {"undercut_shift_limit", false,
     [](const GearFigures& g) { return std::vector{g.undercut_shift_limit}; }},
    {"root_form_diameter", false,
     [](const GearFigures& g) { return std::vector{g.root_form_diameter}; }},
};

const FigureRow<PairFigures> kPairRows[] = {
    {"working_pressure_angle", true,
     [](const PairFigures& p) { return std::vector{p.working_pressure_angle}; }},
    {"reference_centre_distance", false,
     [](const PairFigures& p) { return std::vector{p.reference_centre_distance}; }},
    {"centre_distance", false, [](const PairFigures& p) { return std::vector{p.centre_distance}; }},
    {"contact_ratio", false, [](const PairFigures& p) { return std::vector{p.contact_ratio}; }},
    {"tip_clearance", false,
     [](const PairFigures& p) {
       // The parentheses select the iterator-range constructor. Braces would deduce a vector
       // holding the two iterators themselves.
       return std::vector(p.tip_clearance.begin(), p.tip_clearance.end());
     }},
    {"active_profile_start", false,
     [](const PairFigures& p) {
       return std::vector(p.active_profile_start.begin(), p.active_profile_start.end());
     }},
};

// Eight significant digits, as a listing shows a figure.
std::string listed(double value) {
  // The longest finite result, such as -1.2345678e-308, takes 15 characters, so 32 bytes are
  // ample.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.8g", value);
  return buffer;
}

std::string listed(const Figure& value, bool angle) {
  if (!value) return "none";
  std::string text = listed(*value);
  if (angle) text += "  (" + degrees_text(to_degrees(*value)) + " degrees)";
  return text;
}

void json_number(JsonOutput& json, const Figure& value) {
  if (value) {
    json.real(*value);
  } else {
    // A missing figure keeps its key with a null value, so the set of keys is the same for each
    // gear.
    json.null();
  }
}

// One value, or an array of a pair's two (null when neither exists).
void json_figure(JsonOutput& json, const std::vector<Figure>& values) {
  // A single figure is written bare, not as an array of one. For two, a value and a missing one
  // give [value, null], while two missing ones collapse to a single null.
  if (values.size() == 1) return json_number(json, values[0]);
  bool any = false;
  for (const Figure& v : values)
    any = any || v.has_value();
  if (!any) {
    json.null();
    return;
  }
  json.begin_array();
  for (const Figure& v : values)
    json_number(json, v);
  json.end_array();
}

// A pair is always a gear and the next one, so first_gear 2 gives "2-3".
std::string pair_name(const PairFigures& p) {
  return std::to_string(p.first_gear) + "-" + std::to_string(p.first_gear + 1);
}

std::string gear_heading(const GearFigures& g) {
  return "geometry · gear " + std::to_string(g.gear);
}

std::string pair_heading(const PairFigures& p) {
  return "geometry · pair " + pair_name(p);
}

std::string_view outline_words(OutlineKind kind) {
  switch (kind) {
    case OutlineKind::Generated:
      return "involute flanks and the fillets its basic rack generates, tip and root arcs";
    case OutlineKind::Involute:
      return "involute flanks, tip and root arcs; no fillet, as no rack cuts an internal gear";
    case OutlineKind::None:
      return "none: the values make no tooth";
  }
  // Reached for a kind the switch does not name; the listing then shows no description.
  return {};
}

// The label of entry i of a figure of a pair: the gear it belongs to.
std::string pair_entry_label(std::string_view name, const PairFigures& p, std::size_t i) {
  // For pair 2-3, entry 0 has own 2 and mate 3, and entry 1 has own 3 and mate 2.
  const int own = p.first_gear + static_cast<int>(i);
  const int mate = p.first_gear + 1 - static_cast<int>(i);
  // A clearance lies between two gears, so its label names both; the other two-valued row belongs
  // to one gear at a time.
  if (name == "tip_clearance") {
    return "tip of " + std::to_string(own) + " to root of " + std::to_string(mate) + ": ";
  }
  return "gear " + std::to_string(own) + ": ";
}

void text_line(std::string& out, std::string_view name, const std::string& value) {
  std::string line = "  " + std::string(name);
  // Values start at column 30. The name with its indent always gets at least one space after it,
  // so a longer name pushes its value right instead of running into it.
  line.resize(std::max<std::size_t>(line.size() + 1, 30), ' ');
  out += line + value + "\n";
}

// Points are matched by index, so b must be at least as long as a; geometry_diff calls this only
// for equal sizes. Empty outlines give 0.
double largest_move(const std::vector<Point>& a, const std::vector<Point>& b) {
  double most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    most = std::max(most, portable::hypot(a[i].x - b[i].x, a[i].y - b[i].y));
  }
  return most;
}

// Two different figures as a diff shows them: eight digits, or all where
// those agree.
std::string versus(const Figure& a, const Figure& b) {
  std::string x = a ? listed(*a) : "none";
  std::string y = b ? listed(*b) : "none";
  // 1.00000001 and 1.00000002 both list as "1", which would read as no difference. Equal texts
  // here imply two present values, since the caller has already passed over two missing ones
  // through same(), so both dereferences hold.
  if (x == y) {
    x = shortest_double(*a);
    y = shortest_double(*b);
  }
  return x + " vs " + y;
}

// A figure present on one side only is a difference under any tolerance. Two missing ones are
// equal, and the !a test stops before either is dereferenced.
bool same(const Figure& a, const Figure& b, const Tolerance& tolerance) {
  return a.has_value() == b.has_value() &&
         (!a || *a == *b || (tolerance.given() && tolerance.within(*a, *b)));
}

// The row type cannot be deduced from a plain array passed as a span, so callers name it
// explicitly.
template <typename Of>
void diff_rows(std::span<const FigureRow<Of>> rows, const Of& a, const Of& b,
               const std::string& heading, const Tolerance& tolerance, std::string& out) {
  for (const FigureRow<Of>& row : rows) {
    const std::vector<Figure> x = row.values(a);
    const std::vector<Figure> y = row.values(b);
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (same(x[i], y[i], tolerance)) continue;
      out += heading + ": " + std::string(row.name);
      // The number is the position within the pair, not the gear number: for pair 2-3, "(2)" means
      // gear 3.
      if (x.size() > 1) out += " (" + std::to_string(i + 1) + ")";
      out += ": " + versus(x[i], y[i]);
      if (x[i] && y[i]) out += difference_text(*x[i], *y[i]);
      out += "\n";
    }
  }
}

// The largest magnitude of a coordinate of the two outlines, which a
// relative tolerance of the outline is taken of.
double largest_coordinate(const std::vector<Point>& a, const std::vector<Point>& b) {
  double most = 0;
  for (const std::vector<Point>* outline : {&a, &b})
    for (const Point& p : *outline)
      most = std::max({most, std::fabs(p.x), std::fabs(p.y)});
  return most;
}

}  // namespace

std::optional<TrainGeometry> file_geometry(const DecodedFile& file) {
  const int n = file.gears;
  // Returns a present but empty geometry, which callers can tell from the missing value returned
  // next for a file with too few records.
  if (!file.gears_recorded || n < 1) return TrainGeometry{};
  // Has to come before the record reads below, which go up to final_record(n).
  if (n > kCapacity || static_cast<int>(file.records.size()) < final_record(n)) return std::nullopt;
  // Value-initialised, so fields not copied below have a defined value. Another input that
  // train_geometry comes to need must be copied here too.
  Workspace w{};
  w.NGEAR = file.gears;
  const Workspace& third = *file.record(3).values;
  const Workspace& fifth = *file.record(5).values;
  const Workspace& sixth = *file.record(6).values;
  const Workspace& n12 = *file.record(n12_section_number(n)).values;
  const Workspace& last = *file.record(final_record(n)).values;
  w.MODULE = third.MODULE;
  w.TEETH = third.TEETH;
  w.REFDIA = fifth.REFDIA;
  w.PRESSANG = sixth.PRESSANG;
  w.TIPDIA = sixth.TIPDIA;
  w.ROOTDIA = sixth.ROOTDIA;
  w.SHIFT = sixth.SHIFT;
  w.SN12A = n12.SN12A;
  w.SN12D = n12.SN12D;
  w.DEDEND = last.DEDEND;
  w.RFILLET = last.RFILLET;
  return train_geometry(w);
}

std::string geometry_text(const TrainGeometry& geometry) {
  std::string out;
  for (const GearFigures& g : geometry.gears) {
    out += gear_heading(g) + (g.internal ? ", internal" : ", external") + " (mm, radians)\n";
    for (const FigureRow<GearFigures>& row : kGearRows) {
      text_line(out, row.name, listed(row.values(g)[0], row.angle));
    }
    std::string outline = std::string(outline_words(g.outline_kind));
    if (!g.outline.empty()) outline = std::to_string(g.outline.size()) + " points: " + outline;
    text_line(out, "outline", outline);
    out += "\n";
  }
  for (const PairFigures& p : geometry.pairs) {
    out += pair_heading(p) + (p.helix_mismatch ? ", reference diameters of two helix angles" : "") +
           " (mm, radians)\n";
    for (const FigureRow<PairFigures>& row : kPairRows) {
      const std::vector<Figure> values = row.values(p);
      std::string text;
      for (std::size_t i = 0; i < values.size(); ++i) {
        // Entries of a two-valued row share one line, three spaces apart, each with its gear
        // label; a single value stands without one.
        if (values.size() > 1) text += (i ? "   " : "") + pair_entry_label(row.name, p, i);
        text += listed(values[i], row.angle);
      }
      text_line(out, row.name, text);
    }
    out += "\n";
  }
  return out;
}

void geometry_json(JsonOutput& json, const TrainGeometry& geometry) {
  json.begin_object().key("gears").begin_array();
  for (const GearFigures& g : geometry.gears) {
    json.line_break(4).begin_object();
    json.key("gear").integer(g.gear).key("internal").boolean(g.internal);
    for (const FigureRow<GearFigures>& row : kGearRows) {
      json.key(row.name);
      json_figure(json, row.values(g));
    }
    json.line_break(5).key("outline").begin_array();
    for (const Point& p : g.outline)
      json.begin_array().real(p.x).real(p.y).end_array();
    json.end_array().end_object();
  }
  // The break before the closing bracket is left out for an empty list, which has no lines to
  // close.
  if (!geometry.gears.empty()) json.line_break(2);
  json.end_array().key("pairs").begin_array();
  for (const PairFigures& p : geometry.pairs) {
    json.line_break(4).begin_object();
    json.key("gears").begin_array().integer(p.first_gear).integer(p.first_gear + 1).end_array();
    for (const FigureRow<PairFigures>& row : kPairRows) {
      json.key(row.name);
      json_figure(json, row.values(p));
    }
    json.end_object();
  }
  if (!geometry.pairs.empty()) json.line_break(2);
  json.end_array().end_object();
}

// Gears and pairs are matched by position up to the shorter list; one that only one side has gets
// no line. An empty result means nothing compared here differs beyond the tolerance.
std::string geometry_diff(const TrainGeometry& a, const TrainGeometry& b,
                          const Tolerance& tolerance) {
  std::string out;
  for (std::size_t k = 0; k < a.gears.size() && k < b.gears.size(); ++k) {
    const GearFigures& x = a.gears[k];
    const GearFigures& y = b.gears[k];
    const std::string heading = gear_heading(x);
    if (x.internal != y.internal) {
      out += heading + ": internal: " + (x.internal ? "yes vs no" : "no vs yes") + "\n";
    }
    diff_rows<GearFigures>(kGearRows, x, y, heading, tolerance, out);
    // Outlines of different lengths have no point-by-point match, so only the counts are reported.
    // Otherwise the largest move must exceed both the absolute limit and the relative one, which
    // is scaled by the largest coordinate: a relative 1e-6 at a coordinate of 50 mm allows 0.00005
    // mm.
    if (x.outline.size() != y.outline.size()) {
      out += heading + ": outline: " + std::to_string(x.outline.size()) + " vs " +
             std::to_string(y.outline.size()) + " points\n";
    } else if (const double moved = largest_move(x.outline, y.outline);
               moved > 0 &&
               !(tolerance.given() &&
                 (moved <= tolerance.absolute ||
                  moved <= tolerance.relative * largest_coordinate(x.outline, y.outline)))) {
      out += heading + ": outline: points move by up to " + listed(moved) + " mm\n";
    }
  }
  for (std::size_t k = 0; k < a.pairs.size() && k < b.pairs.size(); ++k) {
    diff_rows<PairFigures>(kPairRows, a.pairs[k], b.pairs[k], pair_heading(a.pairs[k]), tolerance,
                           out);
  }
  return out;
}

}  // namespace tov::dump
