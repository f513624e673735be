// Where the checked conversion stands: the section and read under way, and
// how they are named in diagnostics. Shared by the parts of the check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "../core/workspace.h"
#include "../input/text_input.h"
#include "../sections/records.h"

namespace tov {

struct CheckContext {
  explicit CheckContext(const Workspace& workspace) : w(workspace) {}

  const Workspace& w;
  std::int16_t number = 0;  ///< the section under way (0: none)
  const SectionSpec* spec = nullptr;
  const SectionRead* read = nullptr;
  int code_gear = 0;  ///< the gear of the code line being read
  bool located = false;
  bool section_failed = false;
  std::size_t section_values = 0;  ///< values read before the current section
  std::size_t read_values = 0;     ///< values read before the current read
  bool computing = false;
  std::size_t targets = 0;              ///< values the current read takes
  std::size_t settled = 0;              ///< targets it settled so far
  std::optional<LinePosition> bracket;  ///< the last line that starts with "["
  /// The file is no text (UTF-16, CR-only lines, binary): where the
  /// conversion fails, one error replaces every other diagnostic.
  bool no_text = false;
  std::map<int, int> failed_sections;   ///< number: how often it failed
  std::set<std::uint64_t> error_lines;  ///< lines an error was reported at

  std::set<int> out_of_step;  ///< sections whose values may stand under wrong names

  bool ok(int section) const { return failed_sections.count(section) == 0; }
  /// Read without failure and with every value in its place: the model's
  /// rules look at it.
  bool sound(int section) const { return ok(section) && out_of_step.count(section) == 0; }
  /// Whether the computed coefficients say something about the model: the
  /// computation did not fail, nor did a section that gives its inputs.
  bool computation_sound() const {
    return ok(0) && ok(3) && ok(5) && ok(6) && ok(n12_section_number(w.NGEAR));
  }

  /// "section 6"
  std::string section_name() const;
  /// "section 6" for a section of one read, else "read 3 of section 8".
  std::string read_subject() const;
  /// "read of section 6", "read 3 of section 8"
  std::string read_name() const;
  /// The number of values of the current read, as a formula in N ("3N+1 = 10").
  std::string count_text() const;
  bool later_read_in_section() const;
  /// Whether a code read of the section follows the current read.
  bool section_holds_codes() const;
};

inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

/// `text` without the blanks and tabs around it.
std::string trim(std::string_view text);

}  // namespace tov
