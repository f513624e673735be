// Section searches in random text, each compared with a plain scan from the
// top of the file: the line the input stands on afterwards, the status, the
// overwritten number and the line of a bad marker. Between searches the
// cursor is moved on by a few lines, which must not change any result.
//
// Input: byte 0 the block size of the text input, byte 1 the number of
// searches; then per search one byte for the wanted number and one for the
// lines to skip after it; the rest is the text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "input/section_locator.h"
#include "input/text_input.h"
#include "invariant.h"

namespace {

struct Line {
  std::size_t start;
  std::size_t next;  // offset of the following line, or the size at the end
  std::string_view readable;
};

std::vector<Line> split(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(at, end - at);
    line = line.substr(0, line.find('\r'));
    const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back({at, next, line});
    at = next;
  }
  return lines;
}

// A marker's number: nullopt for a line that is no marker; `bad` for a
// number field that is not blanks, an optional sign and digits.
std::optional<int> reference_marker(std::string_view line, bool& bad) {
  bad = false;
  std::string scan(line.substr(0, 10));
  scan.resize(10, ' ');
  if (scan.compare(0, 5, "[rec=") != 0) return std::nullopt;
  const std::size_t close = scan.find(']', 6);
  const std::string field = close == std::string::npos ? "" : scan.substr(5, close - 5);
  std::string packed;
  for (char c : field)
    if (c != ' ') packed += c;
  if (packed.empty()) return 0;
  std::size_t i = packed[0] == '+' || packed[0] == '-' ? 1 : 0;
  if (i == packed.size()) {
    bad = true;
    return std::nullopt;
  }
  for (std::size_t k = i; k < packed.size(); ++k) {
    if (packed[k] < '0' || packed[k] > '9') {
      bad = true;
      return std::nullopt;
    }
  }
  return std::stoi(packed);
}

std::int16_t wanted_from(std::uint8_t b) {
  switch (b) {
    case 250:
      return 9999;
    case 251:
      return -999;
    case 252:
      return 10000;
    case 253:
      return INT16_MAX;
    case 254:
      return INT16_MIN;
    case 255:
      return -1000;
    default:
      return static_cast<std::int16_t>(b % 24 - 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t block = (data[0] & 0x80) ? tov::TextInput::kBlockSize : 1 + data[0] % 32;
  const std::size_t searches = 1 + data[1] % 8;
  if (size < 2 + 2 * searches) return 0;
  const std::uint8_t* plan = data + 2;
  const std::string_view text(reinterpret_cast<const char*>(plan + 2 * searches),
                              size - 2 - 2 * searches);
  const std::vector<Line> lines = split(text);

  tov::MemorySource source(text);
  tov::TextInput input(source, block);
  tov::SectionLocator locator(input);
  for (std::size_t s = 0; s < searches; ++s) {
    const std::int16_t wanted = wanted_from(plan[2 * s]);

    // A scan from the top: the first marker of that number, unless a bad
    // marker comes first.
    std::optional<std::size_t> found, bad_line;
    for (std::size_t i = 0; i < lines.size() && !found && !bad_line; ++i) {
      bool bad = false;
      const std::optional<int> number = reference_marker(lines[i].readable, bad);
      if (bad) bad_line = i;
      if (number && *number == wanted) found = i;
    }

    std::int16_t number = wanted;
    std::int16_t status = 99;
    std::optional<std::uint64_t> failed_at;
    try {
      locator.find(number, status);
    } catch (const tov::Failure& failure) {
      CHECK(failure.error() == tov::Error::BadMarker);
      CHECK(failure.location().line.has_value());
      failed_at = *failure.location().line;
    }
    if (bad_line) {
      CHECK(failed_at && *failed_at == *bad_line + 1);
      continue;  // a later search must fail the same way or find an earlier marker
    }
    CHECK(!failed_at);
    if (found) {
      CHECK(status == 0 && number == wanted);
      CHECK(input.position().offset == lines[*found].next);
      const bool newline_ends_it = text[lines[*found].next - 1] == '\n';
      CHECK(input.line_number() == *found + (newline_ends_it ? 2 : 1));
    } else {
      CHECK(status == -1 && number == -1);
      CHECK(input.position().offset == text.size());
      CHECK(input.at_end());
    }
    for (int skip = plan[2 * s + 1] % 4; skip > 0; --skip)
      input.skip_line();
  }
  return 0;
}
