#include "driver/check_run.h"

#include <cstdio>
#include <string>

#include "check/check.h"
#include "core/failure.h"
#include "core/standard_output.h"
#include "input/file_source.h"

namespace tov {

int run_check(std::string_view file, bool json, std::FILE* out, std::FILE* err) {
  const std::string path(file);
  try {
    ReadOnlyFile source(path);
    const CheckResult result = check(source);
    const std::string text = json ? check_json(result, path) : format_diagnostics(result, path);
    // A result that cannot be written must not pass for a clean model.
    if (json) {
      if (!write_standard_output(text, out, err, "tovconv")) return 2;
    } else if (std::fwrite(text.data(), 1, text.size(), err) != text.size() ||
               std::fflush(err) != 0) {
      return 2;
    }
    return result.errors > 0 ? 1 : 0;
  } catch (const Failure& failure) {
    std::fprintf(err, "tovconv: %s\n", failure.message().c_str());
    return 2;
  }
}

}  // namespace tov
