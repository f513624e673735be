/*
 * Reads one list of numbers into typed targets. read_free_format cuts the input into tokens at
 * blanks, commas, slashes and line ends, expands repeats such as 3*1.5, and passes each value's
 * text to the integer or real parser that its target calls for. Null values and a slash leave
 * targets as they were. The parsers know nothing of where their text came from, so the reader adds
 * the line to their failures. An optional observer learns how targets were settled and what text
 * was passed over.
 */
#include "input/free_format.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <string>

#include <fast_float/fast_float.h>

#include "core/escape.h"
#include "core/failure.h"

namespace tov {
namespace {

constexpr std::size_t kMaxValueLength = 100;
// Room for a repeat count, its star and a value of the longest length.
constexpr std::size_t kMaxTokenLength = 2 * kMaxValueLength + 1;
constexpr int kSignificantDigits = 18;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

[[noreturn]] void reject(Error error, std::string_view what, std::string_view text) {
  // Text that begins like a section marker means the values ran out early, so the message says
  // that instead of calling the marker a bad number. The error code stays the caller's.
  if (text.starts_with("[rec=")) {
    throw Failure(error, "too few values in this section: the read ran into the marker line " +
                             quoted(text, Escape::ReportText));
  }
  throw Failure(error, std::string(what) + " " + quoted(text, Escape::ReportText));
}

void reject_non_numbers(std::string_view text) {
  if (text.empty()) return;
  if (text.front() == '\'' || text.front() == '"')
    reject(Error::NotANumber, "quoted text where a number belongs:", text);
  if (text.front() == '(')
    reject(Error::NotANumber, "a parenthesised pair where a number belongs:", text);
}

// Tells the observer what the read passes over from the position to the end
// of the line (the first kObservedRest characters of it).
void report_rest(TextInput& input, std::uint64_t line_offset, InputObserver& observer,
                 bool after_slash, bool whole_line) {
  std::array<char, InputObserver::kObservedRest> rest;
  const std::uint64_t column = input.position().offset - line_offset + 1;
  std::size_t length = 0;
  for (int c; length < rest.size() && (c = input.peek()) != kLineEnd; input.advance())
    rest[length++] = static_cast<char>(c);
  // With nothing left on the line, length is 0 and the last column is one less than the first: an
  // empty span.
  const InputSpan where{input.line_number(), line_offset, column, column + length - 1};
  observer.rest_discarded(where, std::string_view(rest.data(), length), after_slash, whole_line);
}

}  // namespace

std::int16_t parse_int16_value(std::string_view text) {
  reject_non_numbers(text);
  if (text.size() > kMaxValueLength)
    reject(Error::ValueTooLong, "value longer than 100 characters:", text.substr(0, 20));
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) reject(Error::BadInteger, "bad integer", text);
  long value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) reject(Error::BadInteger, "bad integer", text);
    // Held at 100000, which is outside the 16-bit range, so a hundred digits cannot overflow and
    // are still refused below. Scanning goes on, so a later bad character is reported as such.
    value = std::min(value * 10 + (text[i] - '0'), 100000L);
  }
  if (negative) value = -value;
  if (value < INT16_MIN || value > INT16_MAX)
    reject(Error::IntegerRange, "integer outside -32768 to 32767:", text);
  return static_cast<std::int16_t>(value);
}

