// The tooth-profile coefficients of every gear's basic rack, in units of the
// module: addendum, dedendum, clearance and root fillet radius coefficient.
#pragma once

namespace tov {

struct Workspace;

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

}  // namespace tov
