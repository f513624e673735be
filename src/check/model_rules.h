// The check's rules about the model as a whole, applied after a complete
// run: values that convert but make no sense together (a pressure angle in
// degrees, a tip below the root, a negative computed coefficient, ...).
#pragma once

#include <set>
#include <string_view>
#include <vector>

#include "../gear_geometry/gear_geometry.h"
#include "../geometry/tooth_profile.h"
#include "check_context.h"
#include "diagnostics.h"
#include "marker_lint.h"
#include "provenance.h"

namespace tov {

/// What a model rule looks at.
struct Model {
  const CheckContext& context;
  const Workspace& w;
  const Provenance& values;
  const MarkerLint& markers;
  /// The computed ADDEND, DEDEND and RFILLET below 0, as the computation
  /// left them before the final section was read.
  struct NegativeCoefficient {
    tov::Coefficient coefficient;
    int gear;  ///< from 0
    float value;
  };
  const std::vector<NegativeCoefficient>& negative_coefficients;
  /// The involute geometry of the gears, where the sections it is figured
  /// from converted and the module and pressure angle make gears; else null.
  const TrainGeometry* geometry;
  /// Sections a rule found out of step (a line typed twice): the rules
  /// after it say nothing more of them.
  mutable std::set<int> shifted{};

  /// Read without failure and with its values in their places.
  bool sound(int section) const { return context.sound(section) && shifted.count(section) == 0; }
};

class ModelRules {
 public:
  /// The final section starts: keeps what the computation gave.
  void final_section_started(const CheckContext& context);
  /// Applies every model rule, in the order of their rows.
  void apply(const CheckContext& context, const Provenance& values, const MarkerLint& markers,
             Diagnostics& diagnostics) const;

 private:
  std::vector<Model::NegativeCoefficient> coefficients_;
};

}  // namespace tov