float parse_float_value(std::string_view text) {
  reject_non_numbers(text);
  if (text.size() > kMaxValueLength)
    reject(Error::ValueTooLong, "value longer than 100 characters:", text.substr(0, 20));

  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // Mantissa: digits with at most one decimal point anywhere.
  char digits[kMaxValueLength];
  int digit_count = 0;
  int before_point = -1;  // digits before the point, once it is seen
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      digits[digit_count++] = c;
    } else if (c == '.' && before_point < 0) {
      // The point is not stored, only its place: "12.5" gives the digits 125 with before_point 2.
      // A second point ends the mantissa and is refused as a bad exponent.
      before_point = digit_count;
    } else {
      break;
    }
  }
  if (digit_count == 0) reject(Error::BadReal, "bad real number", text);
  if (before_point < 0) before_point = digit_count;

  // Exponent: E or D in either case, or a bare sign, then at least one digit.
  long exponent = 0;
  if (i < text.size()) {
    const char c = text[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D')
      ++i;
    else if (c != '+' && c != '-')
      reject(Error::BadReal, "bad real number", text);
    // A bare sign has not been consumed yet and is read here as the exponent's own: "1.5-3" is
    // 0.0015.
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    if (i == text.size()) reject(Error::BadReal, "bad real number", text);
    for (; i < text.size(); ++i) {
      if (!is_digit(text[i])) reject(Error::BadReal, "bad real number", text);
      // The cap prevents overflow and is far beyond what the at most 100 digits could offset, so
      // the range tests on scale come out the same.
      exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000L);
    }
    if (exponent_negative) exponent = -exponent;
  }

  int first = 0;
  while (first < digit_count && digits[first] == '0')
    ++first;
  if (first == digit_count) return 0.0f;  // any zero, "-0" included, is +0.0

  // value = 0.d1 d2 d3 ... x 10^scale, converted from its first 18 digits.
  const long scale = before_point - first + exponent;
  // Digits past the 18th are dropped, not rounded; scale already accounts for their places.
  const int kept = std::min(digit_count - first, kSignificantDigits);
  if (scale > 40) reject(Error::RealRange, "real number too large for a 32-bit float:", text);
  double magnitude = 0.0;
  // Smaller scales skip the conversion and leave magnitude at 0, which also keeps the exponent
  // text short enough for the buffer.
  if (scale >= -400) {
    char normal[kSignificantDigits + 8];
    char* end = std::copy(digits + first, digits + first + kept, normal);
    *end++ = 'e';
    end = std::to_chars(end, normal + sizeof normal, scale - kept).ptr;
    // The text is digits and an exponent inside the double's range (scale is
    // at most 40), so the conversion cannot fail; an underflow gives 0.
    fast_float::from_chars(normal, end, magnitude);
  }
  // Compared as a double, before narrowing, so a value just above FLT_MAX is refused even where
  // rounding would bring it back to FLT_MAX.
  if (magnitude > FLT_MAX)
    reject(Error::RealRange, "real number too large for a 32-bit float:", text);
  const float value = static_cast<float>(magnitude);
  return negative ? -value : value;
}

