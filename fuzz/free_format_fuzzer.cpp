// Free-format reads of random text into a random list of integer and float
// targets, checked against a second, deliberately simple reading of the same
// rules: which target gets which value, what an untouched target keeps, where
// the next read starts, and the exact bits of every float stored.
//
// Input: byte 0 the target count, bytes 1-3 the kinds, byte 4 the block size
// of the text input, byte 5 the number of reads; the rest is the text.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "input/free_format.h"
#include "input/text_input.h"
#include "invariant.h"

namespace {

using tov::Target;

// The text as lines: start offsets, readable parts (up to a carriage
// return) and the end offset of the data.
struct Lines {
  std::vector<std::size_t> start;
  std::vector<std::string_view> readable;
  std::size_t size = 0;

  explicit Lines(std::string_view text) : size(text.size()) {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t nl = text.find('\n', at);
      const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      std::string_view line = text.substr(at, end - at);
      line = line.substr(0, line.find('\r'));
      start.push_back(at);
      readable.push_back(line);
      at = nl == std::string_view::npos ? text.size() : nl + 1;
    }
  }
  std::size_t count() const { return start.size(); }
  std::size_t offset_of(std::size_t line) const { return line < count() ? start[line] : size; }
};

struct Expected {
  bool ok = false;
  bool uncertain = false;  // the read may also fail on a value near the largest float
  std::vector<std::optional<std::string>> values;  // the text given to each target, if any
  std::size_t next_line = 0;                       // where the next read starts
};

bool digits_only(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::int16_t> reference_int(std::string_view v) {
  if (v.size() > 100) return std::nullopt;
  std::string_view d = v;
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) d.remove_prefix(1);
  if (!digits_only(d)) return std::nullopt;
  const long long value = std::strtoll(std::string(v).c_str(), nullptr, 10);  // saturates
  if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

// The value as text strtod accepts ("1.5d+3" and "1.5+3" become "1.5e+3"),
// or nothing if it is not a real number; `significant` counts the digits
// from the first non-zero one.
std::optional<std::string> normalised_real(std::string_view v, int& significant, bool& all_zero) {
  if (v.size() > 100) return std::nullopt;
  std::string out;
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) out += v[i++];
  int digits = 0;
  bool point = false;
  significant = 0;
  all_zero = true;
  for (; i < v.size(); ++i) {
    if (v[i] >= '0' && v[i] <= '9') {
      ++digits;
      if (v[i] != '0') all_zero = false;
      if (!all_zero) ++significant;
      out += v[i];
    } else if (v[i] == '.' && !point) {
      point = true;
      out += '.';
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i == v.size()) return out;
  std::string_view rest = v.substr(i);
  if (rest[0] == 'e' || rest[0] == 'E' || rest[0] == 'd' || rest[0] == 'D') rest.remove_prefix(1);
  out += 'e';
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    out += rest[0];
    rest.remove_prefix(1);
  }
  if (!digits_only(rest)) return std::nullopt;
  out += rest;
  return out;
}

// Whether `v` is a valid value for `target`. Beyond 18 significant digits
// only the first 18 count, so a value within a hair of the largest float may
// go either way: `uncertain` is set then.
bool valid_for(const Target& target, std::string_view v, bool& uncertain) {
  if (target.kind() == Target::Kind::Int16) return reference_int(v).has_value();
  int significant = 0;
  bool all_zero = true;
  const std::optional<std::string> text = normalised_real(v, significant, all_zero);
  if (!text) return false;
  const double d = std::fabs(std::strtod(text->c_str(), nullptr));
  if (significant <= 18) return d <= FLT_MAX;
  if (d > FLT_MAX * 1.000001) return false;
  if (d >= FLT_MAX * 0.999999) uncertain = true;
  return true;
}

