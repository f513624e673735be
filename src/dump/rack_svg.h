// The basic rack tooth of each gear, drawn from its profile coefficients in
// module units: pitch pi, tooth thickness pi/2 on the reference line, flanks
// inclined at the pressure angle, a root fillet tangent to flank and root
// line.
#pragma once

#include <string>

#include "decode.h"

namespace tov::dump {

/// The outline of one rack tooth, in module units, x measured from the
/// tooth's centre line and y from the reference line (up positive).
struct RackTooth {
  bool drawable = false;
  std::string problem;  ///< why not, when not drawable
  std::string note;     ///< a remark on a drawable tooth (no fillet limit)
  double addendum = 0, dedendum = 0, fillet = 0, pressure_angle = 0;
  bool has_fillet = false;            ///< false for a radius of 0 or 999 (no limit)
  double half_tip = 0;                ///< half the tooth width on the tip line
  double half_root = 0;               ///< half the tooth width on the root line, no fillet
  double centre_x = 0, centre_y = 0;  ///< the right-hand fillet's centre
  double flank_x = 0, flank_y = 0;    ///< where that fillet meets the flank
};

/// Works out the tooth, or why it cannot be drawn.
RackTooth rack_tooth(float addendum, float dedendum, float fillet, float pressure_angle);

/// A standalone SVG with one labelled panel per gear, from ADDEND, DEDEND
/// and RFILLET of the last record and the pressure angle of record 6.
std::string render_svg(const DecodedFile& file);

}  // namespace tov::dump
