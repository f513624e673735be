#include "output/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace tov {

std::optional<std::string> replace_file(const std::string& path, std::string_view text,
                                        const ReplaceRule& rule, std::string_view shown_name) {
  const std::string shown(shown_name);
  const auto failure = [&](const std::string& what) { return shown + ": " + what; };
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT)
    return failure(std::string("cannot stat: ") + std::strerror(errno));
  if (!exists && rule.must_be) return failure("is gone; not written");
  mode_t mode = 0;
  if (exists) {
    if (S_ISLNK(existing.st_mode))
      return failure("is a symbolic link; not written through it, nor replaced");
    if (S_ISDIR(existing.st_mode)) return failure("is a directory");
    if (!S_ISREG(existing.st_mode)) return failure("not a regular file");
    const FileId id{existing.st_dev, existing.st_ino};
    if (rule.must_not_be && id == *rule.must_not_be)
      return failure("is the input file; not overwritten");
    if (rule.must_be && id != *rule.must_be)
      return failure("was replaced by another file meanwhile; not written");
    // Replacing goes by the folder's permissions; keep the file's own.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      return failure(std::string("cannot be written: ") + std::strerror(errno));
    mode = existing.st_mode & 07777;
  } else {
    mode = ::umask(0);
    ::umask(mode);
    mode = 0666 & ~mode;
  }

  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + base + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    return failure(std::string("cannot create a temporary file beside it: ") +
                   std::strerror(errno));
  // A file-size limit is a write failure here, not the end of the process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  int error = 0;
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) error = errno;
    if (wrote == 0) error = EIO;
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  std::signal(SIGXFSZ, old_handler);
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return failure(std::string("cannot be written: ") + std::strerror(error) +
                   (exists ? "; the old file is kept" : ""));
  }
  return std::nullopt;
}

}  // namespace tov
