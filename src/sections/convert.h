// A whole conversion over an open input and record sink: every section step
// in the fixed order, the tooth-profile computation, and the final section.
#pragma once

#include <cstdint>

#include "../core/failure.h"
#include "../core/workspace.h"
#include "../input/input_observer.h"
#include "../input/text_input.h"
#include "../output/record_file.h"
#include "records.h"

namespace tov {

/// Follows a conversion step by step, for the model check: what every
/// reader reports (InputObserver), which section and read is under way, and
/// what to do when a step fails.
class ConversionObserver : public InputObserver {
 public:
  /// A section step starts: its number and what it holds.
  virtual void section_started(std::int16_t /*number*/, const SectionSpec& /*spec*/) {}
  /// The section's marker was found (the input stands on the line after it)
  /// or not (the input stands at its end).
  virtual void section_located(bool /*found*/, const LinePosition& /*after_marker*/) {}
  /// A read of the current section starts; for a code read, once per line
  /// with the gear (from 0) whose code it reads.
  virtual void read_started(const SectionRead& /*read*/, int /*gear*/) {}
  /// The tooth-profile computation starts.
  virtual void computation_started() {}
  /// A section step or the computation failed with `failure` (its location
  /// names the step). Returning true goes on with the next step, without the
  /// failed step's record; false stops the run with the failure.
  virtual bool step_failed(const Failure& /*failure*/) { return false; }
  /// Every step has run; the rest of the input is scanned for markers
  /// only, and no section is searched for any more.
  virtual void steps_done() {}
  /// After a complete run the rest of the input is scanned for markers;
  /// a bad marker there, which no search reached, is reported here.
  virtual void late_failure(const Failure& /*failure*/) {}
};

/// Runs the section steps on `input`, writing each record to `records` as
/// soon as it is made. `workspace` should start zero. Raises the Failure
/// that stops the run, its location naming the step; the records written
/// before it stay in `records`.
void convert(TextInput& input, RecordSink& records, Workspace& workspace);

/// The same, followed by `observer` (see ConversionObserver).
void convert(TextInput& input, RecordSink& records, Workspace& workspace,
             ConversionObserver& observer);

/// a + b in 16-bit signed arithmetic; raises IntOverflow when it overflows.
std::int16_t add16(std::int16_t a, std::int16_t b);

}  // namespace tov
