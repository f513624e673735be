// What tovdump's drawings write into SVG attributes and how wide they
// expect their texts to be, the same in every drawing.
#pragma once

#include <string>
#include <string_view>

namespace tov::dump {

/// A coordinate or length as an attribute holds it: rounded to four
/// decimals, without trailing zeros and without the sign of a zero
/// ("12.5", "700", "0" for -0.00001).
std::string svg_number(double value);

/// A generous estimate of the width in pixels of the UTF-8 `text` in a
/// sans-serif font of `size` pixels, so that a picture can be made wide
/// enough for it; a letter outside ASCII counts once, however many bytes
/// it takes.
double text_width(std::string_view text, double size);

}  // namespace tov::dump
