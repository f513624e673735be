// The check's table of diagnostic rules: every code the check reports, one
// row each, from which the text and JSON forms, the README's table of
// warnings and every later output format take the code, the name, the
// severity and the texts of a rule.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tov {

enum class Severity : std::uint8_t { Error, Warning, Note };

/// "error", "warning" or "note", as every form of the result writes it.
std::string_view severity_name(Severity severity);

/// The check's own rules (warnings, and the errors of a file that is no
/// text), in the order of their rows. A rule is a
/// row here and a function that finds it; the errors of the check are those
/// of the conversion and take their rows from its error table.
enum class Rule : std::uint8_t {
  NulBytes,
  MarkerCase,
  MarkerIndented,
  MarkerUnclosed,
  ByteOrderMark,
  DuplicateMarker,
  PairSectionUnread,
  MarkerUnreached,
  MarkerMalformed,
  ValueOnMarkerLine,
  MarkerNotAsked,
  ValuesAfterSlashLines,
  PressureAngleDegrees,
  DecimalComma,
  ValuesLeftOver,
  RepeatCut,
  LineDiscarded,
  ValuesAfterSlash,
  CodeIndented,
  TitleIndented,
  TeethNotWhole,
  TipNotAboveRoot,
  ModuleNotPositive,
  GearCountBelowOne,
  AngleDegrees,
  CodeLineNumbers,
  CodeLineLong,
  TextTab,
  TextCut,
  TipDiameterDisagrees,
  NegativeCoefficient,
  LineEndsCrOnly,
  Utf16,
  NotText,
  // The gear geometry: values that convert but make no gears together.
  ReferenceDiameterTooSmall,
  HelixAnglesDiffer,
  DiametersOutOfOrder,
  DiametersOffRack,
  BaseDiameterWrong,
  ClearanceTooSmall,
  FilletTooLarge,
  DedendumOutOfRange,
  TipTooThin,
  Undercut,
  ContactRatioBelowOne,
  TipClearanceNegative,
  NoWorkingPressureAngle,
  TipFilletInterference,
};

struct RuleInfo {
  std::string_view code;  ///< "W201", "F2103"
  std::string_view name;  ///< "pressure-angle-degrees", "bad-real"
  Severity severity = Severity::Warning;
  std::string_view summary;      ///< one line: what the rule finds
  std::string_view example;      ///< an input that shows it (Markdown), or empty
  std::string_view hint;         ///< the hint where it does not depend on the model, or empty
  std::string_view explanation;  ///< the longer text of the rule, or empty
};

/// Every row: the conversion's errors in the order of `error_table()`, then
/// the check's rules in the order of `Rule`.
std::span<const RuleInfo> rule_table();

/// The row of a rule of the check.
const RuleInfo& rule_info(Rule rule);

/// The row of a code ("W201", "F2103"), or nullptr.
const RuleInfo* find_rule(std::string_view code);

}  // namespace tov
