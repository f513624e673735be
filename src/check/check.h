// The model check: runs the conversion's own reader, locator and
// computation over a TOV.SQN without writing anything, goes on after a
// failed section, and reports every error, the mistakes that convert but are
// almost surely wrong (warnings), and where each value came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../core/json_writer.h"
#include "../gear_geometry/gear_geometry.h"
#include "../geometry/tooth_profile.h"
#include "../input/input_observer.h"
#include "../input/text_input.h"
#include "../sections/records.h"
#include "rules.h"

namespace tov {

/// A place in the checked text: line and columns from 1, `end_column` the
/// last column of the text. No place when `line` is 0.
struct SourceSpan {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t end_column = 0;
};

/// A note attached to a diagnostic, pointing at a related place.
struct DiagnosticNote {
  SourceSpan where;
  std::string source_line;         ///< the line as shown, control bytes escaped
  std::uint64_t caret_column = 0;  ///< where the caret goes in `source_line`, from 1
  std::uint64_t caret_width = 0;   ///< 1 + the number of ~ after it
  std::string message;
};

/// One change of the checked text: columns `column` to `end_column` of
/// `line` (from 1, bytes, as in `SourceSpan`) become `text`, which may hold
/// line feeds. An insertion has `end_column` = `column` - 1.
struct TextEdit {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t end_column = 0;
  std::string text;
};

/// A change that mends a diagnostic with certainty: its edits apply
/// together or not at all. `edits_of` (check/fixes.h) gives them.
struct Fix {
  std::string title;  ///< "write the marker in lower case"
  std::vector<TextEdit> edits;
  /// The fix of CR-only line ends: it writes each CR of the text as LF.
  /// Its edits are made from the text when they are shown or applied, so
  /// that the check of a file of short lines holds no edit for each line.
  bool line_ends = false;
};

struct Diagnostic {
  Severity severity = Severity::Error;
  std::string code;  ///< "F2103" for an error, "W201" for a warning, "" for a note
  std::string rule;  ///< the rule's name in the rule table ("pressure-angle-degrees"), or empty
  SourceSpan where;
  std::string source_line;  ///< taken when the diagnostic is made, cut and escaped
  std::uint64_t caret_column = 0;
  std::uint64_t caret_width = 0;
  int section = 0;         ///< the section the diagnostic is about (0: none)
  std::string name;        ///< the value it is about ("TIPDIA"), or empty
  std::vector<int> index;  ///< that value's gear, pair or table indices from 1
  std::string message;
  std::string hint;  ///< a suggestion, or empty
  std::vector<DiagnosticNote> notes;
  std::vector<Fix> fixes;  ///< only where the mend is mechanical and certain
};

enum class ValueType : std::uint8_t { Real, Int, Text };

/// A value's name with its indices: "TIPDIA(2)", "S9PAIR(1,2)", "MODULE".
std::string value_name(std::string_view name, std::span<const int> index);

/// Where one value of the model came from and where it went.
struct ValueProvenance {
  /// How label() names a value: by its name, its name and indices, or its
  /// name and the gear or pair it belongs to.
  enum class LabelForm : std::uint8_t { Name, Indexed, OfGear, OfPair };

  int section = 0;
  std::string name;                     ///< "TIPDIA", "S9PAIR"
  ElementIndex index;                   ///< from 1; empty for a single value
  std::optional<int> record;            ///< the TOV.INT record, if it is recorded
  std::optional<std::uint64_t> offset;  ///< its byte offset in TOV.INT
  int size = 0;                         ///< bytes it takes there
  ValueType type = ValueType::Real;
  LabelForm label_form = LabelForm::Name;
  SourceSpan where;  ///< no place for a null or an unchanged value
  std::string text;  ///< the characters at `where` (the whole r*v of a repeat)
  ValueOrigin origin = ValueOrigin::Value;

  /// For people: "TIPDIA of gear 2", "S9PAIR(1,2)", "MODULE". Made when
  /// asked, since most values are never named in a message.
  std::string label() const;
};

/// A section the run looked for: its number, what it holds, and the line of
/// the marker that the search found (0 when it found none).
struct SectionPlace {
  int number = 0;
  const SectionSpec* spec = nullptr;  ///< its reads and title ("gear dimensions")
  int pair = 0;                       ///< for a pair section, its pair (gears pair and pair+1)
  std::uint64_t marker_line = 0;
};

/// A tooth-profile coefficient of one gear as the computation figures it,
/// before the final section may replace it.
struct ComputedCoefficient {
  std::string_view name;  ///< "ADDEND", "DEDEND", "CLEAR" or "RFILLET"
  int gear = 0;           ///< from 1
  /// None when the computation failed or had inputs from a failed section.
  std::optional<float> value;
  ProfileRule rule = ProfileRule::Diameters;
  ProfileInputs inputs;  ///< what the computation takes it from
};

struct CheckResult {
  int gears = 0;  ///< the gear count N as read
  int errors = 0;
  int warnings = 0;
  bool stopped = false;                 ///< an error ended the check before the last section
  std::vector<Diagnostic> diagnostics;  ///< in the order they were found
  std::vector<ValueProvenance> values;  ///< in the order they were read
  std::vector<SectionPlace> sections;   ///< in the order they were looked for
  /// Every coefficient of every gear, once the run reaches the final
  /// section (empty before).
  std::vector<ComputedCoefficient> computed;
  /// What each gear's geometry is figured from, after a complete run
  /// (empty otherwise).
  std::vector<GearData> gear_data;
};

/// At most this many diagnostics are kept; one note then says that more
/// were found. Errors and warnings are still counted.
inline constexpr std::size_t kMaxDiagnostics = 200;

/// Checks a TOV.SQN text held in memory.
CheckResult check(std::string_view input);

/// Checks a TOV.SQN read from `input` in blocks; memory does not grow with
/// the size of the input. Raises a Failure (InputRead) when the source does.
CheckResult check(ByteSource& input);

/// The text form, as printed on standard error:
///   FILE:LINE:COL: error|warning|note: message [CODE]
/// then the source line and a caret under the value, the hint, the notes
/// and the titles of the fixes; last the summary line when anything was
/// found.
std::string format_diagnostics(const CheckResult& result, std::string_view file_name);

/// `Full` is the form above without the summary; `Gcc` is one line per
/// diagnostic, its hint and each note a line "FILE:LINE:COL: note: ...",
/// with no source line or caret, as compilers print them for editors.
enum class TextForm : std::uint8_t { Full, Gcc };
std::string diagnostic_lines(const CheckResult& result, std::string_view file_name, TextForm form);

/// "FILE: 3 errors, 1 warning" and a line feed.
std::string check_summary(const CheckResult& result, std::string_view file_name);

/// One JSON object with the counts, the diagnostics and the provenance of
/// every value, and a line feed. `text` is the checked text, which the
/// edits of a fix of line ends are made from (see `Fix`).
std::string check_json(const CheckResult& result, std::string_view file_name,
                       std::string_view text);

/// The same object as calls to `json`, for programs that build the values
/// themselves.
void write_check_json(const CheckResult& result, std::string_view file_name, std::string_view text,
                      JsonOutput& json);

/// Drops the warnings whose code or rule name is in `ignored`, and counts
/// the rest again. Errors stay.
void ignore_warnings(CheckResult& result, std::span<const std::string> ignored);

/// The text of `tovconv --explain CODE`: the rule's code, name, kind and
/// meaning, then its longer explanation with an example and its fix.
/// Nothing for a code that no rule has.
std::optional<std::string> explain_text(std::string_view code);

}  // namespace tov
