// Building the check's diagnostics: a rule's row made into a diagnostic at
// a place of the input, with its source line and caret, notes at related
// places, and the count and cap of what is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../core/failure.h"
#include "../input/input_observer.h"
#include "check.h"
#include "check_context.h"
#include "provenance.h"
#include "rules.h"

namespace tov {

class Diagnostics {
 public:
  Diagnostics(ByteSource& source, CheckResult& result, const CheckContext& context,
              const Provenance& values);

  /// A diagnostic of rule `rule` at `where`, about the current section.
  Diagnostic make(Rule rule, const InputSpan& where);
  /// The same placed at a value as it was read, and about that value.
  Diagnostic at_value(Rule rule, int section, std::string_view name, const std::vector<int>& index);
  /// An error of the conversion, about the current section and not yet placed.
  Diagnostic error(const Failure& failure) const;

  /// Where a diagnostic points, with its source line unless it is beyond
  /// the number kept (it is then only counted).
  void place(Diagnostic& d, const InputSpan& where);
  void place_at(Diagnostic& d, const ValueProvenance& value);
  DiagnosticNote note(const InputSpan& where, std::string message);
  DiagnosticNote note_at_line(std::uint64_t line, std::string message);
  /// A note "WHAT is TEXT here" at the value, if it was read from a place.
  void note_value(Diagnostic& d, int section, std::string_view name, const std::vector<int>& index,
                  const std::string& what);
  /// The first count error of a run also shows where N was set: a wrong gear
  /// count makes every later section too short or too long.
  void note_gear_count(Diagnostic& d);

  /// Counts `d` and keeps it unless the cap is reached; returns its index
  /// in the result, or kNotKept.
  std::size_t add(Diagnostic d);
  static constexpr std::size_t kNotKept = SIZE_MAX;
  /// The kept diagnostic at `index` (from `add`), or nullptr.
  Diagnostic* kept(std::size_t index);
  /// Whether no more diagnostics are kept: a rule that may be found very
  /// often then only counts what it finds (`count`), without building it.
  bool full() const { return result_.diagnostics.size() >= kMaxDiagnostics; }
  /// Counts a diagnostic of `rule` that is not kept, as `add` does once
  /// the diagnostics are full.
  void count(Rule rule) { count(rule, 1); }
  /// The same for `times` diagnostics of `rule`.
  void count(Rule rule, std::uint64_t times) {
    if (times == 0) return;
    const Severity severity = rule_info(rule).severity;
    if (!capped_) {
      count(severity);
      --times;
    }
    if (severity == Severity::Error) result_.errors += static_cast<int>(times);
    if (severity == Severity::Warning) result_.warnings += static_cast<int>(times);
  }
  /// A note that stands alone, such as where the check stops.
  void add_note(std::string message);

  /// Up to `size` bytes of the input from `offset`, cut at the line end.
  std::string source_text(std::uint64_t offset, std::size_t size);
  ByteSource& source() { return source_; }
  /// The offset of the line after the one at `offset`, if there is one.
  std::optional<std::uint64_t> next_line_offset(std::uint64_t offset);

 private:
  ByteSource& source_;
  CheckResult& result_;
  const CheckContext& context_;
  const Provenance& values_;
  void tally(Severity severity);
  void count(Severity severity);

  bool gear_count_noted_ = false;
  bool capped_ = false;
};

/// For an angle written in degrees where radians belong: the hint "NAME is
/// in radians: 20 degrees is 0.34906584", and where `where` is given the fix
/// that writes the radians over it.
void suggest_radians(Diagnostic& d, std::string_view name, std::string_view degrees_text,
                     double degrees, const SourceSpan* where);

}  // namespace tov
