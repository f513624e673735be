// The certain fixes of a check, applied to the text they were found in, and
// the unified diff between a text and its fixed form.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"

namespace tov {

/// The edits of `fix` on `text`, the text it was found in: its own, or for
/// a fix of line ends, one for each run of lines of about 64 KiB, which
/// writes them again with LF for CR (none when `text` has a line feed).
std::vector<TextEdit> edits_of(const Fix& fix, std::string_view text);

/// A fix that was applied: the diagnostic it mends, where it stood then.
struct AppliedFix {
  SourceSpan where;
  std::string code;
  std::string title;
};

/// Applies every fix of `diagnostics` to `text`, the text they were found
/// in. A fix whose edits overlap one applied before it, or that points
/// outside its line, is left out whole (a later round can take it). Appends
/// what it applied to `applied`.
std::string apply_fixes(std::string_view text, std::span<const Diagnostic> diagnostics,
                        std::vector<AppliedFix>& applied);

struct FixedText {
  std::string text;                 ///< the fixed text (the input when nothing was fixed)
  std::vector<AppliedFix> applied;  ///< every fix, in the order applied
  CheckResult result;               ///< the check of `text`
};

/// Checks `text`, applies its fixes and checks again until no fix is left
/// (a few rounds at most), leaving out the warnings of `ignored`. Fixing the
/// result once more changes nothing.
FixedText fix_text(std::string_view text, std::span<const std::string> ignored);

/// The unified diff (three lines of context) from `before` to `after`, both
/// called `file_name`; empty when they are equal.
std::string unified_diff(std::string_view before, std::string_view after,
                         std::string_view file_name);

}  // namespace tov
