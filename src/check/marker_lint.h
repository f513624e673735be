// The check's rules about marker lines: lines that are almost a marker,
// second markers of a number, and bad markers that no search reaches.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../core/failure.h"
#include "../input/input_observer.h"
#include "check_context.h"
#include "diagnostics.h"
#include "provenance.h"

namespace tov {

class MarkerLint {
 public:
  MarkerLint(CheckContext& context, Provenance& values, Diagnostics& diagnostics);

  /// The locator passes a line that starts with "[" (`scan`: its first 10 characters).
  void bracket_line(const LinePosition& line, const char (&scan)[10]);
  void marker_passed(const LinePosition& line, std::int16_t number);
  void indented_bracket(const LinePosition& line, std::string_view text);
  /// A bad marker met by the scan after a complete run.
  void late_failure(const Failure& failure);

  struct NearMiss {
    int number;
    InputSpan where;
  };
  /// Lines that are almost a marker, with the section number they carry.
  const std::vector<NearMiss>& near_misses() const { return near_misses_; }
  /// The line of the first marker of `number`, if one was passed.
  std::optional<std::uint64_t> first_marker_line(int number) const;

 private:
  void add_near_miss(Rule rule, const InputSpan& where, std::string_view after_equals,
                     const std::string& what);
  int remember_near_miss(std::string_view after_equals, const InputSpan& where);

  CheckContext& context_;
  Provenance& values_;
  Diagnostics& diagnostics_;
  std::map<std::int16_t, std::uint64_t> markers_;  // number: line of the first marker
  std::vector<NearMiss> near_misses_;
};

}  // namespace tov
