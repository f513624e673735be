#include "driver/run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/failure.h"
#include "core/workspace.h"
#include "input/file_source.h"
#include "input/text_input.h"
#include "output/record_file.h"
#include "sections/convert.h"

namespace tov {
namespace {

constexpr const char* kOutputName = "TOV.INT";

[[noreturn]] void fail(Error error, const std::string& message) {
  throw Failure(error, message + ": " + std::strerror(errno));
}

// Whether `count` more descriptors can be opened: each is taken as a copy of
// `fd` and given back at once.
bool descriptors_free(int fd, int count) {
  int taken[2] = {-1, -1};
  int got = 0;
  while (got < count && (taken[got] = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) >= 0)
    ++got;
  for (int i = 0; i < got; ++i)
    ::close(taken[i]);
  return got == count;
}

// Runs in one folder one after another: an advisory lock on the folder
// itself, so that no extra file appears, taken before TOV.INT is touched and
// held until the object goes. A folder that cannot be opened for reading (one
// that may only be searched) or locked is run unlocked; the check that TOV.INT
// is still the file written then still catches a run that replaced it. The
// lock costs a descriptor: where the process has no two more for TOV.INT and
// TOV.SQN, it goes without the lock rather than fail for want of one.
class FolderLock {
 public:
  FolderLock() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    if (!descriptors_free(fd_, 2)) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// Removes an old TOV.INT (a symbolic link itself, never its target) and
// creates the new, empty file, which must not exist by then. A link whose
// target does not exist is no old TOV.INT that could be opened to delete it:
// it stays, and the run stops.
int replace_output() {
  struct stat st {};
  if (::lstat(kOutputName, &st) == 0) {
    struct stat target {};
    if (S_ISLNK(st.st_mode) && ::stat(kOutputName, &target) != 0)
      throw Failure(Error::OutputDelete, std::string("TOV.INT is a symbolic link whose target "
                                                     "cannot be opened (") +
                                             std::strerror(errno) + "); the link is left as it is");
    if (::unlink(kOutputName) != 0)
      fail(Error::OutputDelete, "the old TOV.INT could not be deleted");
  } else if (errno != ENOENT) {
    fail(Error::OutputInquire, "TOV.INT could not be looked up");
  }
  const int fd = ::open(kOutputName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) fail(Error::OutputCreate, "TOV.INT could not be created");
  return fd;
}

RunResult report(const Failure& failure) {
  return {exit_status(failure), format_report(failure)};
}

// A run that created TOV.SQN empty ends in section 1: say why it is empty.
Failure explain_created_input(const Failure& failure) {
  Failure explained(failure.error(), "TOV.SQN did not exist; an empty one was created");
  explained.location() = failure.location();
  return explained;
}

template <typename Step>
void in_step(const char* name, Step step) {
  try {
    step();
  } catch (Failure& failure) {
    if (failure.location().step.empty()) failure.location().step = name;
    throw;
  }
}

}  // namespace

RunResult run_in_current_directory() {
  bool input_created = false;
  try {
    const FolderLock lock;  // released after both files are closed
    std::unique_ptr<RecordFile> output;
    in_step("replacing TOV.INT", [&] { output = std::make_unique<RecordFile>(replace_output()); });
    std::unique_ptr<InputFile> input;
    in_step("opening TOV.SQN", [&] { input = std::make_unique<InputFile>(); });
    input_created = input->created();
    TextInput text(*input);
    auto workspace = std::make_unique<Workspace>();
    convert(text, *output, *workspace);
    in_step("closing the files", [&] {
      output->expect_named(kOutputName);
      output->close();
      input->close();
    });
    return {};
  } catch (const Failure& failure) {
    if (input_created && failure.error() == Error::EndOfFile)
      return report(explain_created_input(failure));
    return report(failure);
  }
}

int tovconv_main(std::FILE* err) {
  const RunResult result = run_in_current_directory();
  std::fwrite(result.report.data(), 1, result.report.size(), err);
  return result.exit_status;
}

}  // namespace tov
