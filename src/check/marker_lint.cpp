#include "check/marker_lint.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "check/number_text.h"

namespace tov {
namespace {

bool first_number_before(const std::pair<std::int16_t, std::uint64_t>& marker, int number) {
  return marker.first < number;
}

// What a malformed marker may have between "[rec" and its number.
bool between_word_and_number(char c) {
  return c == ' ' || c == '\t' || c == ':' || c == '=' || c == '-' || c == '#';
}

// The marker-like line whose opening stands at `at`, if it is one: `text`
// holds its line from `line_start` on (at least 24 bytes of it where the
// file has them), `at - line_start` bytes of blanks and tabs come first.
std::optional<MarkerLint::NearMiss> marker_like_at(std::string_view text, std::size_t line_start,
                                                   std::size_t at) {
  constexpr std::size_t kHead = 24;  // what is looked at of a line
  // The line's end is looked for only where it matters: "rec" holds none.
  const std::string_view head = text.substr(line_start, kHead);
  const std::size_t first = at - line_start;
  if (first + 4 > head.size()) return std::nullopt;
  if ((head[first + 1] | 0x20) != 'r' || (head[first + 2] | 0x20) != 'e' ||
      (head[first + 3] | 0x20) != 'c')
    return std::nullopt;
  std::size_t digit = first + 4;
  while (digit < head.size() && digit <= first + 7 && head[digit] != '\n' &&
         (head[digit] < '0' || head[digit] > '9'))
    ++digit;
  if (digit == head.size() || digit > first + 7 || head[digit] == '\n') return std::nullopt;
  int number = 0;
  for (std::size_t i = digit; i < head.size() && i < digit + 5 && head[i] >= '0' && head[i] <= '9';
       ++i)
    number = number * 10 + (head[i] - '0');
  return MarkerLint::NearMiss{number, {0, 0, first + 1, digit}};
}

// What a look at an opening needs around it: the bytes of its line after
// it, and the blanks and tabs before it with the line feed before those.
constexpr std::size_t kAhead = 24;
constexpr std::size_t kBehind = 32;

// Whether an opening stands in `text`: most text has none in a whole block,
// which then is neither copied nor searched.
bool holds_opening(std::string_view text) {
  for (const char c : {'[', '(', '{', '<'})
    if (std::memchr(text.data(), c, text.size()) != nullptr) return true;
  return false;
}

}  // namespace

MarkerLikeScan::MarkerLikeScan(std::size_t limit, std::size_t block_size)
    : limit_(limit), block_size_(block_size) {}

void MarkerLikeScan::take(std::string_view bytes, std::uint64_t line) {
  static_assert(kCarried == kBehind + kAhead);
  if (finished()) return;
  if (bytes.empty()) {
    at_end_ = true;
    known_offset_ = taken();
    known_line_ = line;
    search({carry_, size_}, start_, size_);
    return;
  }
  while (!bytes.empty() && !finished()) {
    const std::string_view piece = bytes.substr(0, block_size_);
    append(piece, line);
    bytes.remove_prefix(piece.size());
    if (!bytes.empty()) line += count_line_feeds(piece);
  }
}

// The openings of a piece are looked at where it stands, but for those
// near its start, which the bytes before it carried over from the last
// piece reach: those are looked at in a copy of both.
void MarkerLikeScan::append(std::string_view piece, std::uint64_t line) {
  const std::uint64_t offset = taken();
  const std::size_t n = piece.size();
  const auto unsearched = static_cast<std::size_t>(offset - next_);
  const auto carry_over = [&] {
    const std::size_t kept_old = n >= kBehind ? 0 : std::min(size_, kBehind - n);
    const std::size_t kept_new = std::min(n, kBehind);
    std::memmove(carry_, carry_ + (size_ - kept_old), kept_old);
    std::memcpy(carry_ + kept_old, piece.data() + (n - kept_new), kept_new);
    size_ = kept_old + kept_new;
    start_ = offset + n - size_;
    next_ = offset + n;
  };
  known_offset_ = offset;
  known_line_ = line;
  if (n > kCarried && std::memchr(piece.data(), '\n', n) == nullptr) {
    // No line starts in the piece (a long line, or lines that end in CR
    // alone): an opening past its first bytes is not among the first bytes
    // of a line.
    std::memcpy(carry_ + size_, piece.data(), kCarried);
    size_ += kCarried;
    search({carry_, size_}, start_, static_cast<std::size_t>(offset - start_) + kBehind);
    if (!finished()) carry_over();
    return;
  }
  if (!holds_opening(piece) && !holds_opening({carry_ + (size_ - unsearched), unsearched})) {
    // Nothing to look at up to the piece's end: carry over what a look at
    // the next openings needs before them.
    carry_over();
    return;
  }
  const std::size_t head = std::min(n, kCarried);
  std::memcpy(carry_ + size_, piece.data(), head);
  size_ += head;
  if (head == n) {
    search({carry_, size_}, start_, size_ > kAhead ? size_ - kAhead : 0);
    // Carry over what a look at the next openings needs before them.
    const std::uint64_t keep_from = next_ > start_ + kBehind ? next_ - kBehind : start_;
    const auto dropped = static_cast<std::size_t>(keep_from - start_);
    std::memmove(carry_, carry_ + dropped, size_ - dropped);
    size_ -= dropped;
    start_ = keep_from;
    return;
  }
  search({carry_, size_}, start_, static_cast<std::size_t>(offset - start_) + kBehind);
  if (finished()) return;
  known_offset_ = offset;
  known_line_ = line;
  search(piece, offset, n - kAhead);
  std::memcpy(carry_, piece.data() + (n - kCarried), kCarried);
  start_ = offset + n - kCarried;
  size_ = kCarried;
}

std::uint64_t MarkerLikeScan::line_of(std::string_view text, std::uint64_t start,
                                      std::uint64_t offset) {
  // Both offsets stand in `text`.
  const auto in_text = [&](std::uint64_t at) {
    return text.data() + static_cast<std::size_t>(at - start);
  };
  if (offset >= known_offset_)
    known_line_ += count_line_feeds(
        {in_text(known_offset_), static_cast<std::size_t>(offset - known_offset_)});
  else
    known_line_ -=
        count_line_feeds({in_text(offset), static_cast<std::size_t>(known_offset_ - offset)});
  known_offset_ = offset;
  return known_line_;
}

// Looks at the openings from `next_` to `end` (counted from `start`, the
// offset of `text`): 64 bytes at a time, in loops of fixed length that the
// compiler turns into vector compares, for an opening followed by "r" or
// "R" and a digit after it, and only those found are looked at.
void MarkerLikeScan::search(std::string_view text, std::uint64_t start, std::size_t end) {
  constexpr std::size_t kChunk = 64;
  const std::size_t size = text.size();
  const auto look = [&](std::size_t at) {
    std::size_t line_start = at;
    while (line_start > 0 && (text[line_start - 1] == ' ' || text[line_start - 1] == '\t') &&
           at - line_start <= kAhead)
      --line_start;
    if (line_start > 0 ? text[line_start - 1] != '\n' : start != 0) return false;
    std::optional<MarkerLint::NearMiss> miss = marker_like_at(text, line_start, at);
    if (!miss) return false;
    miss->where.line = line_of(text, start, start + line_start);
    miss->where.line_offset = start + line_start;
    found_.push_back(*miss);
    return found_.size() == limit_;
  };
  // An opening a marker-like line may begin with, and "r" or "R" after it.
  const auto opening_at = [&](std::size_t at) {
    const char c = text[at];
    return ((c == '[') | (c == '(') | (c == '{') | (c == '<')) & ((text[at + 1] | 0x20) == 'r');
  };
  // The same with a line feed, blank or tab before it, as a look needs:
  // lines of a byte order mark and "[rec=6]" then cost no look.
  const auto opening_after_indent_at = [&](std::size_t at) {
    const char before = text[at - 1];
    return opening_at(at) & ((before == '\n') | (before == ' ') | (before == '\t'));
  };
  // The same with "ec" after it and a digit among the 4 bytes after that:
  // lines such as " (rec" on every line then cost no look. Reads from the
  // byte before `at` to 7 bytes after it.
  const auto digit = [](char c) { return (c >= '0') & (c <= '9'); };
  const auto candidate_at = [&](std::size_t at) {
    return opening_after_indent_at(at) & ((text[at + 2] | 0x20) == 'e') &
           ((text[at + 3] | 0x20) == 'c') &
           (digit(text[at + 4]) | digit(text[at + 5]) | digit(text[at + 6]) | digit(text[at + 7]));
  };
  std::size_t at = static_cast<std::size_t>(next_ - start);
  // Only the first byte of the input has no byte before it.
  if (at == 0 && end > 0) {
    if (size > 1 && opening_at(0) && look(0)) {
      next_ = start + 1;
      return;
    }
    at = 1;
  }
  // Each loop is a test for any in the 64 bytes, and the next one runs only
  // where it found one. Of the first two, the one that last found none goes
  // first: a text holds much the same bytes throughout.
  const auto any_digit = [&](std::size_t at) {
    constexpr std::size_t kDigits = kChunk + 3;  // 4 to 7 bytes after each opening
    unsigned char digits = 0;                    // at most 67
    for (std::size_t i = 0; i < kDigits; ++i)
      digits += digit(text[at + 4 + i]);
    return digits != 0;
  };
  const auto any_opening = [&](std::size_t at) {
    unsigned char openings = 0;  // at most 64
    for (std::size_t i = 0; i < kChunk; ++i)
      openings += opening_after_indent_at(at + i);
    return openings != 0;
  };
  for (; at + kChunk + kAhead <= size && at + kChunk <= end; at += kChunk) {
    if (openings_first_) {
      if (!any_opening(at)) continue;
      if (!any_digit(at)) {
        openings_first_ = false;
        continue;
      }
    } else {
      if (!any_digit(at)) continue;
      if (!any_opening(at)) {
        openings_first_ = true;
        continue;
      }
    }
    unsigned char candidates[kChunk];
    unsigned char count = 0;
    for (std::size_t i = 0; i < kChunk; ++i) {
      candidates[i] = candidate_at(at + i);
      count += candidates[i];
    }
    if (count == 0) continue;
    for (std::size_t i = 0; i < kChunk; ++i)
      if (candidates[i] && look(at + i)) {
        next_ = start + at + i + 1;
        return;
      }
  }
  for (; at < end; ++at)
    if (at + 1 < size && opening_at(at) && look(at)) {
      next_ = start + at + 1;
      return;
    }
  next_ = start + at;
}

std::vector<MarkerLint::NearMiss> marker_like_lines(ByteSource& source, std::size_t limit,
                                                    std::size_t block_size) {
  MarkerLikeScan scan(limit, block_size);
  const std::unique_ptr<char[]> block(new char[block_size]);
  std::uint64_t line = 1;
  while (!scan.finished()) {
    const std::size_t n = source.read_at(scan.taken(), {block.get(), block_size});
    scan.take({block.get(), n}, line);
    line += count_line_feeds({block.get(), n});
  }
  return scan.found();
}

MarkerLint::MarkerLint(CheckContext& context, Provenance& values, Diagnostics& diagnostics)
    : context_(context), values_(values), diagnostics_(diagnostics) {}

void MarkerLint::bracket_line(const LinePosition& line, const char (&scan)[10]) {
  context_.bracket = line;
  // Every rule below looks at a line that begins "[r" or "[R"; the locator
  // passes every line that starts with "[". Once only counted, each finding
  // is counted without being made, as add_near_miss would count it.
  if ((scan[1] | 0x20) != 'r') return;
  const std::string_view head(scan, 5);
  const InputSpan span{line.line, line.offset, 1, 5};
  const bool marker_word = std::memcmp(scan, "[rec=", 5) == 0;
  if (!marker_word && begins_marker_word_in_any_case(head)) {
    if (counts_indented_brackets_only()) return diagnostics_.count(Rule::MarkerCase);
    add_near_miss(Rule::MarkerCase, span, std::string_view(scan, 10).substr(5),
                  "is no marker: a marker is written \"[rec=\" in lower case",
                  diagnostics_.full() ? std::nullopt
                                      : std::optional<Fix>(Fix{"write the marker in lower case",
                                                               {{line.line, 1, 5, "[rec="}}}));
    return;
  }
  if (!marker_word && (scan[2] | 0x20) == 'e' && (scan[3] | 0x20) == 'c') {
    // "[rec:9]", "[rec 6]", "[rec =7]": a number after something else than "=".
    const std::string_view rest = std::string_view(scan, 10).substr(4);
    std::size_t digit = 0;
    while (digit < rest.size() && between_word_and_number(rest[digit]))
      ++digit;
    if (digit == rest.size() || rest[digit] < '0' || rest[digit] > '9') return;
    if (counts_indented_brackets_only()) return diagnostics_.count(Rule::MarkerMalformed);
    add_near_miss(Rule::MarkerMalformed, {line.line, line.offset, 1, 4 + digit}, rest.substr(digit),
                  "is no marker: a marker is \"[rec=\", the number and \"]\"");
    return;
  }
  if (!marker_word) return;
  if (scan[6] == ']' || scan[7] == ']' || scan[8] == ']' || scan[9] == ']') return;
  if (counts_indented_brackets_only()) return diagnostics_.count(Rule::MarkerUnclosed);
  remember_near_miss(std::string_view(scan, 10).substr(5), span);
  if (diagnostics_.full()) return diagnostics_.count(Rule::MarkerUnclosed);
  const std::string shown = trim(std::string_view(scan, 10));
  Diagnostic d = diagnostics_.make(Rule::MarkerUnclosed, {line.line, line.offset, 1, shown.size()});
  d.message =
      "marker line without \"]\" in columns 7 to 10: its number reads as 0, so no "
      "section is found here";
  const std::size_t wrong = std::string_view(scan, 10).find_first_of(")}>");
  if (wrong != std::string_view::npos && wrong >= 6)
    d.hint = "close the number with \"]\", not \"" + std::string(1, scan[wrong]) + "\"";
  diagnostics_.add(std::move(d));
}

void MarkerLint::marker_passed(const LinePosition& line, std::int16_t number,
                               std::string_view whole_line) {
  if (number < 1) return;
  if (!marker_seen_[static_cast<std::size_t>(number)]) {
    marker_seen_.set(static_cast<std::size_t>(number));
    const auto at = std::lower_bound(markers_.begin(), markers_.end(), number, first_number_before);
    markers_.insert(at, {number, line.line});
    values_.remember_line(line.line, line.offset);
    value_on_marker_line(line, whole_line);
    return;
  }
  if (diagnostics_.full()) return diagnostics_.count(Rule::DuplicateMarker);
  const auto* const it = find_marker(number);
  Diagnostic d = diagnostics_.make(Rule::DuplicateMarker, {line.line, line.offset, 1, 5});
  d.section = number;
  d.message = "a second marker of section " + std::to_string(number) +
              ": every search finds the first one, so the lines after this one are never read";
  d.notes.push_back(diagnostics_.note_at_line(
      it->second, "the first marker of section " + std::to_string(number) + " is here"));
  diagnostics_.add(std::move(d));
}

void MarkerLint::indented_bracket(const LinePosition& line, std::uint64_t column,
                                  bool after_byte_order_mark, std::string_view text) {
  const InputSpan span{line.line, line.offset, column, column + 4};
  add_near_miss(after_byte_order_mark ? Rule::ByteOrderMark : Rule::MarkerIndented, span,
                text.substr(5),
                after_byte_order_mark ? "is no marker: a byte order mark stands before it"
                                      : "is no marker: a marker starts in column 1",
                diagnostics_.full()
                    ? std::nullopt
                    : std::optional<Fix>(Fix{after_byte_order_mark ? "remove the byte order mark"
                                                                   : "start the marker in column 1",
                                             {{line.line, 1, column - 1, ""}}}));
}

void MarkerLint::indented_brackets_counted(std::uint64_t plain,
                                           std::uint64_t after_byte_order_mark) {
  diagnostics_.count(Rule::MarkerIndented, plain);
  diagnostics_.count(Rule::ByteOrderMark, after_byte_order_mark);
}

// "[rec=6]0.349": the section starts on the next line, so the value is
// never read. A short line is all in `whole_line`, a longer one is read.
void MarkerLint::value_on_marker_line(const LinePosition& line, std::string_view whole_line) {
  const std::string text =
      whole_line.empty() ? diagnostics_.source_text(line.offset, 160) : std::string(whole_line);
  const std::size_t close = text.find(']');
  if (close == std::string::npos || close + 1 >= text.size()) return;
  const std::string_view rest = std::string_view(text).substr(close + 1);
  const std::size_t first = rest.find_first_not_of(" \t,");
  if (first == std::string_view::npos) return;
  const std::size_t numbers = leading_numbers(rest.substr(first), false);
  if (numbers == 0) return;
  const std::uint64_t column = close + 2 + first;
  Diagnostic d = diagnostics_.make(Rule::ValueOnMarkerLine,
                                   {line.line, line.offset, column, column + numbers - 1});
  d.message = "the value " + std::string(rest.substr(first, numbers)) +
              " stands on the marker's line and is never read: the section starts on the next "
              "line";
  // Certain only when nothing but values follows the marker.
  if (trim(rest.substr(first + numbers)).empty() && close + 1 < 160)
    d.fixes.push_back({"move the value to the line after the marker",
                       {{line.line, close + 2, column - 1, "\n"}}});
  diagnostics_.add(std::move(d));
}

void MarkerLint::late_failure(const Failure& failure) {
  // An error at the line says already that a search reached it.
  if (!context_.bracket || context_.error_lines.count(context_.bracket->line) != 0) return;
  Diagnostic d = diagnostics_.make(Rule::MarkerUnreached,
                                   {context_.bracket->line, context_.bracket->offset, 1, 10});
  d.message = failure.message() +
              "; no search reaches it, but a search for a section placed "
              "after it would fail here";
  diagnostics_.add(std::move(d));
}

const std::pair<std::int16_t, std::uint64_t>* MarkerLint::find_marker(int number) const {
  const auto it = std::lower_bound(markers_.begin(), markers_.end(), number, first_number_before);
  return it != markers_.end() && it->first == number ? &*it : nullptr;
}

std::optional<std::uint64_t> MarkerLint::first_marker_line(int number) const {
  const auto* const marker = find_marker(number);
  if (marker == nullptr) return std::nullopt;
  return marker->second;
}

void MarkerLint::add_near_miss(Rule rule, const InputSpan& where, std::string_view after_equals,
                               std::string_view what, std::optional<Fix> fix) {
  if (diagnostics_.full()) {
    if (near_misses_.size() < kNearMissesKept) {
      values_.remember_line(where.line, where.line_offset);
      remember_near_miss(after_equals, where);
    }
    return diagnostics_.count(rule);
  }
  values_.remember_line(where.line, where.line_offset);
  Diagnostic d = diagnostics_.make(rule, where);
  const int number = remember_near_miss(after_equals, where);
  d.section = number;
  d.message = "this line " + std::string(what);
  if (number > 0) d.message += "; section " + std::to_string(number) + " is not found by it";
  d.hint =
      "write the marker as [rec=" + (number > 0 ? std::to_string(number) : "N") + "] from column 1";
  const std::size_t index = diagnostics_.add(std::move(d));
  // The rest of the line must make a good marker once the head is mended.
  if (fix && number > 0 && index != Diagnostics::kNotKept) {
    const std::string_view field = after_equals.substr(0, after_equals.find(']'));
    if (after_equals.find(']') <= 4 &&
        field.find_first_not_of(" +-0123456789") == std::string::npos)
      pending_fixes_.push_back({number, index, std::move(*fix)});
  }
}

void MarkerLint::attach_fixes() {
  for (PendingFix& pending : pending_fixes_) {
    if (find_marker(pending.number) != nullptr) continue;
    // Two near misses of one number: which is meant is a guess.
    const auto same =
        std::count_if(pending_fixes_.begin(), pending_fixes_.end(),
                      [&](const PendingFix& other) { return other.number == pending.number; });
    if (same > 1) continue;
    if (Diagnostic* d = diagnostics_.kept(pending.diagnostic)) d->fixes.push_back(pending.fix);
  }
  pending_fixes_.clear();
}

int MarkerLint::remember_near_miss(std::string_view after_equals, const InputSpan& where) {
  int number = 0;
  std::size_t i = 0;
  while (i < after_equals.size() && after_equals[i] == ' ')
    ++i;
  for (; i < after_equals.size() && i < 8 && after_equals[i] >= '0' && after_equals[i] <= '9'; ++i)
    number = number * 10 + (after_equals[i] - '0');
  if (number > 0 && near_misses_.size() < kNearMissesKept) near_misses_.push_back({number, where});
  return number;
}

}  // namespace tov
