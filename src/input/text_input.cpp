#include "input/text_input.h"

#include <algorithm>
#include <cstring>

#include "driver/failure.h"

namespace tov {

std::size_t MemorySource::read_at(std::uint64_t offset, std::span<char> buffer) {
  if (offset >= data_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(buffer.size(), data_.size() - offset);
  std::memcpy(buffer.data(), data_.data() + offset, n);
  return n;
}

TextInput::TextInput(ByteSource& source, std::size_t block_size)
    : source_(source), buffer_(new char[block_size]), capacity_(block_size) {}

bool TextInput::refill() {
  if (exhausted_) return false;
  block_offset_ += len_;
  pos_ = 0;
  len_ = source_.read_at(block_offset_, {buffer_.get(), capacity_});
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

void TextInput::seek(LinePosition where) {
  line_ = where.line;
  if (where.offset >= block_offset_ && where.offset <= block_offset_ + len_) {
    pos_ = static_cast<std::size_t>(where.offset - block_offset_);
    return;
  }
  block_offset_ = where.offset;
  pos_ = len_ = 0;
  exhausted_ = false;
  refill();
}

}  // namespace tov
