// What each section of TOV.SQN holds and what its record in TOV.INT holds,
// described once as lists of workspace fields. The converter reads and
// writes by these lists; readers of TOV.INT decode by the same lists.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "../output/record_layout.h"

namespace tov {

/// One read of a section, in the order the section holds them.
struct SectionRead {
  enum class Kind : std::uint8_t {
    Values,  ///< one free-format read of the fields' elements
    Text,    ///< one line as fixed-width text fields, one per field
    Line,    ///< one line passed over unread (it must exist)
    Codes,   ///< one line per gear, its first character the gear's code
  };
  Kind kind;
  std::span<const Field> fields = {};
};

/// A section kind: its reads and the fields of its record.
struct SectionSpec {
  std::string_view title;  ///< what the record holds, e.g. "gear dimensions"
  std::span<const SectionRead> reads;
  std::span<const Field> record;
};

/// Sections 1 to 11 by number (1-based index; entry 0 is unused).
const SectionSpec& fixed_section(int number);

/// The pair section of pair `pair` (1 to 5): gears pair and pair+1.
const SectionSpec& pair_section(int pair);

/// The numbers of the sections after sections 1 to 11 (a section's record
/// has its number): the section of pair `pair` (1 to 5), and N+11, N+12 and
/// the final section N+13 of a run for gear count n.
constexpr int pair_section_number(int pair) {
  return pair + 11;
}
constexpr int n11_section_number(int n) {
  return n + 11;
}
constexpr int n12_section_number(int n) {
  return n + 12;
}
constexpr int final_section_number(int n) {
  return n + 13;
}

/// Sections N+11, N+12 and the final section N+13.
const SectionSpec& section_n11();
const SectionSpec& section_n12();
const SectionSpec& final_section();

/// The description of the workspace value `name` as the sections read it,
/// or null for a name no section reads.
const Field* field_named(std::string_view name);

/// The number of the section that reads the value `name` for gear count n,
/// the later one where two read it (S3E: 5); 0 for a name that no section
/// reads, or that only the pair sections read (their number is the pair's).
int section_reading(std::string_view name, std::int16_t n);

}  // namespace tov
