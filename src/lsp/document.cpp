/*
 * Keeps a document's text, line index and check result in step. An edit goes through apply, which
 * resolves the range with the index of the old text, then rebuilds the index and drops the stored
 * result, so that the next check_result call runs the check again. The version is not touched by
 * apply and has to be set separately.
 */
#include "lsp/document.h"

#include <utility>

namespace tov::lsp {

// text_ is declared before lines_, so the index is built from the text already moved into the
// member.
Document::Document(std::string text, std::int64_t version)
    : text_(std::move(text)), version_(version), lines_(text_) {}

std::optional<std::string> Document::apply(const TextChange& change, PositionEncoding encoding) {
  if (!change.start || !change.end) {
    text_ = change.text;
  } else {
    const auto from = lines_.offset_of(text_, *change.start, encoding);
    const auto to = lines_.offset_of(text_, *change.end, encoding);
    if (!from || !to) {
      return "the range " + std::to_string(change.start->line) + ":" +
             std::to_string(change.start->character) + "-" + std::to_string(change.end->line) +
             ":" + std::to_string(change.end->character) + " lies outside the document of " +
             std::to_string(lines_.line_count()) + " lines";
    }
    if (*to < *from) return std::string("the range ends before it starts");
    text_.replace(*from, *to - *from, change.text);
  }
  lines_.rebuild(text_);
  checked_.reset();
  return std::nullopt;
}

// The reference points into checked_ and dangles after the next successful apply.
const CheckResult& Document::check_result() {
  if (!checked_) checked_ = check(std::string_view(text_));
  return *checked_;
}

Position Document::position_of_check_place(std::uint64_t line, std::uint64_t column,
                                           PositionEncoding encoding) const {
  return lines_.position_of(text_, lines_.offset_of_check_place(text_, line, column), encoding);
}

std::optional<LineIndex::CheckPlace> Document::check_place_of(Position position,
                                                              PositionEncoding encoding) const {
  const auto offset = lines_.offset_of(text_, position, encoding);
  if (!offset) return std::nullopt;
  return lines_.check_place_of(*offset);
}

}  // namespace tov::lsp
