#include "geometry/tooth_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/bit_cast.h"
#include "core/failure.h"
#include "core/float_text.h"
#include "core/workspace.h"
#include "geometry/sine_cosine.h"

namespace tov {
namespace {

// One unit in the last place below the float nearest to pi; the fillet
// limit has always been computed with this value, and records depend on it.
constexpr float kPiPrime = bit_cast<float>(0x40490FDAu);
// Beyond this magnitude sine and cosine have no meaningful argument reduction.
constexpr double kLargestAngle = 9223372036854775808.0;  // 2^63

// Formulas run in double; every division and every stored result is checked,
// so that a failure is reported instead of an infinity or NaN reaching the
// workspace.
double divide(double numerator, double denominator) {
  if (denominator == 0.0) {
    if (numerator == 0.0) throw Failure(Error::FpInvalid, "floating-point error: invalid");
    throw Failure(Error::FpDivByZero, "floating-point error: divide by 0");
  }
  return numerator / denominator;
}

float store(double value) {
  const float rounded = static_cast<float>(value);
  if (std::isinf(rounded)) throw Failure(Error::FpOverflow, "floating-point error: overflow");
  return rounded;
}

std::string_view quantity_name(ProfileQuantity quantity) {
  switch (quantity) {
    case ProfileQuantity::None:
      break;
    case ProfileQuantity::AddendumFromTipDiameter:
      return "ADDEND from TIPDIA";
    case ProfileQuantity::AddendumFromSn12a:
      return "ADDEND from SN12A";
    case ProfileQuantity::AddendumFromMate:
      return "ADDEND from the mate's SN12B";
    case ProfileQuantity::Clearance:
      return "CLEAR";
    case ProfileQuantity::AddendumHeight:
      return "addendum";
    case ProfileQuantity::DedendumHeight:
      return "dedendum";
    case ProfileQuantity::Dedendum:
      return "DEDEND";
    case ProfileQuantity::Fillet:
      return "RFILLET";
    case ProfileQuantity::FilletLimit:
      return "RFILLET tooth-space limit";
  }
  return "";
}

bool flag_is_zero(float flag) {
  return flag == 0.0f;
}  // -0.0 included

// The mates (from 0) whose values limit the addendum of gear g given by
// coefficients, the one below first.
struct Mates {
  std::array<int, 2> gear{};
  int count = 0;
};

Mates addendum_mates(int g, int n) {
  if (g == 0) return {{1, 0}, 1};  // the first gear's mate is entry 2, whatever n is
  if (g == n - 1) return {{g - 1, 0}, 1};
  return {{g - 1, g + 1}, 2};
}

class Pass {
 public:
  explicit Pass(Workspace& w) : w_(w), m_(w.MODULE) {}

  // Addendum coefficient from the gear's own tip diameter.
  float a_dia(int g) {
    computing(ProfileQuantity::AddendumFromTipDiameter);
    return store(divide(((w_.TIPDIA[g] - 2.0 * m_ * w_.SHIFT[g]) - w_.REFDIA[g]) / 2.0, m_));
  }

  // The same with SN12A as the tip diameter.
  float a_tip(int g) {
    computing(ProfileQuantity::AddendumFromSn12a);
    return store(divide((w_.SN12A[g] - 2.0 * m_ * w_.SHIFT[g]) - w_.REFDIA[g], 2.0 * m_));
  }

  // The limit mate j puts on gear g.
  float candidate(int g, int j) {
    if (!flag_is_zero(w_.SN12D[j])) return a_dia(g);
    computing(ProfileQuantity::AddendumFromMate, j);
    return store(static_cast<double>(w_.SN12B[j]) - w_.SN12A[g]);
  }

  void addendum(int g, int n) {
    float& result = w_.ADDEND[g];
    switch (profile_rule(w_, g + 1)) {
      case ProfileRule::Diameters:
        result = a_dia(g);
        break;
      case ProfileRule::TipDiameter:
        result = a_tip(g);
        break;
      case ProfileRule::Coefficients: {
        const Mates mates = addendum_mates(g, n);
        result = candidate(g, mates.gear[0]);
        for (int i = 1; i < mates.count; ++i)
          result = std::min(result, candidate(g, mates.gear[i]));
        break;
      }
    }
  }

