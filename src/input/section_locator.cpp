/*
 * Finds numbered marker lines in one forward scan and remembers where the text after each begins.
 * A search seeks straight to a remembered position; failing that, the scan goes on from where it
 * last stopped, parsing lines that start with "[" and recording their numbers until the wanted one
 * turns up. That stopping point is kept apart from the input's position, so callers may read on
 * between searches.
 */
#include "input/section_locator.h"

#include <cstring>
#include <string>

#include "core/escape.h"
#include "core/failure.h"
#include "input/input_observer.h"

namespace tov {

std::optional<std::int16_t> marker_number(const char (&scan)[10]) {
  if (std::memcmp(scan, "[rec=", 5) != 0) return std::nullopt;
  // The number field runs from column 6 to just before the first "]" in
  // columns 7 to 10; without one there it is empty and reads as 0.
  int width = 0;
  // At most four characters make up the field, so the number stays within -999 to 9999, the range
  // the pages cover. In "[rec=12]" the "]" stands in column 8, which gives width 2.
  for (int column = 7; column <= 10; ++column) {
    if (scan[column - 1] == ']') {
      width = column - 6;
      break;
    }
  }
  // An integer field: blanks ignored, an optional sign, then digits.
  int sign = 1;
  int value = 0;
  bool sign_seen = false;
  bool digit_seen = false;
  for (int i = 5; i < 5 + width; ++i) {
    const char c = scan[i];
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
      sign_seen = true;
      sign = c == '-' ? -1 : 1;
    } else if (c >= '0' && c <= '9') {
      digit_seen = true;
      value = value * 10 + (c - '0');
    } else {
      // Leaves the flags as a lone sign does, so that the test below rejects "12x" although digits
      // came first.
      digit_seen = false;
      sign_seen = true;
      break;
    }
  }
  if (sign_seen && !digit_seen) {
    const std::string_view line(scan, 10);
    throw Failure(Error::BadMarker,
                  "marker line " +
                      quoted(line.substr(0, line.find_last_not_of(' ') + 1), Escape::ReportText) +
                      " has a number field that is not a number");
  }
  return static_cast<std::int16_t>(sign * value);
}

SectionLocator::SectionLocator(TextInput& input, InputObserver* observer)
    : input_(input), observer_(observer) {
  scanned_to_ = input_.position();
}

void SectionLocator::find(std::int16_t& wanted, std::int16_t& status) {
  status = 0;
  // Numbers outside this range have no slot; the scan they fall through to cannot match them.
  if (wanted >= kLowest && wanted <= kHighest) {
    const auto& page = seen_[(wanted - kLowest) / kPageSize];
    const LinePosition known = page ? page[(wanted - kLowest) % kPageSize] : LinePosition{};
    if (known.offset != 0) {
      input_.seek({known.offset - 1, known.line});
      return;
    }
  }
  if (scan_until(wanted)) return;
  status = -1;
  wanted = -1;
}

bool SectionLocator::scan_until(std::int16_t wanted) {
  if (scan_done_) {
    input_.seek(scanned_to_);
    return false;
  }
  input_.seek(scanned_to_);
  // Only a line that starts with "[" can be a marker, good or bad.
  while (input_.skip_to_line_starting_with('[', observer_)) {
    const LinePosition line = input_.position();
    char scan[10];
    int n = 0;
    for (int c; n < 10 && (c = input_.peek()) != kLineEnd; ++n) {
      scan[n] = static_cast<char>(c);
      input_.advance();
    }
    // Taken before skip_line, while peek still tells whether the line ends within or right after
    // these characters.
    const std::string_view whole_line(scan, input_.peek() == kLineEnd ? n : 0);
    std::memset(scan + n, ' ', 10 - n);
    input_.skip_line();
    if (observer_ != nullptr) observer_->bracket_line(line, scan);
    std::optional<std::int16_t> number;
    try {
      number = marker_number(scan);
    } catch (Failure& failure) {
      failure.location().line = line.line;
      scanned_to_ = line;  // a later search fails here again
      throw;
    }
    // Set before the number is tested, so that a "[" line that is no marker is not scanned again.
    scanned_to_ = input_.position();
    if (!number) continue;
    if (observer_ != nullptr) observer_->marker_passed(line, *number, whole_line);
    // Number 12 is entry 1011 counted from -999: page 3, slot 243.
    auto& page = seen_[(*number - kLowest) / kPageSize];
    if (!page) page = std::make_unique<LinePosition[]>(kPageSize);
    LinePosition& slot = page[(*number - kLowest) % kPageSize];
    if (slot.offset == 0) slot = {scanned_to_.offset + 1, scanned_to_.line};
    if (*number == wanted) return true;
  }
  scan_done_ = true;
  scanned_to_ = input_.position();
  return false;
}

}  // namespace tov
