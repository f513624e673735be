#include "driver/run.h"

#include <fcntl.h>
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

// Removes an old TOV.INT (a symbolic link itself, never its target) and
// creates the new, empty file, which must not exist by then.
int replace_output() {
  struct stat st {};
  if (::lstat(kOutputName, &st) == 0) {
    if (::unlink(kOutputName) != 0)
      fail(Error::OutputDelete, "the old TOV.INT could not be deleted");
  } else if (errno != ENOENT) {
    fail(Error::OutputInquire, "TOV.INT could not be looked up");
  }
  const int fd = ::open(kOutputName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) fail(Error::OutputCreate, "TOV.INT could not be created");
  return fd;
}

RunResult report(const Failure& failure) {
  return {exit_status(failure), format_report(failure)};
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
  try {
    std::unique_ptr<RecordFile> output;
    in_step("replacing TOV.INT", [&] { output = std::make_unique<RecordFile>(replace_output()); });
    std::unique_ptr<InputFile> input;
    in_step("opening TOV.SQN", [&] { input = std::make_unique<InputFile>(); });
    TextInput text(*input);
    auto workspace = std::make_unique<Workspace>();
    convert(text, *output, *workspace);
    in_step("closing the files", [&] {
      output->close();
      input->close();
    });
    return {};
  } catch (const Failure& failure) {
    return report(failure);
  }
}

RunResult convert_in_memory(std::string_view input, std::string& output) {
  MemorySource source(input);
  TextInput text(source);
  MemoryRecords records;
  auto workspace = std::make_unique<Workspace>();
  RunResult result;
  try {
    convert(text, records, *workspace);
  } catch (const Failure& failure) {
    result = report(failure);
  }
  output.assign(reinterpret_cast<const char*>(records.bytes().data()), records.bytes().size());
  return result;
}

int tovconv_main(std::FILE* err) {
  const RunResult result = run_in_current_directory();
  std::fwrite(result.report.data(), 1, result.report.size(), err);
  return result.exit_status;
}

}  // namespace tov
