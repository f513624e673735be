// tovdump --sqn and --partial: a record file back to its TOV.SQN, and a
// view of the records that a failed run left.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli.h"
#include "tolerance.h"

namespace tov::dump {

/// --sqn [FILE]: the canonical TOV.SQN of a complete record file.
Outcome sqn_command(std::span<const std::string> files);

/// The same for the bytes of a record file; `name` is used in messages.
Outcome sqn_bytes(const std::string& name, std::string_view bytes);

/// --partial [--json] [FILE] | --partial --diff A B: the whole records a
/// failed run left, where the file ends and which record would have come
/// next. Exit status 0 (for --diff: 0 the same, 1 they differ).
Outcome partial_command(std::span<const std::string> files, bool json, bool diff,
                        const Tolerance& tolerance = {});

}  // namespace tov::dump
