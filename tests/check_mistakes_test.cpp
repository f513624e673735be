// The check on a table of realistic mistakes, one per row, each made in the
// shipped sample as a new user would make it: the code expected and the line
// it points at (or a note of it points at), and for every mistake with a
// certain fix, that the fixed file checks clean of that code and converts to
// the same TOV.INT as the model without the mistake. The SARIF log of every
// row validates against the official schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/fixes.h"
#include "check/sarif.h"
#include "model_text/canonical_sqn.h"
#include "sections/in_memory.h"
#include "support.h"

namespace tov {
namespace {

// One text replacement: the first place where `from` stands gives way to `to`. An empty `from`
// matches at byte 0, so `to` is put in front of the whole text, which is how the byte order mark
// row is made.
struct Edit {
  // Must occur in the text or the row fails. Many rows begin it with a line feed, so that a short
  // value such as 2.0 matches only at the start of a line.
  std::string from;
  std::string to;
};

// One row of the table. The tests build two texts from it: the intended model, and the same model
// with the mistake in it.
struct Mistake {
  const char* name;
  // Empty where the sample itself is the model meant. The Unicode minus row needs an edit here,
  // because the sample has 0.5 and the row is about a negative value.
  std::vector<Edit> intended;  // the model meant, made from the sample
  // Applied to the intended model, not to the sample, so `from` must match the text as `intended`
  // left it.
  std::vector<Edit> mistake;   // the mistake made in it
  const char* code;
  std::uint64_t line;  // where the diagnostic or one of its notes points (0: the file)
  // Checked both ways: true demands a fix on the diagnostic, false demands that it offers none.
  bool fixable;
};

// Applies the edits in order, each to the result of the one before, and changes only the first
// match of each.
std::string edited(std::string text, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    const auto at = e.from.empty() ? 0 : text.find(e.from);
    if (at == std::string::npos) {
      // Marks the test as failed but lets it go on with the remaining edits, so that a change of
      // the sample shows up here by name and not only as a missing diagnostic.
      ADD_FAILURE() << "not in the model: " << e.from;
      continue;
    }
    text.replace(at, e.from.size(), e.to);
  }
  return text;
}

// The sample without its leading comment lines: [rec=1] is the first line.
const Edit kNoLeadingComment{
    "Sample gear train: three spur gears of module 2 mm and 20 degrees pressure\n"
    "angle. Lines that no section reads (before the first marker, and after the\n"
    "last value of a section) are free for comments; they must not begin with a\n"
    "marker. Text after the last value of a read is ignored as well.\n",
    ""};

// Widens each byte to a two-byte unit with a zero high byte, which is right for ASCII text only:
// "A" becomes 41 00 in little-endian order and 00 41 in big-endian order.
std::string utf16(const std::string& text, bool little_endian, bool bom) {
  std::string out;
  if (bom) out += little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : text) {
    out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

// Swaps one character for another, so the length stays the same. With every line feed turned into
// a carriage return, no line feed is left in the text.
std::string all_replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// The table is built on the first call and shared by the tests, which must not change it.
const std::vector<Mistake>& mistakes() {
  // Two spellings in the rows matter. The NUL row gives its length, 12, because a string made from
  // the bare literal would end at the NUL. Some digits after UTF-8 bytes are written as \x30 or
  // \x32, because a hex escape takes in every hex digit that follows it.
  static const std::vector<Mistake> rows = {
      // Markers.
      {"marker in upper case", {}, {{"\n[rec=6]\n", "\n[Rec=6]\n"}}, "W101", 27, true},
      {"marker indented", {}, {{"\n[rec=6]\n", "\n   [rec=6]\n"}}, "W102", 27, true},
      {"byte order mark", {kNoLeadingComment}, {{"", "\xEF\xBB\xBF"}}, "W104", 1, true},
      {"marker closed with a parenthesis", {}, {{"\n[rec=4]\n", "\n[rec=4)\n"}}, "W103", 18, false},
      {"marker with a colon", {}, {{"\n[rec=9]\n", "\n[rec:9]\n"}}, "W108", 52, false},
      {"marker with a blank for the equals sign",
       {},
       {{"\n[rec=9]\n", "\n[rec 9]\n"}},
       "W108",
       52,
       false},
      {"marker in parentheses", {}, {{"\n[rec=4]\n", "\n(rec=4)\n"}}, "F2001", 18, false},
      {"marker in braces", {}, {{"\n[rec=4]\n", "\n{rec=4}\n"}}, "F2001", 18, false},
      {"value on the marker's line",
       {},
       {{"[rec=6]\n0.34906584\n", "[rec=6] 0.34906584\n"}},
       "W109",
       27,
       true},
      {"final section numbered one too high",
       {},
       {{"\n[rec=16]\n", "\n[rec=17]\n"}},
       "F2001",
       71,
       false},
      {"a marker no run reads",
       {},
       {{"every computed coefficient\n", "every computed coefficient\n[rec=66]\n"}},
       "W110",
       73,
       false},
      {"pair section missing",
       {},
       {{"[rec=12]\n0.0 0.0                             pair section of gears 1 and 2\n", ""}},
       "F2001",
       23,
       false},
      // The file.
      {"CR-only line ends", {}, {{"", ""}}, "E001", 0, true},
      {"UTF-16 with a byte order mark", {}, {{"", ""}}, "E002", 0, true},
      {"UTF-16 without a byte order mark", {}, {{"", ""}}, "E002", 0, true},
      {"a NUL byte in a comment",
       {},
       {{"gear count N", std::string("gear\0count N", 12)}},
       "W001",
       10,
       false},
      // Values.
      {"decimal comma", {}, {{"\n2.0\n20.0", "\n2,0\n20.0"}}, "W202", 13, true},
      {"pressure angle in degrees",
       {},
       {{"\n0.34906584\n3*0.0", "\n20.0\n3*0.0"}},
       "W201",
       28,
       true},
      {"S7B in degrees", {}, {{"\n0.34906584 0.0 0.0\n", "\n20 0.0 0.0\n"}}, "W213", 41, true},
      {"pressure angle with a degree sign",
       {},
       {{"\n0.34906584\n3*0.0", "\n20\xC2\xB0\n3*0.0"}},
       "F2103",
       28,
       true},
      {"a value missing in a line",
       {},
       {{"\n46.0 84.0 64.0\n", "\n46.0 84.0\n"}},
       "F2103",
       31,
       false},
      {"a value typed twice",
       {},
       {{"\n46.0 84.0 64.0\n", "\n46.0 84.0 84.0 64.0\n"}},
       "W204",
       31,
       false},
      {"a line typed twice",
       {},
       {{"\n0.38 0.38 0.38\n", "\n0.38 0.38 0.38\n0.38 0.38 0.38\n"}},
       "W210",
       31,
       false},
      {"a repeat one too many",
       {},
       {{"\n0.34906584\n3*0.0\n", "\n0.34906584\n4*0.0\n"}},
       "W204",
       29,
       false},
      {"blanks as thousands separators",
       {},
       {{"\n0.34906584\n3*0.0\n", "\n0.349 065 84\n3*0.0\n"}},
       "W204",
       28,
       false},
      {"a unit after the module", {}, {{"\n2.0\n20.0", "\n2mm\n20.0"}}, "F2103", 13, false},
      {"two points in the module", {}, {{"\n2.0\n20.0", "\n1.5.0\n20.0"}}, "F2103", 13, false},
      {"Unicode minus",
       {{"\n0.5 0.0 0.0\n", "\n-0.5 0.0 0.0\n"}},
       {{"\n-0.5 0.0 0.0\n", "\n\xE2\x88\x92\x30.5 0.0 0.0\n"}},
       "F2103",
       34,
       true},
      {"no-break space between values",
       {},
       {{"\n0.38 0.38 0.38\n", "\n0.38\xC2\xA0\x30.38 0.38\n"}},
       "F2103",
       30,
       true},
      {"fullwidth digit", {}, {{"\n2.0\n20.0", "\n\xEF\xBC\x92.0\n20.0"}}, "F2103", 13, true},
      {"curly quotes around a value",
       {},
       {{"\n2.0\n20.0", "\n\xE2\x80\x9C\x32.0\xE2\x80\x9D\n20.0"}},
       "F2103",
       13,
       false},
      {"a slash with values on the next line",
       {},
       {{"\n8*0.0                               pair tables\n", "\n2*0.0 /\n6*0.0\n"}},
       "W111",
       58,
       false},
      // Gear codes and text fields.
      {"gear code indented", {}, {{"\nL\n", "\n  L\n"}}, "W207", 48, true},
      {"gear code line missing", {}, {{"\nP\nL\nP\n", "\nP\nL\n"}}, "W214", 49, false},
      {"two gear codes on one line", {}, {{"\nP\nL\nP\n", "\nPL\nP\n"}}, "W215", 47, false},
      {"a comma as gear code", {}, {{"\nP\nL\nP\n", "\nP\n,L\nP\n"}}, "W215", 48, false},
      {"title indented", {}, {{"\nSAMPLE-TRAIN ", "\n SAMPLE-TRAIN "}}, "W208", 6, true},
      {"TITLE1 too long", {}, {{"\nSAMPLE-TRAIN ", "\nSAMPLE-TRAINS "}}, "W217", 6, false},
      {"S4TEXT too long",
       {},
       {{"STEEL 18CrNiMo7-6, CASE HARDENED", "STEEL 18CrNiMo7-6, CASE HARDENED, GROUNDED"}},
       "W217",
       19,
       false},
      {"a tab in TITLE2", {}, {{"Three-gear spur", "Three-gear\tspur"}}, "W216", 6, false},
      // The profile.
      {"SN12A as a tip diameter left behind",
       {},
       {{"\n0.0 0.25 64.0\n", "\n0.0 0.25 66.0\n"}},
       "W218",
       63,
       false},
  };
  return rows;
}

// The text of a row: the intended model, and the model with the mistake.
std::pair<std::string, std::string> texts_of(const Mistake& m) {
  // Every row starts from the intended model, so that the repaired text can be compared with it
  // later.
  const std::string intended = edited(testing::sample_input(), m.intended);
  const std::string name = m.name;
  // The mistakes of the next three rows cover the whole file and cannot be written as edits, so
  // they are chosen by name. The strings must equal the names in the table: a renamed row would
  // fall through to its empty edit and give the model without a mistake.
  if (name == "CR-only line ends") return {intended, all_replaced(intended, '\n', '\r')};
  if (name == "UTF-16 with a byte order mark") return {intended, utf16(intended, true, true)};
  if (name == "UTF-16 without a byte order mark") return {intended, utf16(intended, false, false)};
  return {intended, edited(intended, m.mistake)};
}

bool points_at(const Diagnostic& d, std::uint64_t line) {
  if (d.where.line == line) return true;
  return std::any_of(d.notes.begin(), d.notes.end(),
                     [&](const DiagnosticNote& n) { return n.where.line == line; });
}

// Returns the bytes of the converted file, so two models compare equal only if their records agree
// byte for byte.
std::string records_of(const std::string& text) {
  std::string records;
  convert_in_memory(text, records);
  return records;
}

TEST(CheckMistakes, EachMistakeIsFoundAtItsLineAndEachCertainFixRestoresTheModel) {
  for (const Mistake& m : mistakes()) {
    SCOPED_TRACE(m.name);
    const auto [intended, text] = texts_of(m);
    const CheckResult result = check(text);
    // Takes the first diagnostic with the row's code; the checks on line and fixes below look at
    // that one alone.
    const auto found = std::find_if(result.diagnostics.begin(), result.diagnostics.end(),
                                    [&](const Diagnostic& d) { return d.code == m.code; });
    // Has to be an ASSERT, since `found` is dereferenced next. It ends the whole test, so the rows
    // after a failing one are not run.
    ASSERT_NE(found, result.diagnostics.end()) << format_diagnostics(result, "TOV.SQN");
    EXPECT_TRUE(points_at(*found, m.line)) << format_diagnostics(result, "TOV.SQN");
    EXPECT_EQ(!found->fixes.empty(), m.fixable) << format_diagnostics(result, "TOV.SQN");
    // One mistake, one error: nothing later blames the same cause again
    // (a shifted title, the second code of a line, the value a decimal
    // comma adds, the values after a line typed twice).
    EXPECT_LE(result.errors, 1) << format_diagnostics(result, "TOV.SQN");
    // Looks the row's code up in a list separated by blanks. For these codes exactly one warning
    // is allowed, so a follow-on warning from the same mistake fails the row.
    if (std::string_view("W202 W208 W210 W215").find(m.code) != std::string_view::npos) {
      EXPECT_EQ(result.warnings, 1) << format_diagnostics(result, "TOV.SQN");
    }
    if (!m.fixable) continue;
    const FixedText fixed = fix_text(text, {});
    // Only the row's own code has to be gone.
    EXPECT_TRUE(std::none_of(fixed.result.diagnostics.begin(), fixed.result.diagnostics.end(),
                             [&](const Diagnostic& d) { return d.code == m.code; }))
        << format_diagnostics(fixed.result, "TOV.SQN");
    // Compares the records and not the texts, since a fix may leave a different layout that
    // converts to the same values.
    EXPECT_EQ(records_of(fixed.text), records_of(intended));
    // Fixing twice changes nothing the second time.
    EXPECT_EQ(fix_text(fixed.text, {}).text, fixed.text);
  }
}

// The counterpart of the table: models without a mistake must give no error and no warning, and
// the fixer must return them byte for byte.
TEST(CheckMistakes, CarefulModelsStayClean) {
  std::vector<std::string> models = {testing::sample_input()};
  for (int n = 1; n <= 6; ++n)
    models.push_back(template_sqn(n));
  for (const std::string& model : models) {
    const CheckResult result = check(model);
    EXPECT_EQ(result.errors + result.warnings, 0) << format_diagnostics(result, "TOV.SQN");
    EXPECT_EQ(fix_text(model, {}).text, model);
  }
}

// Writes one log per row and validates them all in a single run of the script.
TEST(CheckMistakes, TheSarifOfEveryRowValidates) {
  testing::TempDir dir;
  std::vector<std::string> logs;
  for (const Mistake& m : mistakes()) {
    const std::string text = texts_of(m).second;
    const CheckResult result = check(text);
    // Holds a pointer to `result`, so the log has to be made before this pass of the loop ends.
    const SarifFile file{"TOV.SQN", &result, text, {}};
    // Numbered from the logs so far, so the first row gives row0.sarif.
    const std::string name = "row" + std::to_string(logs.size()) + ".sarif";
    testing::write_file(dir / name, check_sarif({&file, 1}));
    logs.push_back(name);
  }
  std::vector<std::string> args = {
      std::string(TOVCONV_SOURCE_DIR) + "/tests/sarif_validate.py",
      std::string(TOVCONV_SOURCE_DIR) + "/tests/sarif/sarif-schema-2.1.0.json"};
  // The logs follow the schema as bare file names, which resolve only from the temporary
  // directory.
  args.insert(args.end(), logs.begin(), logs.end());
  const testing::ProcessResult valid = testing::run_program(dir.path(), "/usr/bin/python3", args);
  // Exit status 3 skips the test with the script's error output as the reason. It must be tested
  // first, or the check for 0 below would count it as a failure.
  if (valid.exit_status == 3) GTEST_SKIP() << valid.err;
  EXPECT_EQ(valid.exit_status, 0) << valid.err;
}

}  // namespace
}  // namespace tov
