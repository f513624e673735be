// The direct-access record file: 300-byte records addressed by number from 1,
// record r at byte (r-1) x 300. Each record goes to the system in one write
// as soon as it is made; nothing is buffered across records.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "record_layout.h"

namespace tov {

/// Where records go: the real file, or memory in tests and fuzzers.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  /// Stores 300 bytes as record `number` (1 or more), replacing what was
  /// there. Raises a Failure (OutputWrite) when the bytes are not all stored.
  virtual void store(std::int16_t number, const RecordBytes& record) = 0;
  /// False for a sink that keeps nothing: its records are then not packed
  /// (their size is still figured, and a record too long still fails).
  virtual bool keeps_records() const { return true; }
};

/// Records kept in memory, laid out as the file would be; never-written
/// records below the highest are zero bytes.
class MemoryRecords final : public RecordSink {
 public:
  void store(std::int16_t number, const RecordBytes& record) override;
  const std::vector<std::byte>& bytes() const { return bytes_; }

 private:
  std::vector<std::byte> bytes_;
};

/// TOV.INT on disk, through a file descriptor the caller opened for reading
/// and writing, new and empty. A record is in the file whole or not at all:
/// when a write that would extend the file stores only part of a record, the
/// file is cut back to its length before that write. A copy of every record
/// stored is kept (the file is a few KB), so that the file can be compared
/// with what the run wrote.
class RecordFile final : public RecordSink {
 public:
  explicit RecordFile(int fd);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile() override;

  void store(std::int16_t number, const RecordBytes& record) override;
  /// Raises OutputReplaced unless `name` (in the current directory) is still
  /// this file (not removed, renamed away or replaced by another file or a
  /// link) and the file still holds exactly the records stored (not cut
  /// short, grown or written over by another program).
  void expect_named(const char* name) const;
  /// Closes and keeps the file; raises OutputClose if the system reports an error.
  void close();

 private:
  void expect_records() const;

  int fd_;
  std::uint64_t size_ = 0;  // the length of the file: whole records only
  MemoryRecords written_;
};

/// Writes record `number` from a list of fields for gear count n: fails
/// (RecordNumber) with nothing written for a number of 0 or less; writes the
/// first 300 bytes and then fails (RecordTooLong) for a list over 300 bytes.
void write_record(RecordSink& sink, std::int16_t number, std::span<const Field> layout,
                  const Workspace& workspace, std::int16_t n);

}  // namespace tov
