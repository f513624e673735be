#include "check/file_lint.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tov {
namespace {

constexpr std::size_t kHead = 65536;              // what the file is, from its start
constexpr std::size_t kNulScan = 1 << 20;         // NUL bytes are looked for this far
constexpr std::uint64_t kMaxFixed = 64ull << 20;  // larger files get no whole-file fix

// A first small block, and the rest at once only when that is full: a
// small file costs its size, not `size` zeroed bytes (the check of a model
// in process runs this on every call).
std::string read_bytes(ByteSource& source, std::uint64_t offset, std::size_t size) {
  std::string bytes(std::min<std::size_t>(size, 4096), '\0');
  std::size_t got = 0;
  while (got < size) {
    if (got == bytes.size()) bytes.resize(size);
    const std::size_t n = source.read_at(offset + got, {bytes.data() + got, bytes.size() - got});
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

// The whole file, or nothing when it is larger than `limit`: read into the
// string as it grows, without a copy of each block.
std::optional<std::string> whole_file(ByteSource& source, std::uint64_t limit) {
  std::string bytes;
  for (;;) {
    const std::size_t size = bytes.size();
    bytes.resize(size + kHead);
    const std::size_t n = source.read_at(size, {bytes.data() + size, kHead});
    bytes.resize(size + n);
    if (n == 0) return bytes;
    if (bytes.size() > limit) return std::nullopt;
  }
}

// Control bytes other than the white space of text (tab to CR are 09 to
// 0D). Every byte of the head is looked at on every check: the bytes go in
// blocks of a fixed size, which the compiler does in vector registers.
constexpr bool is_control(std::uint8_t byte) {
  return byte < 0x09 || (byte >= 0x0E && byte < 0x20) || byte == 0x7F;
}

std::size_t control_bytes(std::string_view bytes) {
  constexpr std::size_t kBlock = 64;
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + kBlock <= bytes.size(); i += kBlock) {
    std::uint8_t in_block = 0;
    for (std::size_t k = 0; k < kBlock; ++k)
      in_block += is_control(static_cast<std::uint8_t>(bytes[i + k]));
    count += in_block;
  }
  for (; i < bytes.size(); ++i)
    count += is_control(static_cast<std::uint8_t>(bytes[i]));
  return count;
}

enum class Utf16 : std::uint8_t { No, LittleEndian, BigEndian };

// UTF-16 by its byte order mark, or by zero bytes in every other place, as
// ASCII text in UTF-16 has them.
Utf16 utf16_kind(std::string_view head, bool& bom) {
  bom = head.size() >= 2 &&
        ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
  if (bom) return head[0] == '\xFF' ? Utf16::LittleEndian : Utf16::BigEndian;
  const std::size_t pairs = std::min<std::size_t>(head.size(), 4096) / 2;
  if (pairs < 4) return Utf16::No;
  // Most files have no zero byte: one search of them in place of the count.
  if (head.substr(0, 2 * pairs).find('\0') == std::string_view::npos) return Utf16::No;
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    even += head[2 * i] == '\0';
    odd += head[2 * i + 1] == '\0';
  }
  if (odd * 10 >= pairs * 4 && even * 20 < pairs) return Utf16::LittleEndian;
  if (even * 10 >= pairs * 4 && odd * 20 < pairs) return Utf16::BigEndian;
  return Utf16::No;
}

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The edits that turn UTF-16 `bytes` into UTF-8, one per line as the check
// counts lines (at every 0A byte, which the edits keep as the line feeds of
// the new text). Nothing when the text is not well-formed UTF-16, or a
// character other than a line feed has an 0A byte.
std::optional<std::vector<TextEdit>> utf16_edits(std::string_view bytes, Utf16 kind) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto unit_at = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return kind == Utf16::LittleEndian ? a | (b << 8) : (a << 8) | b;
  };
  std::vector<TextEdit> edits;
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  std::string text;  // the new text of the current line
  const auto close_line = [&](std::size_t end) {
    if (end > line_start || !text.empty())
      edits.push_back({line, 1, end - line_start, std::move(text)});
    text.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t c = unit_at(i);
    std::size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 4 > bytes.size()) return std::nullopt;
      const std::uint32_t low = unit_at(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      units = 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    const std::size_t end = i + 2 * units;
    bool has_line_feed_byte = false;
    for (std::size_t k = i; k < end; ++k)
      has_line_feed_byte |= bytes[k] == '\n';
    if (has_line_feed_byte && c != '\n') return std::nullopt;
    if (c == '\n') {
      // Its 0A byte stays and is the new line feed; the 00 byte goes.
      const std::size_t feed = bytes[i] == '\n' ? i : i + 1;
      close_line(feed);
      ++line;
      line_start = feed + 1;
    } else if (!(c == 0xFEFF && i == 0)) {
      append_utf8(text, c);
    }
    i += 2 * (units - 1);
  }
  close_line(bytes.size());
  return edits;
}

