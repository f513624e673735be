// The involute geometry of a decoded record file's gears, as tovdump shows
// it: blocks of the listing, the "geometry" member of the JSON, and the
// figures that differ between two files.
#pragma once

#include <optional>
#include <string>

#include "../core/json_writer.h"
#include "../gear_geometry/gear_geometry.h"
#include "decode.h"
#include "tolerance.h"

namespace tov::dump {

/// The geometry of the file's gears; empty (no value) for a file that lacks
/// records it is figured from (a failed run's), none for a gear count below 1.
std::optional<TrainGeometry> file_geometry(const DecodedFile& file);

/// A block per gear and per pair, angles also in degrees.
std::string geometry_text(const TrainGeometry& geometry);

/// The value of the "geometry" member: {"gears": [...], "pairs": [...]}.
void geometry_json(JsonOutput& json, const TrainGeometry& geometry);

/// One line per figure that differs (beyond the tolerance, when one is
/// given), "geometry · gear 1: tip_thickness: ...".
std::string geometry_diff(const TrainGeometry& a, const TrainGeometry& b,
                          const Tolerance& tolerance = {});

}  // namespace tov::dump
