/*
 * Writes a text and closes its stream, keeping the first error met, because buffered output may
 * fail only at the flush or the close.
 */
#include "core/standard_output.h"

#include <cerrno>
#include <cstring>

namespace tov {

bool write_standard_output(std::string_view text, std::FILE* out, std::FILE* err,
                           std::string_view program) {
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), out);
  int error = std::ferror(out) ? errno : 0;
  if (std::fflush(out) != 0 && error == 0) error = errno;
  // A failed stream with errno still 0 must count as an error.
  if (std::ferror(out) && error == 0) error = EIO;
  if (std::fclose(out) != 0 && error == 0 && !text.empty()) error = errno;
  if (error == 0) return true;
  std::fprintf(err, "%.*s: standard output: write error: %s\n", static_cast<int>(program.size()),
               program.data(), std::strerror(error));
  return false;
}

}  // namespace tov
