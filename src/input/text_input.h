// Line-oriented access to the input text, read in large blocks from a byte
// source. The line rules live here: a line ends at a line feed (the last line
// needs none), and a carriage return ends the readable part of its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tov {

class InputObserver;

/// Random-access bytes of the input. `read_at` returns how many bytes it
/// placed in `buffer` (0 only at the end of the data) and raises a Failure
/// (InputRead) when the system refuses.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t read_at(std::uint64_t offset, std::span<char> buffer) = 0;
};

/// Input held in memory, for tests and fuzzers. Does not copy `data`.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data) {}
  std::size_t read_at(std::uint64_t offset, std::span<char> buffer) override;

 private:
  std::string_view data_;
};

/// The number of line feeds in `text`, counted 64 bytes at a time.
std::uint64_t count_line_feeds(std::string_view text);

/// A position in the input: a byte offset at the start of a line, with that
/// line's number counted from 1.
struct LinePosition {
  std::uint64_t offset = 0;
  std::uint64_t line = 1;
};

/// Returned by `TextInput::peek` at the end of the readable part of a line.
inline constexpr int kLineEnd = -1;

/// A cursor over the lines of the input. It moves forward only, except by
/// `seek`. The buffer is allocated once; no operation allocates.
class TextInput {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  /// The first read after a seek out of the buffer: a section is short.
  static constexpr std::size_t kSeekReadSize = 4 * 1024;

  explicit TextInput(ByteSource& source, std::size_t block_size = kBlockSize);

  /// True when no byte is left at the position: at the start of a line this
  /// means there is no further line.
  bool at_end() { return pos_ == len_ && !refill(); }

  /// Fails with EndOfFile unless a line starts at the position.
  void begin_line();

  /// The next character of the readable part of the current line, or
  /// kLineEnd at a line feed, a carriage return or the end of the input.
  int peek() {
    if (pos_ == len_ && !refill()) return kLineEnd;
    const char c = buffer_[pos_];
    if (c == '\n' || c == '\r') return kLineEnd;
    return static_cast<unsigned char>(c);
  }

  /// Moves past the character that `peek` returned; never past a line end.
  void advance() { ++pos_; }

  /// Moves to the start of the next line, past whatever is left of this one
  /// (readable or not), or to the end of the input.
  void skip_line();

  /// From a line start, moves to the start of the first line, this one
  /// included, whose first byte is `first`, counting the lines passed.
  /// Returns false, at the end of the input, when there is none. An
  /// observer is told of every `first` passed that has only blanks, tabs or
  /// a byte order mark before it on its line, also where that line crosses
  /// the end of a block; the cost stays linear in the bytes passed.
  bool skip_to_line_starting_with(char first, InputObserver* observer = nullptr);

  /// The number of the line the position is on, counted from 1.
  std::uint64_t line_number() const { return line_; }

  /// The position, valid as a target of `seek` when taken at a line start.
  LinePosition position() const { return {block_offset_ + pos_, line_}; }

  /// Moves to a line start taken earlier with `position`.
  void seek(LinePosition where);

  /// Hands every byte read from now on to `observer` (`bytes_read`), each
  /// once and in order from the start of the input, as blocks are read.
  void pass_bytes_to(InputObserver* observer) { byte_observer_ = observer; }

 private:
  bool refill() { return refill(capacity_); }
  bool refill(std::size_t size);
  void pass_bytes();

  // Line numbers of the positions of a block, counted as the scan moves on
  // (to positions that never go back), so that each byte is counted once.
  struct LineCounter {
    const char* counted;
    std::uint64_t lines;
    std::uint64_t at(const char* to);
  };
  // Indented brackets only counted, in the block being passed.
  struct IndentedCounts {
    std::uint64_t plain = 0;
    std::uint64_t after_byte_order_mark = 0;
    void pass_to(InputObserver& observer);
  };
  static constexpr std::size_t kMarkerWord = 5;  // "[rec="
  // A line that holds only blanks, tabs and byte order mark bytes so far.
  struct IndentedLine {
    bool open = false;
    LinePosition start;
    bool after_byte_order_mark = false;
  };
  std::uint64_t offset_of(const char* in_buffer) const {
    return block_offset_ + static_cast<std::uint64_t>(in_buffer - buffer_.get());
  }
  IndentedLine open_line_at(const char* from, const char* end, IndentedLine open,
                            LineCounter& lines) const;
  // The full report of an indented bracket at `at` whose indent begins at
  // `begin`, with the bytes after it read on from the source where the
  // block ends before them.
  void report_indented(const char* from, const char* begin, const char* at, const char* end,
                       const IndentedLine& open, LineCounter& lines, InputObserver& observer,
                       bool after_byte_order_mark, bool count_only, IndentedCounts& counted);

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::uint64_t block_offset_ = 0;  // file offset of buffer_[0]
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::uint64_t line_ = 1;
  bool exhausted_ = false;  // the source returned 0 at block_offset_ + len_
  InputObserver* byte_observer_ = nullptr;
  std::uint64_t passed_to_ = 0;  // the bytes before this offset went to byte_observer_
  bool end_passed_ = false;
};

}  // namespace tov
