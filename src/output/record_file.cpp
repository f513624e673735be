/*
 * Stores fixed-size records at offsets figured from their numbers, in memory or through a file
 * descriptor, and checks at the end that the file still holds them. write_record packs a workspace
 * into a record and hands it to a sink. The file sink writes it at its offset and then copies it
 * into a memory sink, which becomes the reference for the later comparison. expect_named has to
 * run before close, since it examines the file through the descriptor that close gives up.
 */
#include "output/record_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/failure.h"

namespace tov {
namespace {

// Record 1 is at byte 0 and record 3 at byte 600. A number of 0 would wrap to a huge unsigned
// offset, so write_record refuses it before any store.
std::uint64_t record_offset(std::int16_t number) {
  return static_cast<std::uint64_t>(number - 1) * kRecordSize;
}

}  // namespace

void MemoryRecords::store(std::int16_t number, const RecordBytes& record) {
  const std::uint64_t offset = record_offset(number);
  // Grows only, so storing an earlier record again keeps the later ones. Storing record 3 first
  // gives 900 bytes, the first 600 of them zero.
  if (bytes_.size() < offset + kRecordSize) bytes_.resize(offset + kRecordSize);
  std::memcpy(bytes_.data() + offset, record.data(), kRecordSize);
}

RecordFile::RecordFile(int fd) : fd_(fd) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::store(std::int16_t number, const RecordBytes& record) {
  const auto* data = reinterpret_cast<const char*>(record.data());
  std::size_t done = 0;
  while (done < kRecordSize) {
    // A short write is no error here: the loop goes on from the bytes already done, at an explicit
    // offset, so the descriptor's own file position plays no part.
    const ssize_t n = ::pwrite(fd_, data + done, kRecordSize - done,
                               static_cast<off_t>(record_offset(number) + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is taken before the truncation below, which may change errno.
      const std::string reason = n < 0 ? std::strerror(errno) : "nothing was written";
      // A full disk or a file-size limit stops a new record part way: remove
      // the part, so that no reader finds a short last record.
      if (done > 0 && record_offset(number) >= size_)
        static_cast<void>(::ftruncate(fd_, static_cast<off_t>(size_)));
      throw Failure(Error::OutputWrite, "record " + std::to_string(number) +
                                            " could not be written in full (" +
                                            std::to_string(done) + " of 300 bytes): " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  // Writing record 2 again in a file of 900 bytes leaves the length at 900.
  size_ = std::max(size_, record_offset(number) + kRecordSize);
  // Copied only once the whole record is in the file.
  written_.store(number, record);
}

void RecordFile::expect_named(const char* name) const {
  struct stat written {};
  struct stat named {};
  if (::fstat(fd_, &written) != 0)
    throw Failure(Error::OutputReplaced,
                  std::string("the file written could not be examined: ") + std::strerror(errno));
  // lstat examines the name itself, so a symbolic link shows up as a link and not as its target.
  if (::lstat(name, &named) != 0) {
    throw Failure(Error::OutputReplaced,
                  std::string(name) +
                      " was removed during the run; the records are lost: " + std::strerror(errno));
  }
  // Device and inode together identify a file; one with no links left has no name that could
  // match.
  const auto same_file = [&](const struct stat& other) {
    return written.st_nlink != 0 && written.st_dev == other.st_dev &&
           written.st_ino == other.st_ino;
  };
  if (!same_file(named)) {
    struct stat target {};
    if (S_ISLNK(named.st_mode) && ::stat(name, &target) == 0 && same_file(target)) {
      throw Failure(Error::OutputReplaced,
                    std::string(name) +
                        " was replaced during the run by a symbolic link to the file written; "
                        "the records are in that file, but " +
                        name + " is no longer the file itself");
    }
    throw Failure(
        Error::OutputReplaced,
        std::string(name) + " was replaced by another file during the run; the records are lost");
  }
  expect_records();
}

// Reads the file back through the run's own descriptor: a truncation part
// way through the run leaves zeros where the first records were, although
// later writes grow the file back to its full length.
void RecordFile::expect_records() const {
  const std::vector<std::byte>& expected = written_.bytes();
  const auto changed = [](const std::string& what) {
    return Failure(Error::OutputReplaced,
                   "TOV.INT was changed by another program during the run: " + what);
  };
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    throw Failure(Error::OutputReplaced,
                  std::string("the file written could not be examined: ") + std::strerror(errno));
  // The copy grows in whole records, so equal sizes also let the loop below step by full records.
  if (static_cast<std::uint64_t>(st.st_size) != expected.size()) {
    throw changed("it holds " + std::to_string(st.st_size) + " bytes, the run wrote " +
                  std::to_string(expected.size()));
  }
  RecordBytes found;
  for (std::size_t offset = 0; offset < expected.size(); offset += kRecordSize) {
    std::size_t done = 0;
    while (done < kRecordSize) {
      const ssize_t n =
          ::pread(fd_, found.data() + done, kRecordSize - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw Failure(Error::OutputReplaced,
                      std::string("TOV.INT could not be read back: ") + std::strerror(errno));
      // The size matched a moment ago, so an early end means the file shrank since then.
      if (n == 0) throw changed("it was cut short while it was read back");
      done += static_cast<std::size_t>(n);
    }
    if (std::memcmp(found.data(), expected.data() + offset, kRecordSize) != 0) {
      throw changed("record " + std::to_string(offset / kRecordSize + 1) +
                    " no longer holds what the run wrote");
    }
  }
}

void RecordFile::close() {
  const int fd = fd_;
  // Cleared before the result is known, so the destructor does not close the descriptor a second
  // time when this throws.
  fd_ = -1;
  if (::close(fd) != 0)
    throw Failure(Error::OutputClose,
                  std::string("closing TOV.INT failed: ") + std::strerror(errno));
}

void write_record(RecordSink& sink, std::int16_t number, std::span<const Field> layout,
                  const Workspace& workspace, std::int16_t n) {
  if (number <= 0) {
    throw Failure(Error::RecordNumber,
                  "record number " + std::to_string(number) + " is not 1 or more");
  }
  std::size_t size = 0;
  if (sink.keeps_records()) {
    RecordBytes record;
    size = pack_record(layout, workspace, n, record);
    sink.store(number, record);
  } else {
    size = list_size(layout, n);
  }
  // Tested after the store, because the first 300 bytes must be in the sink when this fails.
  if (size > kRecordSize) {
    throw Failure(Error::RecordTooLong, "record " + std::to_string(number) + " holds " +
                                            std::to_string(size) +
                                            " bytes; only the first 300 were written");
  }
}

}  // namespace tov
