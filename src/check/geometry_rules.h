// The check's rules of gear geometry: values that each look plausible but
// together make no gears (a tooth count or diameter mistyped, a shift
// changed without the diameters, a base diameter from degrees, a value in
// mm where module units belong, a pointed or undercut tooth, a pair that
// loses contact or collides). Each bound is chosen so that a carefully
// written model stays clear of it: a miss is better than a false alarm.
#pragma once

#include "check_context.h"
#include "diagnostics.h"
#include "model_rules.h"

namespace tov {

/// Whether the geometry can be figured: the sections it comes from and the
/// computation went through, the module is above 0 and the pressure angle
/// between 0 and 1 radian (W211 and W201 speak of the others).
bool geometry_applies(const CheckContext& context);

void reference_diameter_too_small(const Model& m, Diagnostics& out, Rule rule);
void helix_angles_differ(const Model& m, Diagnostics& out, Rule rule);
void diameters_out_of_order(const Model& m, Diagnostics& out, Rule rule);
void diameters_off_rack(const Model& m, Diagnostics& out, Rule rule);
void base_diameter_wrong(const Model& m, Diagnostics& out, Rule rule);
void clearance_too_small(const Model& m, Diagnostics& out, Rule rule);
void fillet_too_large(const Model& m, Diagnostics& out, Rule rule);
void dedendum_out_of_range(const Model& m, Diagnostics& out, Rule rule);
void tip_too_thin(const Model& m, Diagnostics& out, Rule rule);
void undercut(const Model& m, Diagnostics& out, Rule rule);
void contact_ratio_below_one(const Model& m, Diagnostics& out, Rule rule);
void tip_clearance_negative(const Model& m, Diagnostics& out, Rule rule);
void no_working_pressure_angle(const Model& m, Diagnostics& out, Rule rule);
void tip_fillet_interference(const Model& m, Diagnostics& out, Rule rule);

}  // namespace tov
