// The check's rules about the file as a whole, looked at before anything
// is read: UTF-16 text, lines that end in CR only, a file that is no text,
// and NUL bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "../input/text_input.h"
#include "check.h"
#include "diagnostics.h"

namespace tov {

/// Looks at the start of `source`. Adds the warning about NUL bytes; when
/// the file is no TOV.SQN text at all (UTF-16, CR-only line ends, not text),
/// returns the one error that says what it is, with its fix where the mend
/// is certain, not yet added: it replaces every other diagnostic where the
/// conversion fails (and is dropped where the file converts all the same).
/// Sets `cr_only_open` where lines end in CR alone as far as the start
/// shows: `lint_cr_only` then tells, once the conversion has read on.
std::optional<Diagnostic> lint_file(ByteSource& source, Diagnostics& diagnostics,
                                    bool& cr_only_open);

/// Where the first line feed stands in the bytes the conversion read
/// (InputObserver::bytes_read, in order from the start), and how far those
/// went.
class LineFeedWatch {
 public:
  void bytes_read(std::uint64_t offset, std::string_view bytes);
  /// The offset of the first line feed, if one was seen.
  std::optional<std::uint64_t> first_line_feed() const { return first_line_feed_; }
  /// The bytes watched, from the start.
  std::uint64_t watched() const { return watched_; }
  /// Whether the end of the input was seen.
  bool at_end() const { return at_end_; }

 private:
  std::optional<std::uint64_t> first_line_feed_;
  std::uint64_t watched_ = 0;
  bool at_end_ = false;
};

/// The error of a file whose first block ends its lines in CR alone, left
/// open by `lint_file`: none where a line feed comes later. Decided from
/// `watch` where it saw enough, else by reading `source`.
std::optional<Diagnostic> lint_cr_only(ByteSource& source, Diagnostics& diagnostics,
                                       const LineFeedWatch& watch);

}  // namespace tov
