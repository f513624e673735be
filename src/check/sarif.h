// The check's result as a SARIF 2.1.0 log, the form that code-scanning
// services and editors' result viewers read.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "check.h"

namespace tov {

/// One checked file: its name as given, its result, and its text (the
/// columns of the log count characters, the check's count bytes). A file
/// that could not be checked has no result and the reason instead.
struct SarifFile {
  std::string_view name;
  const CheckResult* result = nullptr;
  std::string_view text;
  std::string_view failure;
};

/// One log with one run over every file: the rules, every diagnostic as a
/// result (notes as related locations, fixes as SARIF fixes), and the
/// files that could not be read as notifications of the invocation.
std::string check_sarif(std::span<const SarifFile> files);

}  // namespace tov
