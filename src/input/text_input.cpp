#include "input/text_input.h"

#include <algorithm>
#include <cstring>

#include "core/failure.h"
#include "input/input_observer.h"

namespace tov {
namespace {

// Counts line feeds 64 bytes at a time, in a loop of fixed length that the
// compiler turns into vector compares.
std::uint64_t count_line_feeds(const char* from, const char* end) {
  constexpr std::ptrdiff_t kChunk = 64;
  std::uint64_t count = 0;
  for (; end - from >= kChunk; from += kChunk) {
    unsigned char in_chunk = 0;  // at most 64
    for (std::ptrdiff_t i = 0; i < kChunk; ++i)
      in_chunk += from[i] == '\n' ? 1 : 0;
    count += in_chunk;
  }
  for (; from < end; ++from)
    count += *from == '\n' ? 1 : 0;
  return count;
}

bool is_indent(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == ' ' || c == '\t' || byte == 0xEF || byte == 0xBB || byte == 0xBF;
}

}  // namespace

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<char> buffer) {
  if (offset >= data_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(buffer.size(), data_.size() - offset);
  std::memcpy(buffer.data(), data_.data() + offset, n);
  return n;
}

TextInput::TextInput(ByteSource& source, std::size_t block_size)
    : source_(source), buffer_(new char[block_size]), capacity_(block_size) {}

bool TextInput::refill(std::size_t size) {
  if (exhausted_) return false;
  block_offset_ += len_;
  pos_ = 0;
  len_ = source_.read_at(block_offset_, {buffer_.get(), size});
  if (len_ == 0) exhausted_ = true;
  return len_ != 0;
}

void TextInput::begin_line() {
  if (at_end()) {
    Failure failure(
        Error::EndOfFile,
        "end of file: the section is missing from TOV.SQN, or it holds too few lines or values");
    failure.location().at_end_of_input = true;
    throw failure;
  }
}

void TextInput::skip_line() {
  for (;;) {
    if (pos_ == len_ && !refill()) return;
    const void* nl = std::memchr(buffer_.get() + pos_, '\n', len_ - pos_);
    if (nl != nullptr) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.get()) + 1;
      ++line_;
      return;
    }
    pos_ = len_;
  }
}

bool TextInput::skip_to_line_starting_with(char first, InputObserver* observer) {
  // Lines that do not start with `first` are passed over a block at a time:
  // a search for `first` and a count of the line feeds before the hit.
  bool line_start = true;  // the position is at the start of a line
  for (;;) {
    if (pos_ == len_ && !refill()) return false;
    const char* const base = buffer_.get();
    const char* const from = base + pos_;
    const char* const end = base + len_;
    if (line_start && *from == first) return true;
    for (const char* at = from + 1; at < end; ++at) {
      at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(end - at)));
      if (at == nullptr) break;
      if (at[-1] == '\n') {
        line_ += count_line_feeds(from, at);
        pos_ = static_cast<std::size_t>(at - base);
        return true;
      }
      if (observer != nullptr) report_indented(from, at, end, line_start, *observer);
    }
    line_ += count_line_feeds(from, end);
    line_start = end[-1] == '\n';
    pos_ = len_;
  }
}

void TextInput::report_indented(const char* from, const char* at, const char* end, bool line_start,
                                InputObserver& observer) const {
  const char* begin = at;
  while (begin > from && is_indent(begin[-1]))
    --begin;
  if (begin == from ? !line_start : begin[-1] != '\n') return;
  const char* stop = at + std::min<std::ptrdiff_t>(end - at, 16);
  stop = std::find(at, stop, '\n');
  const LinePosition line{block_offset_ + static_cast<std::uint64_t>(begin - buffer_.get()),
                          line_ + count_line_feeds(from, begin)};
  observer.indented_bracket(line, std::string_view(begin, static_cast<std::size_t>(stop - begin)));
}

void TextInput::seek(LinePosition where) {
  line_ = where.line;
  if (where.offset >= block_offset_ && where.offset <= block_offset_ + len_) {
    pos_ = static_cast<std::size_t>(where.offset - block_offset_);
    return;
  }
  block_offset_ = where.offset;
  pos_ = len_ = 0;
  exhausted_ = false;
  refill(std::min(capacity_, kSeekReadSize));
}

}  // namespace tov
