// Awkward bytes through every escaping policy: each policy's output for the
// same inputs, so that a policy that stops escaping one of them fails here.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/escape.h"
#include "core/json_writer.h"
#include "json_text.h"

namespace tov {
namespace {

struct Case {
  std::string text;
  std::string report, source_line, listing, terminal, json, xml;
};

// Shown as each policy shows it; the listing and JSON between double quotes.
const Case kCases[] = {
    // text       report     source    listing        terminal    json           xml
    {"plain", "plain", "plain", "\"plain\"", "plain", "\"plain\"", "plain"},
    {"a\"b", "a\"b", "a\"b", "\"a\\\"b\"", "a\"b", "\"a\\\"b\"", "a\"b"},
    {"a\\b", "a\\b", "a\\b", "\"a\\\\b\"", "a\\\\b", "\"a\\\\b\"", "a\\\\b"},
    {"a'b", "a'b", "a'b", "\"a'b\"", "a'b", "\"a'b\"", "a'b"},
    {"\t", "\\x09", " ", "\"\\x09\"", "\\x09", "\"\\t\"", "\\x09"},
    {"\n", "\\x0A", "\\x0A", "\"\\x0A\"", "\\x0A", "\"\\n\"", "\\x0A"},
    {"\r", "\\x0D", "\\x0D", "\"\\x0D\"", "\\x0D", "\"\\u000d\"", "\\x0D"},
    {std::string(1, '\0'), "\\x00", "\\x00", "\"\\x00\"", "\\x00", "\"\\u0000\"", "\\x00"},
    {"\x01", "\\x01", "\\x01", "\"\\x01\"", "\\x01", "\"\\u0001\"", "\\x01"},
    {"\x1B[2J", "\\x1B[2J", "\\x1B[2J", "\"\\x1B[2J\"", "\\x1B[2J", "\"\\u001b[2J\"", "\\x1B[2J"},
    {"\x7F", "\\x7F", "\\x7F", "\"\\x7F\"", "\\x7F", "\"\\u007f\"", "\\x7F"},
    {"\x80", "\\x80", "\\x80", "\"\\x80\"", "\\x80", "\"\\u0080\"", "\\x80"},
    {"\xFF\xFE", "\\xFF\\xFE", "\\xFF\\xFE", "\"\\xFF\\xFE\"", "\\xFF\\xFE", "\"\\u00ff\\u00fe\"",
     "\\xFF\\xFE"},
    // Well-formed UTF-8: text for a terminal and for XML, bytes elsewhere.
    {"\xC3\xA4", "\\xC3\\xA4", "\\xC3\\xA4", "\"\\xC3\\xA4\"", "\xC3\xA4", "\"\\u00c3\\u00a4\"",
     "\xC3\xA4"},
    {"\xE2\x9A\x99", "\\xE2\\x9A\\x99", "\\xE2\\x9A\\x99", "\"\\xE2\\x9A\\x99\"", "\xE2\x9A\x99",
     "\"\\u00e2\\u009a\\u0099\"", "\xE2\x9A\x99"},
    // Broken or unwanted UTF-8: every byte escaped, the next character kept.
    {"\xE2\x82"
     "A",
     "\\xE2\\x82A", "\\xE2\\x82A", "\"\\xE2\\x82A\"", "\\xE2\\x82A", "\"\\u00e2\\u0082A\"",
     "\\xE2\\x82A"},                                                          // cut short
    {"\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF", "\"\\xC0\\xAF\"", "\\xC0\\xAF",  // overlong
     "\"\\u00c0\\u00af\"", "\\xC0\\xAF"},
    {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80", "\"\\xED\\xA0\\x80\"",  // surrogate
     "\\xED\\xA0\\x80", "\"\\u00ed\\u00a0\\u0080\"", "\\xED\\xA0\\x80"},
    {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80",  // beyond U+10FFFF
     "\"\\xF4\\x90\\x80\\x80\"", "\\xF4\\x90\\x80\\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"",
     "\\xF4\\x90\\x80\\x80"},
    {"\xC2\x9B"
     "31m",
     "\\xC2\\x9B31m", "\\xC2\\x9B31m", "\"\\xC2\\x9B31m\"", "\\xC2\\x9B31m",  // C1 control (CSI)
     "\"\\u00c2\\u009b31m\"", "\\xC2\\x9B31m"},
    {"\xEF\xBF\xBF", "\\xEF\\xBF\\xBF", "\\xEF\\xBF\\xBF", "\"\\xEF\\xBF\\xBF\"",  // U+FFFF
     "\\xEF\\xBF\\xBF", "\"\\u00ef\\u00bf\\u00bf\"", "\\xEF\\xBF\\xBF"},
    // XML's markup characters.
    {"<a&b>", "<a&b>", "<a&b>", "\"<a&b>\"", "<a&b>", "\"<a&b>\"", "&lt;a&amp;b&gt;"},
};

TEST(Escape, EveryPolicyShowsAwkwardBytesItsWay) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(escaped(c.text, Escape::ReportText), c.report);
    EXPECT_EQ(escaped(c.text, Escape::SourceLine), c.source_line);
    EXPECT_EQ(quoted(c.text, Escape::ListingText), c.listing);
    EXPECT_EQ(escaped(c.text, Escape::TerminalText), c.terminal);
    EXPECT_EQ(quoted(c.text, Escape::Json), c.json);
    EXPECT_EQ(escaped(c.text, Escape::Xml), c.xml);
  }
}

