// The check's rules about the file as a whole, looked at before anything
// is read: UTF-16 text, lines that end in CR only, a file that is no text,
// and NUL bytes.
#pragma once

#include <optional>

#include "../input/text_input.h"
#include "check.h"
#include "diagnostics.h"

namespace tov {

/// Looks at the start of `source`. Adds the warning about NUL bytes; when
/// the file is no TOV.SQN text at all (UTF-16, CR-only line ends, not text),
/// returns the one error that says what it is, with its fix where the mend
/// is certain, not yet added: it replaces every other diagnostic where the
/// conversion fails (and is dropped where the file converts all the same).
std::optional<Diagnostic> lint_file(ByteSource& source, Diagnostics& diagnostics);

}  // namespace tov
