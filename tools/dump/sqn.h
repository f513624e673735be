// tovdump --sqn and --partial: a record file back to its TOV.SQN, and a
// view of the records that a failed run left.
#pragma once

#include <span>
#include <string_view>

#include "dump/cli.h"

namespace tov::dump {

/// --sqn [FILE]: the canonical TOV.SQN of a complete record file.
Outcome sqn_command(std::span<const std::string_view> files);

}  // namespace tov::dump
