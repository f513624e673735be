#include "driver/check_run.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "check/check.h"
#include "core/failure.h"
#include "input/file_source.h"

namespace tov {

int run_check(std::string_view file, bool json, std::FILE* out, std::FILE* err) {
  const std::string path(file);
  try {
    ReadOnlyFile source(path);
    const CheckResult result = check(source);
    const std::string text = json ? check_json(result, path) : format_diagnostics(result, path);
    std::FILE* stream = json ? out : err;
    // A result that cannot be written must not pass for a clean model.
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
        std::fflush(stream) != 0) {
      std::fprintf(err, "tovconv: the result of the check could not be written: %s\n",
                   std::strerror(errno));
      return 2;
    }
    return result.errors > 0 ? 1 : 0;
  } catch (const Failure& failure) {
    std::fprintf(err, "tovconv: %s\n", failure.message().c_str());
    return 2;
  }
}

}  // namespace tov
