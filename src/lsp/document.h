// One open document of the language server: its text, its version, where
// its lines start, and the check of that version once it has been run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "../check/check.h"
#include "text_positions.h"

namespace tov::lsp {

/// A change of a document as the protocol sends it: the whole text, or a
/// range (start and end positions) replaced by `text`.
struct TextChange {
  std::optional<Position> start;
  std::optional<Position> end;
  std::string text;
};

class Document {
 public:
  Document(std::string text, std::int64_t version);

  const std::string& text() const { return text_; }
  std::int64_t version() const { return version_; }
  const LineIndex& lines() const { return lines_; }

  /// Applies one change; returns an error message, and leaves the text as
  /// it was, when the range lies outside the text or ends before it starts.
  std::optional<std::string> apply(const TextChange& change, PositionEncoding encoding);
  void set_version(std::int64_t version) { version_ = version; }

  /// The check of the current text, run on the first call after a change.
  const CheckResult& check_result();

  /// The editor's position of the check's line and byte column (both from 1).
  Position position_of_check_place(std::uint64_t line, std::uint64_t column,
                                   PositionEncoding encoding) const;

  /// The check's line (from 1) and byte column (from 1) of an editor position.
  std::optional<LineIndex::CheckPlace> check_place_of(Position position,
                                                      PositionEncoding encoding) const;

  /// The last version whose diagnostics were published, if any.
  std::optional<std::int64_t> published;

 private:
  std::string text_;
  std::int64_t version_;
  LineIndex lines_;
  std::optional<CheckResult> checked_;
};

}  // namespace tov::lsp