  void dedendum(int g, int n) {
    const ProfileRule rule = profile_rule(w_, g + 1);
    if (rule != ProfileRule::Diameters) {
      if (rule == ProfileRule::TipDiameter) {
        w_.ADDEND[g] = a_tip(g);
        w_.DEDEND[g] = w_.SN12B[g];
        computing(ProfileQuantity::Clearance);
        w_.CLEAR[g] = store(static_cast<double>(w_.DEDEND[g]) - w_.ADDEND[g]);
      } else {
        w_.DEDEND[g] = w_.SN12B[g];
        w_.CLEAR[g] = w_.SN12A[g];
      }
      w_.RFILLET[g] = w_.FILLET[g];
      return;
    }
    computing(ProfileQuantity::AddendumHeight);
    const float h_a = store(((w_.TIPDIA[g] - 2.0 * m_ * w_.SHIFT[g]) - w_.REFDIA[g]) / 2.0);
    computing(ProfileQuantity::DedendumHeight);
    const float h_f = store(((2.0 * m_ * w_.SHIFT[g] + w_.REFDIA[g]) - w_.ROOTDIA[g]) / 2.0);
    computing(ProfileQuantity::Dedendum);
    w_.DEDEND[g] = store(divide(h_f, m_));
    w_.CLEAR[g] = case_c_clearance(g, n);
    if (!(w_.TEETH[g] > 0.0f)) {
      w_.RFILLET[g] = kNoFilletLimit;
      return;
    }
    const double alpha = w_.PRESSANG;
    if (std::fabs(alpha) >= kLargestAngle) {
      computing(ProfileQuantity::Fillet);
      throw Failure(Error::MathArgument, "sine and cosine of PRESSANG " +
                                             shortest_float(w_.PRESSANG) +
                                             " rad: the angle is too large to reduce");
    }
    const auto [sin_a, cos_a] = sine_cosine(w_.PRESSANG);
    computing(ProfileQuantity::Fillet);
    w_.RFILLET[g] = store(divide(static_cast<double>(h_f) - h_a, (1.0 - sin_a) * m_));
    computing(ProfileQuantity::FilletLimit);
    const float rho2 =
        store(divide(kPiPrime * cos_a - w_.ADDEND[g] * sin_a * 4.0, (1.0 - sin_a) * 4.0));
    if (w_.RFILLET[g] > rho2) w_.RFILLET[g] = rho2;
  }

  // Case-C clearance from the (gear, mating gear) table, gear 1 tested first.
  float case_c_clearance(int g, int n) const {
    if (g == 0) return w_.CLEARTAB[0][1];
    if (g == n - 1) return w_.CLEARTAB[g][g - 1];
    return std::min(w_.CLEARTAB[g][g + 1], w_.CLEARTAB[g][g - 1]);
  }

  template <typename Step>
  void for_gear(int g, Step step) {
    computing(ProfileQuantity::None);
    try {
      step();
    } catch (Failure& failure) {
      Location& where = failure.location();
      where.step = "tooth-profile computation, gear " + std::to_string(g + 1) + " (" +
                   std::string(quantity_name(quantity_)) + ")";
      where.gear = g + 1;
      where.mate = mate_ + 1;
      where.quantity = quantity_;
      throw;
    }
  }

 private:
  // What a failure from here on is reported as computing.
  void computing(ProfileQuantity quantity, int mate = -1) {
    quantity_ = quantity;
    mate_ = mate;
  }

