// The order of a run as data: every section step tovconv takes, from the
// gear count and the S5C values of section 5. The conversion runs these
// steps; the canonical text, tovdump and the check read them, so the order
// and the pair rule stand here alone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "../core/workspace.h"
#include "records.h"

namespace tov {

/// Sections 1 to 11, the first steps of every run whatever N and S5C.
inline constexpr int kFixedSections = 11;

/// Whether a pair's S5C calls for its pair section: above 2.0.
bool pair_section_called(float s5c);

/// One section step: the marker searched, what is read, and the record
/// written, which has the section's number (a number of 0 or less is
/// searched and read, and the write of its record fails).
struct PlanStep {
  std::int16_t number = 0;
  const SectionSpec* spec = nullptr;
  int pair = 0;  ///< a pair section's pair (1 to 5: gears pair and pair+1), else 0
  bool writes_record() const { return number >= 1; }
};

/// The steps of a run in order: sections 1 to 11, the pair sections whose
/// S5C calls for them, then N+11, N+12 and the final section N+13 (the
/// tooth-profile computation runs just before the final section). For N of
/// 0 or less the last three numbers are those of earlier steps, which are
/// taken again.
struct RunPlan {
  std::vector<PlanStep> steps;
  /// The pairs (from 1) whose S5C leaves their section out.
  std::vector<int> pairs_left_out;
  /// The step whose record a record number holds at the end of the run
  /// (later steps write over earlier ones), or null.
  const PlanStep* last_write(int record) const;
};

/// The run for gear count n with the S5C values of section 5. Raises
/// IntOverflow when N+11 to N+13 do not fit 16 bits.
RunPlan run_plan(std::int16_t n, const PairList& s5c);

/// What record `number` of a file written for gear count n holds: the
/// section whose record was written there last in a run. For a pair record
/// (12 to n+10) `pair` is set; such a record exists only if the pair's S5C
/// calls for its section.
struct RecordRole {
  const SectionSpec* spec = nullptr;
  int pair = 0;
};
std::optional<RecordRole> record_role(int number, std::int16_t n);

}  // namespace tov
