// The check's rules about marker lines: lines that are almost a marker,
// second markers of a number, and bad markers that no search reaches.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  void marker_passed(const LinePosition& line, std::int16_t number, std::string_view whole_line);
  void indented_bracket(const LinePosition& line, std::uint64_t column, bool after_byte_order_mark,
                        std::string_view text);
  /// Whether near misses are only counted now: the diagnostics are full and
  /// as many near misses are remembered as are kept.
  bool counts_indented_brackets_only() const {
    return diagnostics_.full() && near_misses_.size() >= kNearMissesKept;
  }
  /// Indented brackets once `counts_indented_brackets_only`.
  void indented_brackets_counted(std::uint64_t plain, std::uint64_t after_byte_order_mark);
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
  /// Every marker passed: number and the line of its first marker, by number.
  const std::vector<std::pair<std::int16_t, std::uint64_t>>& markers() const { return markers_; }

  /// After the run, complete or not: the fixes of the near-miss markers
  /// whose number no real marker carries (where one does, the near miss may
  /// well be a comment, and nothing is certain).
  void attach_fixes();

 private:
  void add_near_miss(Rule rule, const InputSpan& where, std::string_view after_equals,
                     std::string_view what, std::optional<Fix> fix = std::nullopt);
  int remember_near_miss(std::string_view after_equals, const InputSpan& where);
  void value_on_marker_line(const LinePosition& line, std::string_view whole_line);

  struct PendingFix {
    int number;
    std::size_t diagnostic;
    Fix fix;
  };
  std::vector<PendingFix> pending_fixes_;

  static constexpr std::size_t kNearMissesKept = 64;

  CheckContext& context_;
  Provenance& values_;
  Diagnostics& diagnostics_;
  // Number and line of the first marker of each number, by number: a
  // few dozen, each a node of its own in a map.
  std::vector<std::pair<std::int16_t, std::uint64_t>> markers_;
  const std::pair<std::int16_t, std::uint64_t>* find_marker(int number) const;
  // The numbers in `markers_`, asked of every marker line (a search of
  // them costs more than the locator's whole look at the line).
  std::bitset<10000> marker_seen_;
  std::vector<NearMiss> near_misses_;
};

/// Lines of `source` that look like a marker without starting with "[" as
/// one does: within their first 24 bytes, after blanks or tabs only, an
/// opening "[", "(", "{" or "<", "rec" in any case, and a number that
/// begins at most 3 bytes later ("(rec=4)", "{REC 4}", " <rec:4>"). The
/// first `limit` of them, read `block_size` bytes at a time.
std::vector<MarkerLint::NearMiss> marker_like_lines(ByteSource& source, std::size_t limit,
                                                    std::size_t block_size = 65536);

}  // namespace tov
