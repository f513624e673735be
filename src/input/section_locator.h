// FINDREC: positions the input on the line after the first marker line
// "[rec=N]" whose number equals the wanted one.
//
// The effect is that of rewinding and scanning from the top on every search
// (first marker wins, a bad marker fails exactly when a scan from the top
// would reach it), but each line is scanned at most once per run: markers
// are remembered as the scan passes them, and a search for a number not yet
// seen scans on from where the last scan stopped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "text_input.h"

namespace tov {

/// The number a marker line carries, if the line is a marker.
/// `scan` holds the line's first 10 readable characters, blank-padded.
/// Raises BadMarker when the number field is neither blank nor a number.
std::optional<std::int16_t> marker_number(const char (&scan)[10]);

class InputObserver;

class SectionLocator {
 public:
  /// An observer, if given, is told of every line starting with "[" that the
  /// scan passes, of every marker, and of indented "[" characters.
  explicit SectionLocator(TextInput& input, InputObserver* observer = nullptr);

  /// FINDREC(input, wanted, status). On success `status` is 0 and the input
  /// stands on the line after the marker. Without a match `status` is -1,
  /// `wanted` becomes -1 and the input stands at its end, so the section's
  /// first read fails with end of file.
  void find(std::int16_t& wanted, std::int16_t& status);

  /// The same, for callers that pass a copy and ignore the status.
  void find(std::int16_t wanted) {
    std::int16_t status = 0;
    find(wanted, status);
  }

  /// Scans the lines no search has reached yet, so that an observer sees
  /// every marker of the input. Raises BadMarker like a search would.
  void scan_to_end() { scan_until(kHighest + 1); }

 private:
  static constexpr int kLowest = -999;  // four characters hold -999 to 9999
  static constexpr int kHighest = 9999;

  bool scan_until(std::int16_t wanted);

  TextInput& input_;
  InputObserver* observer_;
  // Line after the first marker of each number; offset+1 so that 0 is "not
  // seen". In pages made on a number's first marker: a run touches the
  // memory of the numbers it sees only, whatever the allocator does with a
  // table of every number (a check in process runs many times).
  static constexpr int kPageSize = 256;
  static constexpr int kPages = (kHighest - kLowest + kPageSize) / kPageSize;
  std::array<std::unique_ptr<LinePosition[]>, kPages> seen_;
  LinePosition scanned_to_;  // the forward scan has looked at every line before this
  bool scan_done_ = false;   // the scan reached the end of the input
};

}  // namespace tov
