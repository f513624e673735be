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

/// Lines that look like a marker without starting with "[" as one does:
/// within their first 24 bytes, after blanks or tabs only, an opening "[",
/// "(", "{" or "<", "rec" in any case, and a number that begins at most 3
/// bytes later ("(rec=4)", "{REC 4}", " <rec:4>"). The first `limit` of them,
/// found in the bytes of the input as they are handed over, in order from
/// its start: the check hands over what its conversion reads, so that a
/// missing section's error needs no second pass over the file.
class MarkerLikeScan {
 public:
  explicit MarkerLikeScan(std::size_t limit, std::size_t block_size = 65536);

  /// The next bytes of the input, the first of them on line `line`; empty
  /// bytes at its end, with the line the end is on.
  void take(std::string_view bytes, std::uint64_t line);
  /// How many bytes were taken: the offset the next ones must start at.
  std::uint64_t taken() const { return start_ + size_; }
  /// Whether the end was taken or `limit` lines found: `found` is final.
  bool finished() const { return at_end_ || found_.size() == limit_; }
  const std::vector<MarkerLint::NearMiss>& found() const { return found_; }

 private:
  static constexpr std::size_t kCarried = 56;  // bytes before and after an opening a look needs

  void append(std::string_view piece, std::uint64_t line);
  void search(std::string_view text, std::uint64_t start, std::size_t end);
  std::uint64_t line_of(std::string_view text, std::uint64_t start, std::uint64_t offset);

  std::size_t limit_;
  std::size_t block_size_;
  // The last bytes taken, from offset `start_` on, and the first of the
  // next piece: what the looks at the openings near a piece's edge need.
  char carry_[2 * kCarried];
  std::size_t size_ = 0;
  std::uint64_t start_ = 0;
  std::uint64_t next_ = 0;  // offset of the first byte not yet searched
  // A byte whose line is known (the start of the last piece, then each
  // line found): lines are counted from it, either way.
  std::uint64_t known_offset_ = 0;
  std::uint64_t known_line_ = 1;
  bool at_end_ = false;
  bool openings_first_ = false;  // which test of 64 bytes goes first
  std::vector<MarkerLint::NearMiss> found_;
};

/// The same scan over all of `source`, read `block_size` bytes at a time.
std::vector<MarkerLint::NearMiss> marker_like_lines(ByteSource& source, std::size_t limit,
                                                    std::size_t block_size = 65536);

}  // namespace tov