  Workspace& w_;
  double m_;
  ProfileQuantity quantity_ = ProfileQuantity::None;
  int mate_ = -1;  // from 0, the mate of a limit from the mate's values
};

}  // namespace

void addendum_pass(Workspace& workspace) {
  Pass pass(workspace);
  const int n = workspace.NGEAR;
  pass.for_gear(0, [&] { pass.addendum(0, n); });
  for (int g = 1; g < n; ++g)
    pass.for_gear(g, [&] { pass.addendum(g, n); });
}

void dedendum_pass(Workspace& workspace) {
  Pass pass(workspace);
  const int n = workspace.NGEAR;
  for (int g = 0; g < n; ++g)
    pass.for_gear(g, [&] { pass.dedendum(g, n); });
}

std::string_view coefficient_name(Coefficient coefficient) {
  switch (coefficient) {
    case Coefficient::Addendum:
      return "ADDEND";
    case Coefficient::Dedendum:
      return "DEDEND";
    case Coefficient::Clearance:
      return "CLEAR";
    case Coefficient::RootFillet:
      return "RFILLET";
  }
  return "";
}

ProfileRule profile_rule(const Workspace& workspace, int gear) {
  const int g = gear - 1;
  if (!flag_is_zero(workspace.SN12D[g])) return ProfileRule::Diameters;
  return workspace.SN12A[g] >= 1.0f ? ProfileRule::TipDiameter : ProfileRule::Coefficients;
}

std::string_view profile_rule_text(ProfileRule rule) {
  switch (rule) {
    case ProfileRule::Diameters:
      return "from its diameters";
    case ProfileRule::TipDiameter:
      return "from SN12A as its tip diameter";
    case ProfileRule::Coefficients:
      return "from its coefficients";
  }
  return "";
}

bool ProfileInputs::contains(const ProfileInput& input) const {
  return std::find(begin(), end(), input) != end();
}

void ProfileInputs::add(const ProfileInput& input) {
  if (!contains(input) && size_ < items_.size()) items_[size_++] = input;
}

void ProfileInputs::add(const ProfileInputs& inputs) {
  for (const ProfileInput& input : inputs)
    add(input);
}

ProfileInputs quantity_inputs(ProfileQuantity quantity, int gear, int mate) {
  ProfileInputs inputs;
  // The gear's own values, then those of the whole train.
  const auto add = [&](std::initializer_list<std::string_view> own,
                       std::initializer_list<std::string_view> train) {
    for (std::string_view name : own)
      inputs.add({name, gear});
    for (std::string_view name : train)
      inputs.add({name, 0});
  };
  switch (quantity) {
    case ProfileQuantity::None:
      break;
    case ProfileQuantity::AddendumFromTipDiameter:
    case ProfileQuantity::AddendumHeight:
      add({"TIPDIA", "REFDIA", "SHIFT"}, {"MODULE"});
      break;
    case ProfileQuantity::AddendumFromSn12a:
      add({"SN12A", "REFDIA", "SHIFT"}, {"MODULE"});
      break;
    case ProfileQuantity::AddendumFromMate:
      inputs.add({"SN12B", mate});
      add({"SN12A"}, {});
      break;
    case ProfileQuantity::Clearance:  // DEDEND, a copy of SN12B, less ADDEND from SN12A
      add({"SN12B", "SN12A", "REFDIA", "SHIFT"}, {"MODULE"});
      break;
    case ProfileQuantity::DedendumHeight:
    case ProfileQuantity::Dedendum:
      add({"ROOTDIA", "REFDIA", "SHIFT"}, {"MODULE"});
      break;
    case ProfileQuantity::Fillet:  // h_f - h_a over (1 - sin alpha) m
      add({"TIPDIA", "ROOTDIA", "REFDIA", "SHIFT"}, {"MODULE", "PRESSANG"});
      break;
    case ProfileQuantity::FilletLimit:  // from ADDEND, which is from the tip diameter here
      add({"TIPDIA", "REFDIA", "SHIFT"}, {"MODULE", "PRESSANG"});
      break;
  }
  return inputs;
}

ProfileInputs coefficient_inputs(const Workspace& workspace, Coefficient coefficient, int gear) {
  const int entries = gear_entries(workspace.NGEAR);
  ProfileInputs inputs;
  const auto add = [&](const ProfileInputs& more) {
    for (const ProfileInput& input : more)
      if (input.gear <= entries) inputs.add(input);
  };
  const auto quantity = [&](ProfileQuantity q, int mate = 0) {
    add(quantity_inputs(q, gear, mate));
  };
  const ProfileRule rule = profile_rule(workspace, gear);
  switch (coefficient) {
    case Coefficient::Addendum:
      if (rule == ProfileRule::Diameters) {
        quantity(ProfileQuantity::AddendumFromTipDiameter);
      } else if (rule == ProfileRule::TipDiameter) {
        quantity(ProfileQuantity::AddendumFromSn12a);
      } else {
        // Each mate's limit: from its SN12B less this gear's SN12A, or
        // where the mate's flag is not 0 from this gear's tip diameter.
        const Mates mates = addendum_mates(gear - 1, workspace.NGEAR);
        for (int i = 0; i < mates.count; ++i)
          if (flag_is_zero(workspace.SN12D[mates.gear[i]])) inputs.add({"SN12A", gear});
        for (int i = 0; i < mates.count; ++i) {
          const int j = mates.gear[i];
          if (flag_is_zero(workspace.SN12D[j]))
            quantity(ProfileQuantity::AddendumFromMate, j + 1);
          else
            quantity(ProfileQuantity::AddendumFromTipDiameter);
        }
      }
      break;
    case Coefficient::Dedendum:
      if (rule == ProfileRule::Diameters)
        quantity(ProfileQuantity::Dedendum);
      else
        inputs.add({"SN12B", gear});
      break;
    case Coefficient::Clearance:
      if (rule == ProfileRule::TipDiameter) quantity(ProfileQuantity::Clearance);
      if (rule == ProfileRule::Coefficients) inputs.add({"SN12A", gear});
      break;  // from the diameters: the clearance table, which nothing fills
    case Coefficient::RootFillet:
      if (rule != ProfileRule::Diameters) {
        inputs.add({"FILLET", gear});
      } else if (workspace.TEETH[gear - 1] > 0.0f) {
        quantity(ProfileQuantity::Fillet);
        quantity(ProfileQuantity::FilletLimit);
      }  // an internal gear: kNoFilletLimit
      break;
  }
  return inputs;
}

}  // namespace tov
