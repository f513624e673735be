// The check as an observer of the conversion: each callback goes to the
// part of the check that it concerns (provenance, marker lint, read lint,
// the errors, and the model rules after the run).
#include "check/check.h"

#include <memory>
#include <optional>

#include "check/check_context.h"
#include "check/diagnostics.h"
#include "check/failure_diagnostics.h"
#include "check/file_lint.h"
#include "check/marker_lint.h"
#include "check/model_rules.h"
#include "check/provenance.h"
#include "check/read_lint.h"
#include "core/failure.h"
#include "core/workspace.h"
#include "geometry/tooth_profile.h"
#include "output/record_file.h"
#include "sections/convert.h"
#include "sections/records.h"

namespace tov {
namespace {

class Checker final : public ConversionObserver {
 public:
  Checker(ByteSource& source, Workspace& workspace, CheckResult& result)
      : result_(result),
        context_(workspace),
        values_(context_, result),
        diagnostics_(source, result, context_, values_),
        markers_(context_, values_, diagnostics_),
        reads_(context_, values_, diagnostics_),
        failures_(context_, result, values_, diagnostics_, markers_) {}

  // --- sections and reads ---

  void section_started(std::int16_t number, const SectionSpec& spec) override {
    close_section();
    context_.number = number;
    context_.section_failed = false;
    context_.section_values = values_.size();
    context_.spec = &spec;
    context_.read = nullptr;
    context_.located = false;
    failures_.section_started();
    if (&spec == &final_section()) {
      model_.final_section_started(context_);
      keep_computed_coefficients();
    }
    SectionPlace place{number, &spec};
    for (int pair = 1; pair <= 5; ++pair)
      if (&spec == &pair_section(pair)) place.pair = pair;
    result_.sections.push_back(place);
  }

  void section_located(bool found, const LinePosition& after_marker) override {
    context_.located = found;
    if (found && !result_.sections.empty())
      result_.sections.back().marker_line = after_marker.line - 1;
  }

  void read_started(const SectionRead& read, int gear) override {
    context_.read = &read;
    context_.code_gear = gear;
    context_.settled = 0;
    context_.targets = 0;
    context_.read_values = values_.size();
    reads_.read_started();
    if (read.kind == SectionRead::Kind::Values) {
      try {
        for (const Field& field : read.fields)
          context_.targets += static_cast<std::size_t>(elements(field, context_.w.NGEAR));
      } catch (const Failure&) {
        context_.targets = 0;
      }
    }
  }

  void computation_started() override {
    close_section();
    context_.number = 0;
    context_.spec = nullptr;
    context_.read = nullptr;
    context_.computing = true;
  }

  // --- values ---

  void value_settled(std::size_t target, ValueOrigin origin, const InputSpan& where,
                     std::string_view text) override {
    context_.settled = target + 1;
    ValueProvenance& value = values_.add_target(target);
    value.origin = origin;
    if (origin == ValueOrigin::Value || origin == ValueOrigin::Repeat) {
      value.where = {where.line, where.column, where.end_column};
      value.text.assign(text);
      values_.remember_line(where.line, where.line_offset);
    }
    reads_.value_settled(value, target, origin, where, text);
  }

  void value_rejected(std::size_t target, const InputSpan& where, std::string_view text) override {
    failures_.value_rejected(target, where, text);
  }

  void repeat_cut(const InputSpan& where, std::string_view text) override {
    reads_.repeat_cut(where, text);
  }

  void rest_discarded(const InputSpan& where, std::string_view text, bool after_slash,
                      bool whole_line) override {
    reads_.rest_discarded(where, text, after_slash, whole_line);
  }

  void text_read(std::size_t field_index, const InputSpan& where, std::string_view text) override {
    const SectionRead* read = context_.read;
    if (read == nullptr || context_.spec == nullptr) return;
    const bool codes = read->kind == SectionRead::Kind::Codes;
    if (!codes && read->kind != SectionRead::Kind::Text) return;
    ValueProvenance& value =
        values_.add(read->fields[codes ? 0 : field_index], codes ? context_.code_gear : 0);
    if (where.line != 0) {
      value.where = {where.line, where.column, where.end_column};
      value.text.assign(text);
      values_.remember_line(where.line, where.line_offset);
    }
    reads_.text_read(value, field_index, where, text);
  }

  // --- markers ---

  void bracket_line(const LinePosition& line, const char (&scan)[10]) override {
    markers_.bracket_line(line, scan);
  }

  void marker_passed(const LinePosition& line, std::int16_t number,
                     std::string_view whole_line) override {
    markers_.marker_passed(line, number, whole_line);
  }

  void indented_bracket(const LinePosition& line, std::uint64_t column, bool after_byte_order_mark,
                        std::string_view text) override {
    markers_.indented_bracket(line, column, after_byte_order_mark, text);
  }
  bool counts_indented_brackets_only() const override {
    return markers_.counts_indented_brackets_only();
  }
  void indented_brackets_counted(std::uint64_t plain,
                                 std::uint64_t after_byte_order_mark) override {
    markers_.indented_brackets_counted(plain, after_byte_order_mark);
  }

