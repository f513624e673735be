#include "core/escape.h"

#include <array>
#include <cstddef>

namespace tov {
namespace {

// What a policy does with the bytes that are not plain printable ASCII.
struct EscapeRules {
  bool escape_quote;      // the quote with a backslash before it
  bool escape_backslash;  // a backslash doubled
  bool tab_as_blank;      // a tab shown as one blank
  bool short_controls;    // \n and \t instead of the byte form
  bool keep_utf8;         // well-formed UTF-8 characters that are text stay
  bool xml_markup;        // &, < and > as entities
  bool json_bytes;        // a byte as \u00nn (lower case), else as \xNN
};

constexpr std::array<EscapeRules, 7> kRules = {{
    // quote  backslash  tab  short  utf8   xml    json
    {false, false, false, false, false, false, false},  // ReportText
    {false, false, true, false, false, false, false},   // SourceLine
    {true, true, false, false, false, false, false},    // ListingText
    {false, true, false, false, true, false, false},    // TerminalText
    {true, true, false, true, false, false, true},      // Json
    {true, true, false, true, true, false, true},       // JsonText
    {false, true, false, false, true, true, false},     // Xml
}};

const EscapeRules& rules_of(Escape policy) {
  return kRules[static_cast<std::size_t>(policy)];
}

unsigned char byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// The length of the well-formed UTF-8 sequence at `i` if it is a character
// that a terminal or an XML parser takes as text; 0 otherwise (a lone or cut
// byte, an overlong form, a surrogate, beyond U+10FFFF, a C1 control,
// U+FFFE or U+FFFF).
std::size_t text_character_length(std::string_view text, std::size_t i) {
  const unsigned char lead = byte_at(text, i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (lead == 0xE0) low = 0xA0;   // no overlong forms
  if (lead == 0xED) high = 0x9F;  // no surrogates
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  if (length == 0 || i + length > text.size()) return 0;
  if (byte_at(text, i + 1) < low || byte_at(text, i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte_at(text, i + k) < 0x80 || byte_at(text, i + k) > 0xBF) return 0;
  const bool c1_control = lead == 0xC2 && byte_at(text, i + 1) < 0xA0;
  const bool noncharacter =
      lead == 0xEF && byte_at(text, i + 1) == 0xBF && byte_at(text, i + 2) >= 0xBE;
  return c1_control || noncharacter ? 0 : length;
}

void append_byte_form(std::string& out, unsigned char byte, const EscapeRules& rules) {
  constexpr char kUpper[] = "0123456789ABCDEF";
  constexpr char kLower[] = "0123456789abcdef";
  const char* hex = rules.json_bytes ? kLower : kUpper;
  out += rules.json_bytes ? "\\u00" : "\\x";
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

}  // namespace

std::size_t utf8_character_length(std::string_view text, std::size_t i) {
  return i < text.size() && byte_at(text, i) >= 0x80 ? text_character_length(text, i) : 0;
}

void append_escaped(std::string& out, std::string_view text, Escape policy, char quote) {
  const EscapeRules& rules = rules_of(policy);
  // Bytes that stand for themselves go out in runs, not one at a time.
  const auto plain = [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) return false;
    if (c == '\\') return !rules.escape_backslash;
    if (c == quote) return !rules.escape_quote;
    return !rules.xml_markup || (c != '&' && c != '<' && c != '>');
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = i;
    while (run < text.size() && plain(text[run]))
      ++run;
    out.append(text.substr(i, run - i));
    if (run == text.size()) break;
    i = run;
    const char c = text[i];
    const unsigned char byte = byte_at(text, i);
    if ((c == quote && quote != '\0' && rules.escape_quote) ||
        (c == '\\' && rules.escape_backslash)) {
      out += '\\';
      out += c;
    } else if (rules.xml_markup && (c == '&' || c == '<' || c == '>')) {
      out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
    } else if (c == '\t' && rules.tab_as_blank) {
      out += ' ';
    } else if ((c == '\n' || c == '\t') && rules.short_controls) {
      out += c == '\n' ? "\\n" : "\\t";
    } else if (const std::size_t length =
                   byte >= 0x80 && rules.keep_utf8 ? text_character_length(text, i) : 0;
               length > 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    } else {
      append_byte_form(out, byte, rules);
    }
    ++i;
  }
}

std::string escaped(std::string_view text, Escape policy) {
  std::string out;
  append_escaped(out, text, policy);
  return out;
}

std::string quoted(std::string_view text, Escape policy, char quote) {
  std::string out(1, quote);
  append_escaped(out, text, policy, quote);
  out += quote;
  return out;
}

}  // namespace tov
