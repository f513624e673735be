#include "geometry/tooth_profile.h"

#include <algorithm>
#include <cmath>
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
    if (!flag_is_zero(w_.SN12D[g])) {
      result = a_dia(g);
    } else if (w_.SN12A[g] >= 1.0f) {
      result = a_tip(g);
    } else if (g == 0) {
      result = candidate(g, 1);  // the first gear's mate is entry 2, whatever n is
    } else if (g == n - 1) {
      result = candidate(g, g - 1);
    } else {
      const float below = candidate(g, g - 1);
      const float above = candidate(g, g + 1);
      result = std::min(below, above);
    }
  }

  void dedendum(int g, int n) {
    if (flag_is_zero(w_.SN12D[g])) {
      if (w_.SN12A[g] >= 1.0f) {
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
      w_.RFILLET[g] = 999.0f;  // internal gear: no limit computed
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

}  // namespace tov