// The reading rules, spelt out one step at a time over whole lines.
Expected reference_read(const Lines& lines, std::size_t first_line,
                        const std::vector<Target>& targets) {
  Expected e;
  e.values.resize(targets.size());
  if (first_line >= lines.count()) return e;  // end of file
  std::size_t line = first_line;
  std::size_t col = 0;
  std::size_t next = 0;
  bool after_comma = true;
  bool star_at_line_end = false;
  auto at_line_end = [&] { return col >= lines.readable[line].size(); };
  auto peek = [&] { return lines.readable[line][col]; };
  while (next < targets.size()) {
    for (;;) {
      if (at_line_end()) {
        if (++line >= lines.count()) return e;
        col = 0;
      } else if (peek() == ' ' || peek() == '\t') {
        ++col;
      } else {
        break;
      }
    }
    star_at_line_end = false;
    if (peek() == ',') {
      ++col;
      if (after_comma) ++next;
      after_comma = true;
      continue;
    }
    if (peek() == '/') break;
    after_comma = false;
    const std::size_t from = col;
    while (!at_line_end() && peek() != ' ' && peek() != '\t' && peek() != ',' && peek() != '/')
      ++col;
    const std::string_view token = lines.readable[line].substr(from, col - from);
    if (token.size() > 201) return e;
    const std::size_t star = token.find('*');
    if (star == std::string_view::npos) {
      if (!valid_for(targets[next], token, e.uncertain)) return e;
      e.values[next++] = std::string(token);
      continue;
    }
    const std::string_view count_text = token.substr(0, star);
    const std::string_view value = token.substr(star + 1);
    if (!digits_only(count_text) || value.find('*') != std::string_view::npos) return e;
    std::size_t count = 0;
    for (char c : count_text)
      count = std::min<std::size_t>(count * 10 + (c - '0'), 1000);
    if (count == 0) return e;
    count = std::min(count, targets.size() - next);
    if (value.empty()) {
      next += count;
      star_at_line_end = at_line_end();
      continue;
    }
    for (; count > 0; --count) {
      if (!valid_for(targets[next], value, e.uncertain)) return e;
      e.values[next++] = std::string(value);
    }
  }
  e.ok = true;
  e.next_line = line + 1 + (star_at_line_end ? 1 : 0);
  return e;
}

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float sentinel_float(std::size_t i) {
  const std::uint32_t b = 0x3FC0FFEEu + static_cast<std::uint32_t>(i) * 977u;
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

std::int16_t sentinel_int(std::size_t i) {
  return static_cast<std::int16_t>(-12345 + static_cast<int>(i) * 31);
}

void check_float(float stored, const std::string& text) {
  CHECK(std::isfinite(stored));
  int significant = 0;
  bool all_zero = true;
  const std::string normal = *normalised_real(text, significant, all_zero);
  if (all_zero) {
    CHECK(bits(stored) == 0u);  // every zero, "-0" included, is +0.0
    return;
  }
  const float reference = static_cast<float>(std::strtod(normal.c_str(), nullptr));
  if (significant <= 18) {
    CHECK(bits(stored) == bits(reference));
  } else {
    // Digits past the 18th may move the result by one step at most.
    CHECK(stored == reference || std::nextafter(stored, reference) == reference);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::size_t target_count = data[0] % 25;
  const std::uint32_t kinds = data[1] | (data[2] << 8) | (data[3] << 16);
  const std::size_t block = (data[4] & 0x80) ? tov::TextInput::kBlockSize : 1 + data[4] % 64;
  const int reads = 1 + data[5] % 3;
  const std::string_view text(reinterpret_cast<const char*>(data) + 6, size - 6);

  const Lines lines(text);
  std::vector<float> floats(target_count);
  std::vector<std::int16_t> ints(target_count);
  std::vector<Target> targets;
  for (std::size_t i = 0; i < target_count; ++i) {
    if (kinds >> i & 1u)
      targets.emplace_back(floats[i]);
    else
      targets.emplace_back(ints[i]);
  }

  tov::MemorySource source(text);
  tov::TextInput input(source, block);
  std::size_t line = 0;
  for (int r = 0; r < reads; ++r) {
    for (std::size_t i = 0; i < target_count; ++i) {
      floats[i] = sentinel_float(i);
      ints[i] = sentinel_int(i);
    }
    const Expected expected = reference_read(lines, line, targets);
    const std::uint64_t before = input.position().offset;
    CHECK(before == lines.offset_of(line));
    bool ok = true;
    try {
      tov::read_free_format(input, targets);
    } catch (const tov::Failure&) {
      ok = false;
    }
    CHECK(input.position().offset >= before);
    CHECK(ok == expected.ok || (!ok && expected.uncertain));
    if (!ok) return 0;
    for (std::size_t i = 0; i < target_count; ++i) {
      const std::optional<std::string>& value = expected.values[i];
      if (targets[i].kind() == Target::Kind::Int16) {
        CHECK(ints[i] == (value ? *reference_int(*value) : sentinel_int(i)));
      } else if (value) {
        check_float(floats[i], *value);
      } else {
        CHECK(bits(floats[i]) == bits(sentinel_float(i)));
      }
    }
    line = expected.next_line;
    CHECK(input.position().offset == lines.offset_of(line));
  }
  return 0;
}