enum class CrOnly : std::uint8_t { Fixed, TooLarge, LineFeed };

// The bytes looked at for a line feed: blocks from the start, up to the
// first that ends past kMaxFixed.
constexpr std::uint64_t kLooked = kMaxFixed + kHead;

// Whether a file whose first block has CRs and no line feed has none later
// either, read a block at a time. Its fix is made from the text when it is
// shown or applied (Fix::line_ends); a file larger than kMaxFixed gets the
// error without it, whatever comes later.
CrOnly cr_only(ByteSource& source) {
  std::string block(kHead, '\0');
  for (std::uint64_t offset = 0;;) {
    const std::size_t n = source.read_at(offset, {block.data(), block.size()});
    if (n == 0) return CrOnly::Fixed;
    if (std::string_view(block.data(), n).find('\n') != std::string_view::npos)
      return CrOnly::LineFeed;
    offset += n;
    if (offset > kMaxFixed) return CrOnly::TooLarge;
  }
}

// The same from what a watch saw, where that is enough.
std::optional<CrOnly> cr_only(const LineFeedWatch& watch) {
  if (const auto first = watch.first_line_feed())
    return *first < kLooked ? CrOnly::LineFeed : CrOnly::TooLarge;
  if (watch.watched() >= kLooked) return CrOnly::TooLarge;
  if (!watch.at_end()) return std::nullopt;
  return watch.watched() > kMaxFixed ? CrOnly::TooLarge : CrOnly::Fixed;
}

Diagnostic cr_only_error(Diagnostics& diagnostics, CrOnly kind) {
  Diagnostic d = diagnostics.make(Rule::LineEndsCrOnly, {});
  d.section = 0;
  d.message =
      "the lines of the file end in a carriage return (CR) alone: lines end at a line feed, "
      "so the whole file is one line and no marker is found";
  d.hint = "save the file with LF (or CR LF) line ends";
  if (kind == CrOnly::Fixed) d.fixes.push_back({"write LF line ends", {}, true});
  return d;
}

// Line and column (from 1) of byte `offset` of the source, and where its
// line starts; `head` is the source's first bytes, which most offsets are in.
InputSpan place_of(ByteSource& source, std::string_view head, std::size_t offset) {
  std::uint64_t line = 1;
  std::size_t start = 0;
  const auto count = [&](std::string_view block, std::size_t block_offset) {
    for (std::size_t i = 0; i < block.size() && block_offset + i < offset; ++i)
      if (block[i] == '\n') ++line, start = block_offset + i + 1;
  };
  count(head, 0);
  for (std::size_t at = head.size(); at < offset;) {
    const std::string block = read_bytes(source, at, std::min<std::size_t>(kHead, offset - at));
    if (block.empty()) break;
    count(block, at);
    at += block.size();
  }
  const std::uint64_t column = offset - start + 1;
  return {line, start, column, column};
}

}  // namespace

void LineFeedWatch::bytes_read(std::uint64_t offset, std::string_view bytes) {
  if (offset != watched_ || at_end_) return;
  at_end_ = bytes.empty();
  if (first_line_feed_ || at_end_) {
    watched_ = offset + bytes.size();
    return;
  }
  const std::size_t feed = bytes.find('\n');
  if (feed != std::string_view::npos) first_line_feed_ = offset + feed;
  watched_ = offset + bytes.size();
}

