// A whole conversion over an open input and record sink: every section step
// in the fixed order, the tooth-profile computation, and the final section.
#pragma once

#include <cstdint>

#include "../core/workspace.h"
#include "../input/text_input.h"
#include "../output/record_file.h"

namespace tov {

/// Runs the section steps on `input`, writing each record to `records` as
/// soon as it is made. `workspace` should start zero. Raises the Failure
/// that stops the run, its location naming the step; the records written
/// before it stay in `records`.
void convert(TextInput& input, RecordSink& records, Workspace& workspace);

/// a + b in 16-bit signed arithmetic; raises IntOverflow when it overflows.
std::int16_t add16(std::int16_t a, std::int16_t b);

}  // namespace tov
