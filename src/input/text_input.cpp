#include "input/text_input.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/failure.h"
#include "input/input_observer.h"

namespace tov {
namespace {

// Line feeds 64 bytes at a time, in a loop of fixed length that the
// compiler turns into vector compares.
std::uint64_t line_feeds_between(const char* from, const char* end) {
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

// Indent bytes by kind: 0 is none, bit 0 any indent byte (a blank, a tab,
// a byte of a byte order mark), bit 1 the first byte of a byte order mark.
constexpr std::array<unsigned char, 256> kIndentKinds = [] {
  std::array<unsigned char, 256> kinds{};
  kinds[' '] = kinds['\t'] = kinds[0xBB] = kinds[0xBF] = 1;
  kinds[0xEF] = 3;
  return kinds;
}();

bool is_indent(char c) {
  return kIndentKinds[static_cast<unsigned char>(c)] != 0;
}

// Where the run of indent bytes (blanks, tabs, byte order mark bytes) that
// ends at `end` begins, when it is longer than 16 bytes: 64 bytes at a time,
// in a loop of fixed length that the compiler turns into vector compares,
// so that a line of blanks costs about what a search for "[" in it costs.
const char* long_indent_before(const char* from, const char* end) {
  constexpr std::ptrdiff_t kChunk = 64;
  for (; end - from >= kChunk; end -= kChunk) {
    const char* const chunk = end - kChunk;
    unsigned char indent = 0;  // at most 64
    for (std::ptrdiff_t i = 0; i < kChunk; ++i) {
      const auto c = static_cast<unsigned char>(chunk[i]);
      indent += (c == ' ') | (c == '\t') | (c == 0xEF) | (c == 0xBB) | (c == 0xBF);
    }
    if (indent != kChunk) break;
  }
  while (end > from && is_indent(end[-1]))
    --end;
  return end;
}

// Whether a byte of a byte order mark stands in an indent.
bool holds_byte_order_mark(const char* begin, const char* end) {
  if (end - begin > 16)
    return std::memchr(begin, 0xEF, static_cast<std::size_t>(end - begin)) != nullptr;
  for (; begin < end; ++begin)
    if (*begin == '\xEF') return true;
  return false;
}

struct Indent {
  const char* begin;     // where it begins
  bool byte_order_mark;  // a byte order mark byte stands in it
};

// The indent that ends at `at` (before a bracket, or at the end of a block),
// not before `from`: byte by byte, since most are short, then 64 bytes at a
// time. Kept out of line, so that the reader's loop over brackets stays
// short.
[[gnu::noinline]] Indent indent_walked_back(const char* from, const char* at) {
  constexpr std::ptrdiff_t kShort = 16;
  const char* const stop = at - from > kShort ? at - kShort : from;
  const char* begin = at;
  unsigned char kinds = 0;
  for (; begin > stop; --begin) {
    const unsigned char kind = kIndentKinds[static_cast<unsigned char>(begin[-1])];
    if (kind == 0) return {begin, (kinds & 2) != 0};
    kinds |= kind;
  }
  if (begin == from) return {from, (kinds & 2) != 0};
  begin = long_indent_before(from, begin);
  return {begin, holds_byte_order_mark(begin, at)};
}

// The same, with the usual indents at a line start told at once: one blank
// or tab, and a byte order mark that an editor saved before the text.
inline Indent indent_ending_at(const char* from, const char* at) {
  if (at - from >= 4) {
    if ((at[-1] == ' ' || at[-1] == '\t') && at[-2] == '\n') return {at - 1, false};
    if (std::memcmp(at - 4, "\n\xEF\xBB\xBF", 4) == 0) return {at - 3, true};
  }
  return indent_walked_back(from, at);
}

}  // namespace

std::uint64_t count_line_feeds(std::string_view text) {
  return line_feeds_between(text.data(), text.data() + text.size());
}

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
  if (byte_observer_ != nullptr) pass_bytes();
  return len_ != 0;
}

// A block starts on line `line_`: the position is at its start. After a
// seek a block may begin before bytes already passed, never after them.
void TextInput::pass_bytes() {
  const std::uint64_t end = block_offset_ + len_;
  if (end_passed_ || block_offset_ > passed_to_ || (len_ != 0 && end <= passed_to_)) return;
  if (len_ == 0) {
    end_passed_ = block_offset_ == passed_to_;
    if (end_passed_) byte_observer_->bytes_read(passed_to_, line_, {});
    return;
  }
  const auto skipped = static_cast<std::size_t>(passed_to_ - block_offset_);
  const std::uint64_t line = line_ + line_feeds_between(buffer_.get(), buffer_.get() + skipped);
  byte_observer_->bytes_read(passed_to_, line, {buffer_.get() + skipped, len_ - skipped});
  passed_to_ = end;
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
  IndentedLine open;       // the line the block ends in, if it holds only indent so far
  for (;;) {
    if (pos_ == len_ && !refill()) return false;
    const char* const base = buffer_.get();
    const char* const from = base + pos_;
    const char* const end = base + len_;
    if (line_start && *from == first) return true;
    if (line_start) open = {true, position(), false};
    LineCounter lines{from, line_};
    const bool count_only = observer != nullptr && observer->counts_indented_brackets_only();
    IndentedCounts counted;
    // Only a "[" that begins a marker word in any case is reported, and a
    // cheap look at its first bytes rejects the others: a line of brackets
    // alone then costs what it costs the conversion. Counted only, a bracket
    // costs no call.
    const auto look_at = [&](const char* at) {
      const bool word_here = end - at >= static_cast<std::ptrdiff_t>(kMarkerWord);
      if (word_here ? !begins_marker_word_in_any_case({at, kMarkerWord})
                    : end - at >= 2 && (at[1] | 0x20) != 'r')
        return;
      const auto [begin, byte_order_mark] = indent_ending_at(from, at);
      if (begin > from ? begin[-1] != '\n' : !open.open) return;
      const bool after_byte_order_mark =
          byte_order_mark || (begin == from && open.after_byte_order_mark);
      if (count_only && word_here) {
        ++(after_byte_order_mark ? counted.after_byte_order_mark : counted.plain);
        return;
      }
      report_indented(from, begin, at, end, open, lines, *observer, after_byte_order_mark,
                      count_only, counted);
    };
    // A first byte not at a line start may still follow an indent that
    // began in the block before.
    if (observer != nullptr && *from == first) look_at(from);
    for (const char* at = from + 1; at < end; ++at) {
      at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(end - at)));
      if (at == nullptr) break;
      if (at[-1] == '\n') {
        line_ = lines.at(at);
        pos_ = static_cast<std::size_t>(at - base);
        if (observer != nullptr) counted.pass_to(*observer);
        return true;
      }
      if (observer != nullptr) look_at(at);
    }
    if (observer != nullptr) {
      open = open_line_at(from, end, open, lines);
      counted.pass_to(*observer);
    }
    line_ = lines.at(end);
    line_start = end[-1] == '\n';
    pos_ = len_;
  }
}

