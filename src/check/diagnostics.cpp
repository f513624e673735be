#include "check/diagnostics.h"

#include "check/source_view.h"

#include <cstring>
#include <numbers>

#include "core/float_text.h"

namespace tov {

// All four are held by reference and must outlive this object; a change of section in the context
// shows in the next diagnostic built.
Diagnostics::Diagnostics(ByteSource& source, CheckResult& result, const CheckContext& context,
                         const Provenance& values)
    : source_(source), result_(result), context_(context), values_(values) {}

Diagnostic Diagnostics::make(Rule rule, const InputSpan& where) {
  const RuleInfo& row = rule_info(rule);
  Diagnostic d;
  d.severity = row.severity;
  d.code = std::string(row.code);
  d.rule = std::string(row.name);
  d.hint = std::string(row.hint);
  d.section = context_.number;
  place(d, where);
  return d;
}

Diagnostic Diagnostics::at_value(Rule rule, int section, std::string_view name,
                                 const std::vector<int>& index) {
  // A value that is not found gives an empty span: the diagnostic still names it but points
  // nowhere.
  const ValueProvenance* value = values_.find(section, name, index);
  Diagnostic d = make(rule, value != nullptr ? values_.span_of(*value) : InputSpan{});
  // Replaces the current section that `make` filled in, as the value may come from an earlier one.
  d.section = section;
  d.name = std::string(name);
  d.index = index;
  return d;
}

// Sets neither rule name nor hint; the caller adds the hint and the place that suit the failure.
Diagnostic Diagnostics::error(const Failure& failure) const {
  Diagnostic d;
  d.severity = Severity::Error;
  d.code = std::string(info(failure.error()).code);
  d.section = context_.number;
  d.message = failure.message();
  return d;
}

void Diagnostics::place(Diagnostic& d, const InputSpan& where) {
  d.where = {where.line, where.column, where.end_column};
  // The position is already stored here, so a full list costs the diagnostic only its excerpt and
  // caret.
  if (where.line == 0 || result_.diagnostics.size() >= kMaxDiagnostics) return;
  const ShownLine shown = show_line(source_, where.line_offset, where.column, where.end_column);
  d.source_line = shown.text;
  d.caret_column = shown.caret_column;
  d.caret_width = shown.caret_width;
}

void Diagnostics::place_at(Diagnostic& d, const ValueProvenance& value) {
  place(d, values_.span_of(value));
}

DiagnosticNote Diagnostics::note(const InputSpan& where, std::string message) {
  DiagnosticNote n;
  n.where = {where.line, where.column, where.end_column};
  n.message = std::move(message);
  if (where.line != 0 && result_.diagnostics.size() < kMaxDiagnostics) {
    const ShownLine shown = show_line(source_, where.line_offset, where.column, where.end_column);
    n.source_line = shown.text;
    n.caret_column = shown.caret_column;
    n.caret_width = shown.caret_width;
  }
  return n;
}

DiagnosticNote Diagnostics::note_at_line(std::uint64_t line, std::string message) {
  // There is no value to point at, so the caret covers the first five columns.
  return note({line, values_.line_offset_of(line), 1, 5}, std::move(message));
}

void Diagnostics::note_value(Diagnostic& d, int section, std::string_view name,
                             const std::vector<int>& index, const std::string& what) {
  const ValueProvenance* value = values_.find(section, name, index);
  if (value == nullptr || value->where.line == 0) return;
  d.notes.push_back(note(values_.span_of(*value), what + " is " + value->text + " here"));
}

void Diagnostics::note_gear_count(Diagnostic& d) {
  if (gear_count_noted_ || context_.number < 3 || context_.w.NGEAR < 1) return;
  // Set before the lookup, so the note is tried once per run even if NGEAR turns out to have no
  // place.
  gear_count_noted_ = true;
  const ValueProvenance* n = values_.find(2, "NGEAR", {});
  if (n == nullptr || n->where.line == 0) return;
  d.notes.push_back(note(values_.span_of(*n), "the gear count N = " + n->text + " is set here"));
}

void Diagnostics::tally(Severity severity) {
  if (severity == Severity::Error) ++result_.errors;
  if (severity == Severity::Warning) ++result_.warnings;
}

void Diagnostics::count(Severity severity) {
  tally(severity);
  if (capped_) return;
  // The closing note is pushed directly, because `add` would see a full list and come back here.
  // The list may therefore hold one entry more than kMaxDiagnostics.
  capped_ = true;
  Diagnostic more;
  more.severity = Severity::Note;
  more.message = "more than " + std::to_string(kMaxDiagnostics) +
                 " diagnostics: the rest are counted but not shown";
  result_.diagnostics.push_back(std::move(more));
}

std::size_t Diagnostics::add(Diagnostic d) {
  if (full()) {
    count(d.severity);
    return kNotKept;
  }
  tally(d.severity);
  result_.diagnostics.push_back(std::move(d));
  return result_.diagnostics.size() - 1;
}

// The pointer holds only until the next push, which may move the entries; the index stays good.
// kNotKept is SIZE_MAX, so it fails the bound and gives nullptr.
Diagnostic* Diagnostics::kept(std::size_t index) {
  return index < result_.diagnostics.size() ? &result_.diagnostics[index] : nullptr;
}

// A note raises neither the error nor the warning count, and it is dropped when the list is full.
void Diagnostics::add_note(std::string message) {
  Diagnostic d;
  d.severity = Severity::Note;
  d.message = std::move(message);
  add(std::move(d));
}

std::string Diagnostics::source_text(std::uint64_t offset, std::size_t size) {
  std::string text(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    // One call may return fewer bytes than asked for, so reading goes on until the text is full or
    // nothing more comes.
    const std::size_t n = source_.read_at(offset + got, {text.data() + got, size - got});
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  // Cutting at either character keeps the carriage return of a CRLF line out of the text.
  const auto end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace tov

namespace tov {

std::optional<std::uint64_t> Diagnostics::next_line_offset(std::uint64_t offset) {
  char block[4096];
  for (int blocks = 0; blocks < 256; ++blocks) {
    const std::size_t n = source_.read_at(offset, block);
    if (n == 0) return std::nullopt;
    // The feed's position counts from the current block: in a block read at offset 100, a feed at
    // index 20 gives 121. A last line without a feed has no next line.
    if (const void* feed = std::memchr(block, '\n', n))
      return offset + static_cast<std::uint64_t>(static_cast<const char*>(feed) - block) + 1;
    offset += n;
  }
  return std::nullopt;  // a line longer than a megabyte: not worth a look
}

void suggest_radians(Diagnostic& d, std::string_view name, std::string_view degrees_text,
                     double degrees, const SourceSpan* where) {
  // Narrowed to float before printing, so 20 degrees reads 0.34906584 and not the longer digits of
  // a double.
  const std::string radians =
      shortest_float(static_cast<float>(degrees * std::numbers::pi / 180.0));
  d.hint =
      std::string(name) + " is in radians: " + std::string(degrees_text) + " degrees is " + radians;
  // The fix overwrites the columns of `where`; without a place only the hint is given.
  if (where != nullptr)
    d.fixes.push_back({"write " + std::string(degrees_text) + " degrees in radians, " + radians,
                       {{where->line, where->column, where->end_column, radians}}});
}

}  // namespace tov
