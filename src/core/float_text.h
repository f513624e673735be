// Numbers as text for people and for files that are read back: the
// shortest decimal form that reads back as the same value.
#pragma once

#include <string>

namespace tov {

/// The shortest decimal text that converts back to exactly `value` as a
/// 32-bit float ("0.38", "1e-45", "3.4028235e+38").
std::string shortest_float(float value);

/// The same for a 64-bit double.
std::string shortest_double(double value);

/// Six significant digits, as messages and drawings show a figure
/// (printf's %.6g: "0.601858", "1e-05").
std::string six_digits(double value);

/// An angle of `radians` in degrees.
double to_degrees(double radians);

/// An angle in degrees as a listing writes it beside the radians: seven
/// significant digits, as printf's %.7g ("20", "14.5", "1.234568e+07").
std::string degrees_text(double degrees);

}  // namespace tov
