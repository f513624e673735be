/*
 * Turns check diagnostics into editor actions. One overload fetches the document's check result
 * and hands it to the other, which compares the requested range with each diagnostic's place as
 * byte offsets and builds an action per fix where the two touch. A last action carries the text
 * that fix_text produces, cut down to a single edit. Offsets become editor positions, in the
 * client's encoding, when the JSON is built.
 */
#include "lsp/code_actions.h"

#include <algorithm>

#include "check/fixes.h"
#include "lsp/diagnostics.h"

namespace tov::lsp {
namespace {

constexpr std::string_view kQuickFix = "quickfix";
constexpr std::string_view kFixAll = "source.fixAll.tovconv";

// Kinds match by whole dotted segments: "source" takes in "source.fixAll.tovconv", "sour" does
// not. A value that is not an array means no filter, while an empty array matches nothing.
bool wanted(const Json& only, std::string_view kind) {
  if (!only.is_array()) return true;
  for (const Json& asked : only) {
    if (!asked.is_string()) continue;
    const std::string name = asked.get<std::string>();
    if (kind == name || kind.starts_with(name + ".")) return true;
  }
  return false;
}

struct ByteRange {
  std::size_t from = 0;
  std::size_t to = 0;
};

// The check's end column is the last byte inside the span, so one is added for an exclusive end:
// on a line starting at byte 10, columns 3 to 5 become offsets 12 to 15.
ByteRange bytes_of(const Document& document, std::uint64_t line, std::uint64_t column,
                   std::uint64_t end_column) {
  const LineIndex& lines = document.lines();
  return {lines.offset_of_check_place(document.text(), line, column),
          lines.offset_of_check_place(document.text(), line, end_column + 1)};
}

Json edit_json(const Document& document, ByteRange range, std::string_view text,
               PositionEncoding encoding) {
  const LineIndex& lines = document.lines();
  return {{"range", range_json(lines.position_of(document.text(), range.from, encoding),
                               lines.position_of(document.text(), range.to, encoding))},
          {"newText", text}};
}

Json workspace_edit(const std::string& uri, Json edits) {
  return {{"changes", {{uri, std::move(edits)}}}};
}

// Where a diagnostic stands, or where its first fix does for one without a place.
std::optional<ByteRange> place_of(const Document& document, const Diagnostic& d) {
  if (d.where.line != 0)
    return bytes_of(document, d.where.line, d.where.column, d.where.end_column);
  // The loops serve to reach the first edit there is; a fix without edits passes the turn to the
  // next.
  for (const Fix& fix : d.fixes)
    for (const TextEdit& edit : edits_of(fix, document.text()))
      return bytes_of(document, edit.line, edit.column, edit.end_column);
  return std::nullopt;
}

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The one edit from `before` to `after`: what lies between their common
// start and their common end, widened to whole characters and line ends.
Json whole_edit(const Document& document, const std::string& after, PositionEncoding encoding) {
  const std::string& before = document.text();
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(before.size(), after.size());
  while (prefix < shorter && before[prefix] == after[prefix])
    ++prefix;
  std::size_t suffix = 0;
  // The cap keeps the suffix from overlapping the prefix: "aa" to "aaa" gives prefix 2 and suffix
  // 0, so "a" is inserted at offset 2. Uncapped, the range would end before it starts.
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  // Steps back from a cut inside a UTF-8 character or just after \r. When all of `before` matched,
  // before[prefix] reads the string's terminating null.
  while (prefix > 0 && (is_continuation(before[prefix]) || before[prefix - 1] == '\r'))
    --prefix;
  // A suffix starting with \n gives it up, as \r may stand before it: "a 1\n" to "a 2\n" replaces
  // "1\n" by "2\n".
  while (suffix > 0 && (is_continuation(before[before.size() - suffix]) ||
                        before[before.size() - suffix] == '\n'))
    --suffix;
  return edit_json(document, {prefix, before.size() - suffix},
                   std::string_view(after).substr(prefix, after.size() - suffix - prefix),
                   encoding);
}

}  // namespace

Json code_actions(const Document& document, const CheckResult& result, const std::string& uri,
                  Position from, Position to, const Json& only, PositionEncoding encoding) {
  Json actions = Json::array();
  const LineIndex& lines = document.lines();
  // A range that reaches past the text ends with it.
  const std::size_t first =
      lines.offset_of(document.text(), from, encoding).value_or(document.text().size());
  const std::size_t last =
      lines.offset_of(document.text(), to, encoding).value_or(document.text().size());
  bool any_fix = false;
  for (const Diagnostic& d : result.diagnostics) {
    if (d.fixes.empty()) continue;
    // Set before the range test, so that fix all is offered wherever the caret stands.
    any_fix = true;
    const auto place = place_of(document, d);
    // Touching ends count: a place of 12 to 15 is hit by a caret at 15, not at 16.
    if (!wanted(only, kQuickFix) || !place || place->to < first || last < place->from) continue;
    for (const Fix& fix : d.fixes) {
      Json edits = Json::array();
      for (const TextEdit& edit : edits_of(fix, document.text()))
        edits.push_back(edit_json(document,
                                  bytes_of(document, edit.line, edit.column, edit.end_column),
                                  edit.text, encoding));
      actions.push_back(
          {{"title", fix.title},
           {"kind", kQuickFix},
           {"diagnostics", Json::array({diagnostic_json(document, d, uri, encoding)})},
           {"isPreferred", d.fixes.size() == 1},
           {"edit", workspace_edit(uri, std::move(edits))}});
    }
  }
  if (any_fix && wanted(only, kFixAll)) {
    const FixedText fixed = fix_text(document.text(), {});
    if (fixed.text != document.text()) {
      const std::size_t count = fixed.applied.size();
      actions.push_back(
          {{"title", "Fix all: " + std::to_string(count) + (count == 1 ? " fix" : " fixes") +
                         " of tovconv --check --fix"},
           {"kind", kFixAll},
           {"edit",
            workspace_edit(uri, Json::array({whole_edit(document, fixed.text, encoding)}))}});
    }
  }
  return actions;
}

Json code_actions(Document& document, const std::string& uri, Position from, Position to,
                  const Json& only, PositionEncoding encoding) {
  const CheckResult& result = document.check_result();
  return code_actions(document, result, uri, from, to, only, encoding);
}

}  // namespace tov::lsp
