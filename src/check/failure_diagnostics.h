// The check's errors: a failure of the conversion told in the terms of the
// model (which value, how many a read needs, which section is missing), at
// the place that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../core/failure.h"
#include "../input/input_observer.h"
#include "check.h"
#include "check_context.h"
#include "diagnostics.h"
#include "marker_lint.h"
#include "provenance.h"

namespace tov {

class FailureDiagnostics {
 public:
  FailureDiagnostics(CheckContext& context, CheckResult& result, Provenance& values,
                     Diagnostics& diagnostics, const MarkerLint& markers);

  void section_started() { pending_reject_.reset(); }
  /// A read rejects the text at `where`; its failure follows.
  void value_rejected(std::size_t target, const InputSpan& where, std::string_view text);
  /// Reports a failed step; returns whether the check goes on after it.
  bool step_failed(const Failure& failure);
  /// The bytes the conversion reads (InputObserver::bytes_read), until
  /// `steps_done`.
  void bytes_read(std::uint64_t offset, std::uint64_t line, std::string_view bytes) {
    if (!steps_done_ && offset == marker_like_scan_.taken()) marker_like_scan_.take(bytes, line);
  }
  void steps_done() { steps_done_ = true; }

 private:
  void describe_rejected(const Failure& failure, Diagnostic& d);
  void describe_missing_section(Diagnostic& d);
  /// Lines anywhere in the file that look like a marker without being one
  /// ("(rec=4)", "{rec=4}", "[rec:4]"), when a section is missing: from
  /// what the conversion read, or else by a scan of the file.
  const std::vector<MarkerLint::NearMiss>& marker_like_lines();
  void describe_computation_failure(const Failure& failure, Diagnostic& d);

  struct Rejected {
    std::size_t target;
    InputSpan where;
    std::string text;
  };
  void name_look_alikes(const Rejected& r, const ValueProvenance& target, Diagnostic& d);

  CheckContext& context_;
  CheckResult& result_;
  Provenance& values_;
  Diagnostics& diagnostics_;
  const MarkerLint& markers_;
  std::optional<Rejected> pending_reject_;
  std::set<std::pair<std::string, std::uint64_t>> seen_errors_;
  static constexpr std::size_t kMarkerLikeKept = 64;
  MarkerLikeScan marker_like_scan_{kMarkerLikeKept};
  bool steps_done_ = false;
  std::optional<std::vector<MarkerLint::NearMiss>> marker_like_;
};

}  // namespace tov