  // What the conversion reads, for the lines like a marker that a missing
  // section's error names; once every step has run none can be missing.
  void bytes_read(std::uint64_t offset, std::uint64_t line, std::string_view bytes) override {
    failures_.bytes_read(offset, line, bytes);
    if (cr_only_open_) line_feeds_.bytes_read(offset, bytes);
  }
  void steps_done() override { failures_.steps_done(); }

  void late_failure(const Failure& failure) override {
    // A read error is no bad marker: the check could not read its input.
    if (failure.error() == Error::InputRead) {
      late_read_failure_ = failure;
      return;
    }
    markers_.late_failure(failure);
  }
  const std::optional<Failure>& late_read_failure() const { return late_read_failure_; }

  // What the file is, before anything is read.
  void look_at_file(ByteSource& source) {
    file_kind_ = lint_file(source, diagnostics_, cr_only_open_);
    context_.no_text = file_kind_.has_value();
  }

  // Whether lines that end in CR alone in the first block do so in the
  // whole file, from what the conversion has read by now.
  void settle_file_kind(ByteSource& source) {
    if (!cr_only_open_) return;
    cr_only_open_ = false;
    file_kind_ = lint_cr_only(source, diagnostics_, line_feeds_);
    context_.no_text = file_kind_.has_value();
  }

  // A file that is no text and does not convert gets one error that says
  // what it is, in place of what its bytes made of the reads.
  void report_file_kind(ByteSource& source, CheckResult& result) {
    settle_file_kind(source);
    if (!file_kind_ || result.errors == 0) return;
    result.diagnostics.clear();
    result.values.clear();
    result.errors = 0;
    result.warnings = 0;
    result.stopped = true;
    diagnostics_.add(std::move(*file_kind_));
    diagnostics_.add_note("the check stops here: the file must be saved as text first");
  }

  // --- failures ---

  bool step_failed(const Failure& failure) override {
    settle_file_kind(diagnostics_.source());
    return failures_.step_failed(failure);
  }

  // --- after the run ---

  void finish(bool complete) {
    markers_.attach_fixes();
    if (!complete) return;
    close_section();
    model_.apply(context_, values_, markers_, diagnostics_);
    for (int gear = 1; gear <= gear_entries(context_.w.NGEAR); ++gear)
      result_.gear_data.push_back(gear_data(context_.w, gear));
  }

 private:
  // A section that ends without a failure has written its record.
  void close_section() {
    if (context_.number < 1 || context_.section_failed) return;
    values_.section_written();
    context_.number = 0;
  }

  void keep_computed_coefficients() {
    const Workspace& w = context_.w;
    const bool sound = context_.computation_sound();
    const GearList* lists[]{&w.ADDEND, &w.DEDEND, &w.CLEAR, &w.RFILLET};
    result_.computed.reserve(4 * static_cast<std::size_t>(gear_entries(w.NGEAR)));
    for (int gear = 1; gear <= gear_entries(w.NGEAR); ++gear) {
      for (const Coefficient c : kCoefficients) {
        const float value = (*lists[static_cast<int>(c)])[gear - 1];
        result_.computed.push_back({coefficient_name(c), gear,
                                    sound ? std::optional(value) : std::nullopt,
                                    profile_rule(w, gear), coefficient_inputs(w, c, gear)});
      }
    }
  }

  CheckResult& result_;
  CheckContext context_;
  Provenance values_;
  Diagnostics diagnostics_;
  MarkerLint markers_;
  ReadLint reads_;
  FailureDiagnostics failures_;
  ModelRules model_;
  std::optional<Failure> late_read_failure_;
  std::optional<Diagnostic> file_kind_;
  bool cr_only_open_ = false;  // file_kind_ waits for what the conversion reads
  LineFeedWatch line_feeds_;
};

// Keeps no record: the check writes nothing.
class NoRecords final : public RecordSink {
 public:
  void store(std::int16_t, const RecordBytes&) override {}
  bool keeps_records() const override { return false; }
};

}  // namespace

CheckResult check(ByteSource& source) {
  CheckResult result;
  auto workspace = std::make_unique<Workspace>();
  TextInput input(source);
  NoRecords records;
  Checker checker(source, *workspace, result);
  checker.look_at_file(source);
  input.pass_bytes_to(&checker);
  bool complete = true;
  try {
    convert(input, records, *workspace, checker);
  } catch (const Failure& failure) {
    complete = false;
    if (!result.stopped) {
      // A failure outside every step (a 16-bit overflow of a section number).
      checker.step_failed(failure);
    }
    if (failure.error() == Error::InputRead) throw;
  }
  if (checker.late_read_failure()) throw *checker.late_read_failure();
  checker.finish(complete && !result.stopped);
  checker.report_file_kind(source, result);
  return result;
}

CheckResult check(std::string_view input) {
  MemorySource source(input);
  return check(source);
}

}  // namespace tov
