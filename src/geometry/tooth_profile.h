// The tooth-profile coefficients of every gear's basic rack, in units of the
// module: addendum, dedendum, clearance and root fillet radius coefficient.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../core/failure.h"

namespace tov {

struct Workspace;

/// RFILLET of an internal gear given by its diameters: no fillet limit is
/// computed for it.
inline constexpr float kNoFilletLimit = 999.0f;

/// First pass: ADDEND of every gear, from its own diameters or its mates'
/// given coefficients.
void addendum_pass(Workspace& workspace);

/// Second pass: DEDEND, CLEAR and RFILLET of every gear (and ADDEND again
/// for a gear whose tip diameter is given in section N+12).
void dedendum_pass(Workspace& workspace);

/// Both passes in order. Raises M-coded Failures for a division by zero, an
/// invalid operation, a result too large for a 32-bit float, or an angle
/// too large for sine and cosine; no infinity or NaN is ever stored.
inline void compute_tooth_profiles(Workspace& workspace) {
  addendum_pass(workspace);
  dedendum_pass(workspace);
}

// --- what each coefficient is computed from ---
//
// The passes above are the truth; the functions below describe them for the
// check's messages and the language server, and tests hold the two together.

/// The four coefficients, in the order of the final section.
enum class Coefficient : std::uint8_t { Addendum, Dedendum, Clearance, RootFillet };
inline constexpr std::array kCoefficients{Coefficient::Addendum, Coefficient::Dedendum,
                                          Coefficient::Clearance, Coefficient::RootFillet};

/// "ADDEND", "DEDEND", "CLEAR", "RFILLET": the workspace's names.
std::string_view coefficient_name(Coefficient coefficient);

/// How a gear's profile is given, as SN12D and SN12A decide.
enum class ProfileRule : std::uint8_t {
  Diameters,    ///< SN12D is not 0: from TIPDIA, ROOTDIA, REFDIA, SHIFT
  TipDiameter,  ///< SN12D is 0 and SN12A is 1.0 or more: SN12A is the tip diameter
  Coefficients  ///< SN12D is 0 and SN12A is below 1.0: SN12A is the clearance
};

/// The rule of gear `gear` (from 1) in the workspace as it stands.
ProfileRule profile_rule(const Workspace& workspace, int gear);

/// "from its diameters", "from SN12A as its tip diameter", "from its
/// coefficients": how a gear "takes its profile".
std::string_view profile_rule_text(ProfileRule rule);

/// A model value that the computation reads.
struct ProfileInput {
  std::string_view name;  ///< the workspace's name: "TIPDIA"
  int gear = 0;           ///< from 1; 0 for a value of the whole train (MODULE, PRESSANG)
  friend bool operator==(const ProfileInput&, const ProfileInput&) = default;
};

/// A short list of inputs, without allocating; each input once.
class ProfileInputs {
 public:
  const ProfileInput* begin() const { return items_.data(); }
  const ProfileInput* end() const { return items_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ProfileInput& operator[](std::size_t i) const { return items_[i]; }
  bool contains(const ProfileInput& input) const;
  void add(const ProfileInput& input);  ///< unless it is there already
  void add(const ProfileInputs& inputs);

 private:
  std::array<ProfileInput, 8> items_{};
  std::uint8_t size_ = 0;
};

/// The inputs of one quantity of the computation (as a failure names it) for
/// gear `gear` and, for a limit from a mate's values, the mate `mate` (both
/// from 1): the quantity's own value first (TIPDIA for an addendum from the
/// tip diameter), then REFDIA, SHIFT, MODULE and PRESSANG as it uses them.
ProfileInputs quantity_inputs(ProfileQuantity quantity, int gear, int mate = 0);

/// The inputs coefficient `coefficient` of gear `gear` (from 1) is computed
/// from, with the workspace as it stands: by the gear's rule, and for an
/// addendum from the mates, by each mate's SN12D (a mate given by
/// coefficients limits it by its SN12B, any other by the gear's own tip
/// diameter). A minimum names the inputs of every limit it compares. The
/// values that choose a formula and not its result are not named: the
/// SN12D flags, the side of 1.0 SN12A stands on, the sign of TEETH. Nor are
/// entries past the gear count, which no model gives (the first gear's mate
/// when there is one gear). Empty for a constant: CLEAR from the diameters,
/// RFILLET of an internal gear.
ProfileInputs coefficient_inputs(const Workspace& workspace, Coefficient coefficient, int gear);

}  // namespace tov