void read_free_format(TextInput& input, std::span<const Target> targets, InputObserver* observer) {
  input.begin_line();
  std::uint64_t line_offset = input.position().offset;  // start of the line being read
  std::size_t next = 0;
  // Starting as true makes a leading comma a null value: ",5" skips the first target and puts 5 in
  // the second. In "1,,3" the first comma only ends the 1, and the second is the null.
  bool after_comma = true;        // the separator before the next item is a comma
  bool star_passed_line = false;  // the last item was "r*" directly before a line end
  std::array<char, kMaxTokenLength> token;

  auto store = [&](std::string_view text, const Target& target) {
    if (target.kind() == Target::Kind::Int16)
      target.as_int16() = parse_int16_value(text);
    else
      target.as_float() = parse_float_value(text);
  };

  while (next < targets.size()) {
    int c = input.peek();
    while (c == ' ' || c == '\t' || c == kLineEnd) {
      if (c == kLineEnd) {
        input.skip_line();
        input.begin_line();
        // Taken again after every line change, because columns are counted from it. A line end
        // leaves after_comma alone, so it separates items like a blank.
        line_offset = input.position().offset;
      } else {
        input.advance();
      }
      c = input.peek();
    }
    // Cleared whenever the loop goes on to another item, so it stays set only if the "r*" settled
    // the last target.
    star_passed_line = false;
    if (c == ',') {
      input.advance();
      if (after_comma) {  // two commas in a row: a null value
        if (observer != nullptr) observer->value_settled(next, ValueOrigin::Null, {}, {});
        ++next;
      }
      after_comma = true;
      continue;
    }
    if (c == '/') break;
    after_comma = false;

    const std::uint64_t line = input.line_number();
    const std::uint64_t column = input.position().offset - line_offset + 1;
    std::size_t length = 0;
    for (; c != ' ' && c != '\t' && c != ',' && c != '/' && c != kLineEnd; c = input.peek()) {
      if (length == token.size()) {
        if (observer != nullptr) {
          observer->value_rejected(next, {line, line_offset, column, column + length - 1},
                                   std::string_view(token.data(), length));
        }
        Failure failure(Error::ValueTooLong,
                        "value longer than 100 characters: " +
                            quoted(std::string_view(token.data(), 20), Escape::ReportText));
        failure.location().line = line;
        throw failure;
      }
      token[length++] = static_cast<char>(c);
      input.advance();
    }
    const std::string_view text(token.data(), length);
    const InputSpan where{line, line_offset, column, column + length - 1};
    // next moves on before a value is parsed, so this keeps the index to report if the item is
    // rejected.
    const std::size_t first_target = next;

    try {
      const std::size_t star = text.find('*');
      if (star == std::string_view::npos) {
        store(text, targets[next++]);
        if (observer != nullptr)
          observer->value_settled(first_target, ValueOrigin::Value, where, text);
        continue;
      }
      const std::string_view count_text = text.substr(0, star);
      const std::string_view value = text.substr(star + 1);
      std::size_t count = 0;
      for (char d : count_text) {
        if (!is_digit(d)) reject(Error::BadRepeat, "bad repeat count in", text);
        // Capped at one more than the number of targets: no overflow, yet still large enough to be
        // seen as too many. With 5 targets, "99*0" counts as 6.
        count = std::min<std::size_t>(count * 10 + (d - '0'), targets.size() + 1);
      }
      if (count == 0) reject(Error::BadRepeat, "repeat count of zero or none in", text);
      if (value.find('*') != std::string_view::npos)
        reject(Error::BadRepeat, "second star in", text);
      // Must come before count is cut to the targets that remain, or the excess would no longer
      // show.
      if (observer != nullptr && count > targets.size() - next) observer->repeat_cut(where, text);
      count = std::min(count, targets.size() - next);
      if (value.empty()) {
        if (observer != nullptr) {
          for (std::size_t k = 0; k < count; ++k)
            observer->value_settled(next + k, ValueOrigin::Null, where, text);
        }
        next += count;  // r null values
        star_passed_line = c == kLineEnd;
      } else {
        // The text is parsed afresh for each target, since one repeat can cover both integer and
        // real targets. A failure part way leaves the earlier ones stored.
        for (; count > 0; --count) {
          store(value, targets[next++]);
          if (observer != nullptr)
            observer->value_settled(next - 1, ValueOrigin::Repeat, where, text);
        }
      }
    } catch (Failure& failure) {
      failure.location().line = line;
      if (observer != nullptr) observer->value_rejected(first_target, where, text);
      throw;
    }
  }
  // Discard the rest of the line the read ended on; after "r*" at a line end
  // that line is the whole next one.
  if (observer != nullptr) {
    // Only a slash leaves the loop with targets unfilled, so this comparison is enough to
    // recognise it.
    const bool slash = next < targets.size();
    for (std::size_t k = next; k < targets.size(); ++k)
      observer->value_settled(k, ValueOrigin::Unchanged, {}, {});
    // Steps over the slash so that the reported rest begins after it.
    if (slash) input.advance();
    report_rest(input, line_offset, *observer, slash, false);
  }
  input.skip_line();
  // For example, a final "2*" at the end of a line discards the following line too, and the next
  // read starts after that one.
  if (star_passed_line) {
    if (observer != nullptr) report_rest(input, input.position().offset, *observer, false, true);
    input.skip_line();
  }
}

}  // namespace tov
