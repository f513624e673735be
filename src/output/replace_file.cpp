#include "output/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace tov {
namespace {

// The part of `base` that the temporary name ".BASE.XXXXXX" can hold within
// the folder's limit of a name: all of it, or its beginning, cut where a
// UTF-8 sequence begins.
std::string fitting_base(const std::string& folder, const std::string& base) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::size_t longest = limit > 8 ? static_cast<std::size_t>(limit) : 255;
  std::size_t keep = std::min(base.size(), longest - 8);  // "." and ".XXXXXX"
  while (keep > 0 && keep < base.size() &&
         (static_cast<unsigned char>(base[keep]) & 0xC0u) == 0x80u)
    --keep;
  return base.substr(0, keep);
}

// The temporary file, removed when SIGINT, SIGTERM or SIGHUP ends the
// process before it is renamed: the signal handler may use only a name that
// is already in place, hence one temporary at a time in static storage.
class TemporaryFile {
 public:
  static inline char name[4096];

  explicit TemporaryFile(const std::string& pattern) {
    pattern.copy(name, pattern.size());
    name[pattern.size()] = '\0';
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { disarm(); }

  // Creates the file (the Xs of the name filled in) with the handlers in
  // place; a descriptor, or -1 with errno set.
  int create() {
    const Blocked blocked;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction ours {};
      ours.sa_handler = on_signal;
      sigemptyset(&ours.sa_mask);
      ::sigaction(kSignals[i], nullptr, &saved_[i]);
      // An ignored signal stays ignored (a run in the background).
      installed_[i] = saved_[i].sa_handler != SIG_IGN;
      if (installed_[i]) ::sigaction(kSignals[i], &ours, nullptr);
    }
    const int fd = ::mkostemp(name, O_CLOEXEC);
    const int error = errno;
    armed_ = fd >= 0;
    if (!armed_) restore();
    errno = error;
    return fd;
  }

  // Renames the file to `path`: 0, or the error.
  int rename_to(const std::string& path) {
    const Blocked blocked;
    if (::rename(name, path.c_str()) != 0) return errno;
    armed_ = false;
    restore();
    return 0;
  }

  void remove() { disarm(); }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  static inline struct sigaction saved_[3];
  static inline bool installed_[3];
  static inline volatile std::sig_atomic_t armed_ = 0;

  // SIGINT, SIGTERM and SIGHUP held back while the name and the handlers
  // change together.
  class Blocked {
   public:
    Blocked() {
      sigset_t set;
      sigemptyset(&set);
      for (const int signal : kSignals)
        sigaddset(&set, signal);
      ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~Blocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

   private:
    sigset_t old_;
  };

  static void on_signal(int signal) {
    if (armed_) ::unlink(name);
    armed_ = 0;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      if (kSignals[i] == signal) ::sigaction(signal, &saved_[i], nullptr);
    ::raise(signal);  // delivered with the saved disposition on return
  }

  void restore() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      if (installed_[i]) ::sigaction(kSignals[i], &saved_[i], nullptr);
  }

  void disarm() {
    const Blocked blocked;
    if (armed_) ::unlink(name);
    if (armed_) restore();
    armed_ = false;
  }
};

}  // namespace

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
  const std::string temporary = folder + "." + fitting_base(folder, base) + ".XXXXXX";
  if (temporary.size() >= sizeof TemporaryFile::name)
    return failure("cannot create a temporary file beside it: the name is too long");
  TemporaryFile guard(temporary);
  const int fd = guard.create();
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
  if (error == 0) error = guard.rename_to(path);
  if (error != 0) {
    guard.remove();
    return failure(std::string("cannot be written: ") + std::strerror(error) +
                   (exists ? "; the old file is kept" : ""));
  }
  return std::nullopt;
}

}  // namespace tov