std::uint64_t TextInput::LineCounter::at(const char* to) {
  lines += line_feeds_between(counted, to);
  counted = to;
  return lines;
}

void TextInput::IndentedCounts::pass_to(InputObserver& observer) {
  if (plain + after_byte_order_mark != 0)
    observer.indented_brackets_counted(plain, after_byte_order_mark);
}

TextInput::IndentedLine TextInput::open_line_at(const char* from, const char* end,
                                                IndentedLine open, LineCounter& lines) const {
  const auto [begin, bom] = indent_ending_at(from, end);
  if (begin > from) {
    if (begin[-1] != '\n') return {};
    return {true, {offset_of(begin), lines.at(begin)}, bom};
  }
  if (!open.open) return {};
  open.after_byte_order_mark = open.after_byte_order_mark || bom;
  return open;
}

void TextInput::report_indented(const char* from, const char* begin, const char* at,
                                const char* end, const IndentedLine& open, LineCounter& lines,
                                InputObserver& observer, bool after_byte_order_mark,
                                bool count_only, IndentedCounts& counted) {
  // What follows, up to 16 bytes of its line, also where they stand in the
  // next block.
  constexpr std::size_t kShown = 16;
  char copied[kShown];
  std::string_view text;
  if (end - at >= static_cast<std::ptrdiff_t>(kShown)) {
    const void* nl = std::memchr(at, '\n', kShown);
    text = {at,
            nl == nullptr ? kShown : static_cast<std::size_t>(static_cast<const char*>(nl) - at)};
  } else {
    std::size_t size = static_cast<std::size_t>(end - at);
    std::memcpy(copied, at, size);
    while (size < kShown) {
      const std::size_t n = source_.read_at(offset_of(at) + size, {copied + size, kShown - size});
      if (n == 0) break;
      size += n;
    }
    size = static_cast<std::size_t>(std::find(copied, copied + size, '\n') - copied);
    text = {copied, size};
    if (!begins_marker_word_in_any_case(text)) return;
  }
  if (count_only) {
    ++(after_byte_order_mark ? counted.after_byte_order_mark : counted.plain);
    return;
  }
  const LinePosition start =
      begin > from ? LinePosition{offset_of(begin), lines.at(begin)} : open.start;
  observer.indented_bracket(start, offset_of(at) - start.offset + 1, after_byte_order_mark, text);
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