std::optional<Diagnostic> lint_file(ByteSource& source, Diagnostics& diagnostics,
                                    bool& cr_only_open) {
  cr_only_open = false;
  const std::string head = read_bytes(source, 0, kHead);
  if (head.empty()) return std::nullopt;
  bool bom = false;
  const Utf16 utf16 = utf16_kind(head, bom);
  if (utf16 != Utf16::No) {
    Diagnostic d = diagnostics.make(Rule::Utf16, {});
    d.message = std::string("the file is UTF-16 text (") +
                (utf16 == Utf16::LittleEndian ? "little-endian" : "big-endian") +
                (bom ? ", with a byte order mark" : ", without a byte order mark") +
                "): every character takes two bytes, so no marker and no value can be read";
    d.hint = "save the file as UTF-8 or ASCII";
    if (const auto bytes = whole_file(source, kMaxFixed))
      if (auto edits = utf16_edits(*bytes, utf16))
        d.fixes.push_back({"write the text as UTF-8", std::move(*edits)});
    return d;
  }
  const std::size_t controls = control_bytes(head);
  if (controls * 10 >= head.size()) {
    Diagnostic d = diagnostics.make(Rule::NotText, {});
    d.message = "the file is no text: " + std::to_string(controls) + " of its first " +
                std::to_string(head.size()) +
                " bytes are control bytes (a record file such as TOV.INT, or another binary "
                "file)";
    return d;
  }
  const bool cr_only_head =
      head.find('\n') == std::string::npos && head.find('\r') != std::string::npos;
  // A NUL byte: the first one, in the first MiB. Past the head, a block at
  // a time in one buffer: most files have none, and the scan then costs a
  // search of that MiB, not copies of it.
  std::optional<std::size_t> nul;
  std::size_t nuls = 0;
  const auto look_for_nuls = [&](std::string_view block, std::size_t offset) {
    const std::size_t first = block.find('\0');
    if (first == std::string_view::npos) return;
    if (!nul) nul = offset + first;
    nuls += static_cast<std::size_t>(std::count(block.begin() + first, block.end(), '\0'));
  };
  look_for_nuls(head, 0);
  if (head.size() == kHead) {
    std::string block(kHead, '\0');
    for (std::size_t offset = kHead; offset < kNulScan;) {
      const std::size_t n = source.read_at(
          offset, {block.data(), std::min<std::size_t>(block.size(), kNulScan - offset)});
      if (n == 0) break;
      look_for_nuls(std::string_view(block).substr(0, n), offset);
      offset += n;
    }
  }
  // Lines that end in CR alone: with no NUL byte to report (which only a
  // file that has line feeds gets), whether a line feed comes later is left
  // to what the conversion reads.
  if (cr_only_head) {
    if (!nul) {
      cr_only_open = true;
      return std::nullopt;
    }
    const CrOnly kind = cr_only(source);
    if (kind != CrOnly::LineFeed) return cr_only_error(diagnostics, kind);
  }
  if (nul) {
    const InputSpan where = place_of(source, head, *nul);
    Diagnostic d = diagnostics.make(Rule::NulBytes, where);
    d.message = "a NUL byte (00) at line " + std::to_string(where.line) + ", column " +
                std::to_string(where.column) +
                (nuls > 1 ? ", and " + std::to_string(nuls - 1) + " more" : std::string()) +
                ": no value or marker can hold it";
    diagnostics.add(std::move(d));
  }
  return std::nullopt;
}

std::optional<Diagnostic> lint_cr_only(ByteSource& source, Diagnostics& diagnostics,
                                       const LineFeedWatch& watch) {
  const std::optional<CrOnly> seen = cr_only(watch);
  const CrOnly kind = seen ? *seen : cr_only(source);
  if (kind == CrOnly::LineFeed) return std::nullopt;
  return cr_only_error(diagnostics, kind);
}

}  // namespace tov
