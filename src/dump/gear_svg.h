// The gears of a train drawn from their involute geometry: each meshing pair
// in mesh at its working centre distance, and each gear's tooth alone.
#pragma once

#include <string>

#include "../gear_geometry/gear_geometry.h"

namespace tov::dump {

/// SVG elements of the pair views and the single teeth, placed from `top`
/// down; returns the y below them. `widest` grows to the right end of the
/// widest element. A geometric problem (a pointed tip, undercut,
/// interference, lost contact) is drawn in red where it happens.
double draw_gear_views(const TrainGeometry& geometry, double top, std::string& out, double& widest);

/// The style rules the views use.
std::string_view gear_view_style();

}  // namespace tov::dump
