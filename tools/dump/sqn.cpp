#include "dump/sqn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dump/decode.h"
#include "model_text/canonical_sqn.h"

namespace tov::dump {

std::string read_file_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw DecodeError(path + ": cannot open: " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw DecodeError(path + ": cannot stat: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw DecodeError(path + ": not a regular file");
  constexpr std::size_t kLargest = static_cast<std::size_t>(kMaxRecords) * kRecordSize;
  std::string bytes(kLargest + 1, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw DecodeError(path + ": cannot read: " + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (done > kLargest) {
    throw DecodeError(path + ": more than the " + std::to_string(kMaxRecords) +
                      " records of any record file");
  }
  bytes.resize(done);
  return bytes;
}

Outcome sqn_command(std::span<const std::string_view> files) {
  const std::string path = files.empty() ? std::string("TOV.INT") : std::string(files[0]);
  try {
    const std::string bytes = read_file_bytes(path);
    const std::string heading = "TOV.SQN written by tovdump --sqn from " + path +
                                "; it converts back to the same records.\n"
                                "Each read ends at its line with a \"!\": what follows the last "
                                "value of a read is not read.";
    try {
      return {0, canonical_sqn_of_records(bytes, heading), ""};
    } catch (const NotARecordFile& error) {
      // A file every view refuses is refused with the same reason.
      decode_records(path, bytes);
      return {2, "", std::string(kProgramName) + ": " + path + ": " + error.what() + "\n"};
    }
  } catch (const DecodeError& error) {
    return {2, "", std::string(kProgramName) + ": " + error.what() + "\n"};
  }
}

}  // namespace tov::dump
