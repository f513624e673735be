// tovdump --sqn and --partial: a record file back to its TOV.SQN, and a
// view of the records that a failed run left.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "dump/cli.h"

namespace tov::dump {

/// The bytes of the file at `path`, at most those of the largest record
/// file; throws DecodeError when it cannot be read or is larger.
std::string read_file_bytes(const std::string& path);

/// --sqn [FILE]: the canonical TOV.SQN of a complete record file.
Outcome sqn_command(std::span<const std::string_view> files);

/// --partial [--json] [FILE] | --partial --diff A B: the whole records a
/// failed run left, where the file ends and which record would have come
/// next. Exit status 0 (for --diff: 0 the same, 1 they differ).
Outcome partial_command(std::span<const std::string_view> args);

}  // namespace tov::dump
