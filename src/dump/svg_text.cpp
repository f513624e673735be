#include "dump/svg_text.h"

#include <cstdio>

namespace tov::dump {

std::string svg_number(double value) {
  // Room for every double: the largest has 309 digits before the point.
  char buffer[320];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  std::string text = buffer;
  // Trailing zeros say nothing and make the file longer.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0')
      text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

double text_width(std::string_view text, double size) {
  double ems = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xC0) continue;  // a UTF-8 continuation byte
    if (byte >= 'A' && byte <= 'Z')
      ems += 0.8;
    else if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
      ems += c == 'm' || c == 'w' ? 0.95 : 0.65;
    else if (byte < 0x80)
      ems += 0.45;
    else
      ems += 1.0;
  }
  return ems * size;
}

}  // namespace tov::dump
