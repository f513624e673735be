// TOV.SQN on disk as a byte source.
#pragma once

#include <string>

#include "text_input.h"

namespace tov {

/// Opens TOV.SQN in the current directory for reading, creating it empty
/// when it does not exist (never through a dangling symbolic link). Refuses
/// anything but a regular file, so a FIFO or a device cannot block the run.
/// Raises InputOpen.
class InputFile final : public ByteSource {
 public:
  InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  std::size_t read_at(std::uint64_t offset, std::span<char> buffer) override;
  /// Closes the file; raises InputClose if the system reports an error.
  void close();
  /// Whether TOV.SQN did not exist and this run created it empty.
  bool created() const { return created_; }

 private:
  int fd_ = -1;
  bool created_ = false;
};

/// A file opened by name for reading only: never created, and refused
/// unless it is a regular file. Raises InputOpen with the system's reason.
class ReadOnlyFile final : public ByteSource {
 public:
  explicit ReadOnlyFile(const std::string& path);
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() override;

  std::size_t read_at(std::uint64_t offset, std::span<char> buffer) override;

 private:
  std::string shown_name_;  // the path as its messages show it
  int fd_ = -1;
};

}  // namespace tov
