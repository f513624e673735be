// Bytes of outside text (input lines, file names, TOV.INT text fields) as
// each kind of output may hold them. Every output that shows such text goes
// through here, so that a control character, an invalid UTF-8 sequence or a
// quote is shown one way per kind of output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tov {

enum class Escape {
  /// Reports and diagnostics: printable ASCII as it is (quotes and
  /// backslashes too, as the report format has always shown them), every
  /// other byte as \xNN, so that a report stays one line of ASCII.
  ReportText,
  /// A source line under which a caret points: ReportText, with a tab shown
  /// as one blank so that the caret stays under its column.
  SourceLine,
  /// tovdump's listing of a text field: printable ASCII, the quote and the
  /// backslash escaped with a backslash, every other byte as \xNN, so that
  /// the bytes of the field can be read back from the text.
  ListingText,
  /// Terminal-safe text (file names): printable ASCII and well-formed UTF-8
  /// stay; control characters (C0, DEL, C1), U+FFFE, U+FFFF and every byte
  /// of invalid UTF-8 become \xNN; a backslash is doubled so that \xNN is
  /// never ambiguous.
  TerminalText,
  /// A JSON string: the quote and the backslash escaped, \n and \t, every
  /// other byte outside printable ASCII as \u00NN (a byte from 0x80 read as
  /// Latin-1), so that the text is ASCII, valid whatever the bytes are, and
  /// one character stands for one byte.
  Json,
  /// A JSON string of text meant as UTF-8 (a SARIF log): Json, but
  /// well-formed UTF-8 characters that are text stay as they are.
  JsonText,
  /// XML character data: TerminalText (XML cannot hold control characters
  /// even as references) with &, < and > as entities.
  Xml,
};

/// Appends `text` to `out` as `policy` shows it. A `quote` other than '\0' is
/// the character the text will stand between; policies that escape quotes
/// escape that one.
void append_escaped(std::string& out, std::string_view text, Escape policy, char quote = '\0');

/// The length of the well-formed UTF-8 character at `text[i]` that is text
/// (no C1 control, U+FFFE or U+FFFF), or 0 where there is none.
std::size_t utf8_character_length(std::string_view text, std::size_t i);

/// `text` as `policy` shows it.
std::string escaped(std::string_view text, Escape policy);

/// `text` as `policy` shows it, between two `quote`s.
std::string quoted(std::string_view text, Escape policy, char quote = '"');

}  // namespace tov