TEST(Escape, QuotesAreEscapedWhereThePolicySaysSo) {
  // A report quotes without escaping, as reports always have.
  EXPECT_EQ(quoted("say \"x\"", Escape::ReportText), "\"say \"x\"\"");
  // The listing escapes whichever quote it stands between, and only that one.
  EXPECT_EQ(quoted("it's \"x\"", Escape::ListingText, '\''), "'it\\'s \"x\"'");
  EXPECT_EQ(quoted("it's \"x\"", Escape::ListingText, '"'), "\"it's \\\"x\\\"\"");
}

// Every byte outside printable ASCII, alone, is escaped by every policy but
// the tab of a source line; and the JSON string reads back as the byte.
TEST(Escape, NoPolicyLetsALoneControlOrHighByteThrough) {
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x20 && b < 0x7F) continue;
    const std::string byte(1, static_cast<char>(b));
    SCOPED_TRACE(b);
    for (const Escape policy : {Escape::ReportText, Escape::SourceLine, Escape::ListingText,
                                Escape::TerminalText, Escape::Json, Escape::Xml}) {
      if (policy == Escape::SourceLine && b == '\t') continue;
      const std::string shown = escaped(byte, policy);
      for (const char c : shown) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u < 0x7F) << "policy " << static_cast<int>(policy);
      }
    }
    EXPECT_EQ(testing::bytes_of(testing::parse_json(quoted(byte, Escape::Json))), byte);
  }
}

TEST(JsonWriter, LaysOutWhereTheCallerBreaksLines) {
  std::string out;
  JsonWriter json(out);
  json.begin_object().key("name").string("a\"\\\x01").key("list").begin_array();
  json.integer(-3).real(0.1f).real(0.1).boolean(true).null().end_array();
  json.line_break(1).key("nested").begin_array();
  for (int i = 0; i < 2; ++i)
    json.line_break(2).begin_object().key("i").integer(i).end_object();
  json.line_break(1).end_array();
  json.key("empty").begin_object().end_object().key("none").begin_array().end_array();
  json.key("text").string_or_null("").key("nan").real(std::numeric_limits<float>::quiet_NaN());
  json.line_break(0).end_object();
  EXPECT_EQ(out,
            "{\"name\": \"a\\\"\\\\\\u0001\", \"list\": [-3, 0.1, 0.1, true, null],\n"
            " \"nested\": [\n"
            "  {\"i\": 0},\n"
            "  {\"i\": 1}\n"
            " ], \"empty\": {}, \"none\": [], \"text\": null, \"nan\": null\n"
            "}");
  EXPECT_TRUE(testing::parse_json(out).is_object());
}

}  // namespace
}  // namespace tov
