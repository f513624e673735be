// Where a read with too few or too many values went out of step: the line
// whose count of values breaks the pattern of the lines around it, a line
// typed twice, a number written with blanks as thousands separators, and
// the first value whose size does not fit its name.
#pragma once

#include "check.h"
#include "check_context.h"
#include "diagnostics.h"
#include "provenance.h"

namespace tov {

/// Adds to `d`, an error or warning about the count of the current read,
/// notes at the likeliest causes among the values the read took, and a hint
/// that says what is likely. `too_few`: the read ran out (into text, a
/// marker or the end); otherwise values were left over.
void note_count_cause(const CheckContext& context, const Provenance& values,
                      Diagnostics& diagnostics, bool too_few, Diagnostic& d);

}  // namespace tov
