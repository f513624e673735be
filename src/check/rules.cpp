/*
 * Holds the texts that explain each diagnostic and the lookups that hand them out. The rows come
 * from two sources: the check's own rules stand in a constant array, and the conversion errors are
 * taken from error_table() and completed here with a short name, a hint and an explanation. Both
 * are joined once, on first use, into the table that rule_table() returns and find_rule()
 * searches. rule_info() goes round that table and indexes the constant array by the Rule value, so
 * the array must keep the order of the enumeration. The rows are not changed after they are built,
 * so references and pointers to them stay valid while the program runs.
 */
#include "check/rules.h"

#include <array>
#include <vector>

#include "core/failure.h"

namespace tov {
namespace {

// Builds a row of severity Warning. The hint and the explanation may be left out, as the rows from
// W401 on do; explain_text then prints the summary and the example and skips the empty parts. A
// row that needs an explanation but no hint passes {} for the hint, because the arguments go by
// position.
constexpr RuleInfo warning_row(std::string_view code, std::string_view name,
                               std::string_view summary, std::string_view example,
                               std::string_view hint = {}, std::string_view explanation = {}) {
  // The braces fill RuleInfo by position, with the severity third. The neighbouring fields are all
  // text, so two of them in the wrong order would still compile and show up only as a wrong
  // message. all_rows fills its rows in the same order and has to change together with this one.
  return {code, name, Severity::Warning, summary, example, hint, explanation};
}

// Builds a row of severity Error for a rule of the check itself, such as E001 for a file with CR
// line ends. The errors of the conversion do not pass through here; all_rows makes their rows.
// Hint and explanation have no defaults, so a row without a hint has to say so with {}.
constexpr RuleInfo error_row(std::string_view code, std::string_view name, std::string_view summary,
                             std::string_view example, std::string_view hint,
                             std::string_view explanation) {
  // The severity is what sets this row apart from one made by warning_row. It is shown by
  // explain_text in brackets after the code and the name, as in "E001 line-ends-cr-only (error)".
  return {code, name, Severity::Error, summary, example, hint, explanation};
}

// One row per Rule, in its order. The explanation is the text of
// `tovconv --explain CODE`: what goes wrong, a wrong and a right example.
constexpr std::array kRules{
    warning_row("W001", "nul-bytes", "NUL bytes in the file: no value or marker can hold them",
                "bytes 00 left by a crashed editor", "remove the NUL bytes",
                "A NUL byte (00) is no character of a model. In a value it makes the value bad; "
                "elsewhere it is ignored as part of a comment. The check looks for them in the "
                "first MiB of the file."),
    warning_row("W101", "marker-case",
                "a line such as [Rec=6] is no marker: markers are written in lower case",
                "`[Rec=6]`", {},
                "A marker line is found by its exact first five characters, \"[rec=\". A line "
                "such as \"[Rec=6]\" or \"[REC=6]\" is an ordinary comment line to the reader, so "
                "section 6 is not found there.\n\nWrong:  [Rec=6]\nRight:  [rec=6]\n\n"
                "--fix writes the marker in lower case when no other marker has that number."),
    warning_row("W102", "marker-indented",
                "a line such as ' [rec=6]' is no marker: a marker starts in column 1", "` [rec=6]`",
                {},
                "A marker line starts in column 1. Blanks or tabs before \"[rec=\" make the line a "
                "comment, and the section is not found there.\n\nWrong:    [rec=6]\n"
                "Right:  [rec=6]\n\n--fix removes the indentation when no other marker has that "
                "number."),
    warning_row("W103", "marker-unclosed",
                "a marker without \"]\" in columns 7 to 10, such as [rec=6, reads as section 0",
                "`[rec=6` (no `]`)",
                "close the number with \"]\", as in [rec=6]; numbers have at most 4 characters",
                "The number of a marker ends at a \"]\" in columns 7 to 10. Without it the number "
                "reads as 0, so the line is a marker of section 0, which no run of 1 to 6 gears "
                "reads. A \")\" or \"}\" in place of the \"]\" is the usual slip.\n\n"
                "Wrong:  [rec=6)\nRight:  [rec=6]"),
    warning_row("W104", "byte-order-mark",
                "a byte order mark before [rec=1] hides the marker: save the file without it",
                "the bytes EF BB BF, then `[rec=1]`, on the first line", {},
                "Some editors write the bytes EF BB BF (a UTF-8 byte order mark) at the start of "
                "a file. They stand before the \"[\" of the first marker, which then no longer "
                "starts in column 1.\n\n--fix removes the byte order mark."),
    warning_row("W105", "duplicate-marker",
                "a second marker with the same number: only the first one is ever read",
                "`[rec=4]` a second time further down", {},
                "When two markers carry the same number, every search finds the first one; the "
                "lines after the second one are never read. Renumber or remove one of them."),
    warning_row("W106", "pair-section-unread",
                "a pair section whose S5C is 2.0 or less: it is never read",
                "S5C of pair 2 is `1.0` and the file has `[rec=13]`", {},
                "The pair section I+11 is read only when S5C of pair I is above 2.0. A pair "
                "section in the file whose S5C is 2.0 or less is passed over: either S5C is "
                "meant to be above 2.0, or the section can go."),
    warning_row("W107", "marker-unreached",
                "a marker with a bad number after every section read: never reached",
                "`[rec=ab]` after the final section", {},
                "A line that starts with \"[rec=\" but whose number is not a number stops the run "
                "when a search reaches it. Standing after every section that is read, it is "
                "harmless today, but a section moved after it would no longer be found."),
    warning_row("W108", "marker-malformed", "a line such as [rec:9] or [rec 6] is no marker",
                "`[rec:9]`, `[rec =7]`, `[rec 6]`", "write the marker as [rec=N]",
                "A marker line is exactly \"[rec=\", the number and \"]\", from column 1. A line "
                "that is almost one is an ordinary comment line.\n\nWrong:  [rec:9]   "
                "[rec 9]\nRight:  [rec=9]\n\nA line such as (rec=9) or {rec=9} is named in the "
                "note of the error of the missing section."),
    warning_row("W109", "value-on-marker-line",
                "a value on the marker's own line: the section starts on the next line",
                "`[rec=6]0.349`", {},
                "Anything after the \"]\" of a marker is ignored: the section starts on the line "
                "after the marker. A value written there is never read, and every value of the "
                "section moves up by one.\n\nWrong:  [rec=6] 0.34906584\nRight:  [rec=6]\n"
                "        0.34906584\n\n--fix moves the value to a line of its own."),
    warning_row("W110", "marker-not-asked",
                "a marker of a section that no run of this gear count reads",
                "`[rec=16]` in a model of 2 gears, whose last section is 15", {},
                "A run of N gears reads sections 1 to 11, the pair sections 12 to N+10 that "
                "S5C asks for, and N+11 to N+13. A marker of any other number is never read: "
                "the gear count is wrong, or the marker's number."),
    warning_row("W111", "values-after-slash-lines",
                "the lines after a slash still hold values of the read it ended",
                "`1.0 /` and then `2.0 3.0` on the next line", {},
                "A slash ends the read at once: the values on the next lines are never read, "
                "although the read had targets left for them.\n\nWrong:  1.0 /\n        2.0 3.0\n"
                "Right:  1.0 2.0 3.0"),
    warning_row("W201", "pressure-angle-degrees",
                "PRESSANG of 1 or more: the pressure angle is in radians, not degrees",
                "`20.0` for PRESSANG", {},
                "PRESSANG, the first value of section 6, is the pressure angle in radians. A "
                "value of 1 or more is almost surely degrees; the tooth-profile computation then "
                "gives nonsense.\n\nWrong:  20.0\nRight:  0.34906584\n\n--fix writes the "
                "angle in radians (for values up to 90)."),
    warning_row("W202", "decimal-comma", "3,0 is two values, 3 and 0: the decimal mark is a point",
                "`3,0` for the module", {},
                "A comma separates values, so \"3,0\" is two values, 3 and 0, and every later "
                "value of the read moves up by one.\n\nWrong:  3,0\nRight:  3.0\n\n--fix "
                "writes the point."),
    warning_row("W203", "values-left-over",
                "numbers after the last value of a read: the read passes over them",
                "`0.0 0.0 0.0 0.0` where a read ends after three values",
                "the rest of the line after a read's last value is passed over: a value typed "
                "twice, a line doubled or a repeat one too many earlier in the read",
                "A read takes exactly the values its section needs and ignores the rest of the "
                "line of its last value. Numbers there are never read: a value typed twice, a "
                "line doubled or a value missing earlier in the read. The check points at the "
                "line whose count of values differs from the lines around it."),
    warning_row("W204", "repeat-cut",
                "a repeat r*v that reaches past the last value of its read is cut off",
                "`19*0.0` where 18 values are left to read", {},
                "A repeat r*v stands for r values; where fewer are left in the read, the rest "
                "of the repeat is cut off. The count r is likely wrong, or a value is missing "
                "before it.\n\nWrong:  4*0.0   (3 values left)\nRight:  3*0.0"),
    warning_row(
        "W205", "line-discarded",
        "r* ending a read at a line end passes over the next line, which a later read wanted",
        "`26*0.0 1*` as the last line of section 8's first read",
        "write the nulls as commas, or put a value or a slash after the star",
        "Nulls r* at the end of a line that end a read make the reader pass over the whole "
        "next line as well, and a later read of the section wanted that line (the gear codes "
        "of section 8, for example)."),
    warning_row("W206", "values-after-slash",
                "numbers after a slash: the slash ends the read, they are never read",
                "`/ 1.0 2.0` in the final section", {},
                "A slash ends the read: every remaining target keeps its value, and the rest of "
                "the line is ignored. Numbers after it, or on the next lines before the next "
                "marker, are never read.\n\nWrong:  / 1.0 2.0\nRight:  1.0 2.0 /"),
    warning_row("W207", "code-indented",
                "a gear code line that starts with a blank: the code is the blank",
                "`  P` as a gear code line", "write the code in column 1",
                "A gear code is the first character of its line. An indented code line gives "
                "the code \" \" (a blank).\n\nWrong:    P\nRight:  P\n\n--fix removes the "
                "indentation."),
    warning_row("W208", "title-indented",
                "a title line that starts with a blank: both title fields shift",
                "` SAMPLE-TRAIN ...` as the title line", "start the title in column 1",
                "TITLE1 is columns 1 to 12 of the title line and TITLE2 columns 13 to 62. A "
                "blank before the title shifts both fields.\n\n--fix removes the indentation."),
    warning_row("W209", "teeth-not-whole", "a tooth count that is not a whole number",
                "`20.5` teeth", {},
                "TEETH of a gear is a count of teeth. A value that is not whole is a typing "
                "mistake, or a value of another name that moved into TEETH."),
    warning_row("W210", "tip-not-above-root",
                "a tip diameter not above the root diameter of an external gear",
                "TIPDIA `36.0` and ROOTDIA `37.0` of a gear with 20 teeth", {},
                "The tip diameter of an external gear lies above its root diameter. Swapped "
                "values, or values moved by one, are the usual causes."),
    warning_row("W211", "module-not-positive", "a module of 0 or below", "`0.0` for the module", {},
                "MODULE, the first value of section 3, sizes every tooth. The coefficients are "
                "in units of the module, so a module of 0 makes them a division by zero."),
    warning_row("W212", "gear-count-below-1",
                "a gear count of 0 or below: every list of the model is empty",
                "`0` for the gear count", {},
                "NGEAR, the first value of section 2, is the number of gears. At 0 or below, "
                "every per-gear and per-pair list is empty, and the last sections are numbered "
                "N+11 to N+13 all the same."),
    warning_row("W213", "angle-degrees", "S7B of 1 or more: the angle is in radians, not degrees",
                "`15.0` for S7B", {},
                "S7B, an angle of section 7, is in radians like PRESSANG. A value of 1 or more "
                "is almost surely degrees.\n\n--fix writes the angle in radians (for values up "
                "to 90)."),
    warning_row("W214", "code-line-numbers",
                "a gear code line that holds numbers: a code line is missing or joined",
                "`6*0.0` taken as the code of gear 3", {},
                "Section 8 reads one code line per gear after its first read. A code line that "
                "holds numbers is a line of values taken as a code: a code line is missing, or "
                "two codes stand on one line."),
    warning_row("W215", "code-line-long",
                "a gear code line of more than one character: only the first is the code",
                "`PL` as a gear code line", {},
                "A gear code is one character, the first of its line; the rest of the line is "
                "ignored. Two codes on one line give one code, and the next gear takes the next "
                "line.\n\nWrong:  PL\nRight:  P\n        L"),
    warning_row("W216", "text-tab", "a tab in a text field: it is stored as a tab byte",
                "a tab between the words of TITLE2", {},
                "Text fields are taken by columns, byte for byte: a tab is one column and is "
                "stored as the tab byte, not as blanks. Use blanks."),
    warning_row("W217", "text-cut", "a word that runs across the end of a text field is cut there",
                "a TITLE1 of 14 characters, or an S4TEXT of 40", {},
                "TITLE1 is columns 1 to 12, TITLE2 13 to 62 and S4TEXT 1 to 36. A word that runs "
                "across such a border is cut there (into TITLE2 for TITLE1, away for the others)."),
    warning_row("W218", "tip-diameter-disagrees",
                "SN12A taken as a tip diameter differs from TIPDIA",
                "SN12A `64.0` and TIPDIA `66.0` of the same gear", {},
                "With SN12D 0 and SN12A of 1 or more, SN12A is the gear's tip diameter for its "
                "addendum. When it differs from TIPDIA of section 6, one of the two was not "
                "edited with the other. An SN12A below 1 is a clearance and holds no "
                "diameter."),
    warning_row("W301", "negative-coefficient",
                "a computed ADDEND, DEDEND or RFILLET that is negative",
                "RFILLET `-6.8` computed from a PRESSANG of `20.0`", {},
                "A tooth-profile coefficient is never negative. The message names every input "
                "of the formula with its value, and the diagnostic stands at the input that is "
                "most likely wrong."),
    error_row("E001", "line-ends-cr-only",
              "the lines of the file end in CR only: the reader sees one line",
              "a file saved with classic Mac OS line ends", {},
              "Lines end at a line feed (LF). A file whose lines end in a carriage return (CR) "
              "alone is one single line to the reader, and no marker is found.\n\n--fix writes "
              "LF line ends."),
    error_row("E002", "utf-16",
              "the file is UTF-16 text: the reader takes one byte as one character",
              "a file saved as \"Unicode\" or UTF-16", {},
              "TOV.SQN is read byte by byte, as ASCII. In UTF-16 every character takes two "
              "bytes, so no marker and no number is found.\n\n--fix writes the text as UTF-8 "
              "(ASCII where it is ASCII)."),
    error_row("E003", "not-text", "the file is no text file", "a TOV.INT given in place of TOV.SQN",
              {},
              "Most bytes of the start of the file are control bytes: it is a binary file, not "
              "a model. The check looks no further."),
    warning_row("W401", "reference-diameter-too-small",
                "REFDIA below MODULE·TEETH (both without sign, by more than 1e-5 of it), or of "
                "the other sign than TEETH: no helix angle gives it (d = m·z/cos β)",
                "REFDIA `38.0` for 20 teeth of module 2; two tooth counts swapped"),
    warning_row("W402", "helix-angles-differ",
                "two meshing gears whose d/z (transverse module) differ by more than 0.3%: their "
                "reference diameters imply two helix angles (more than rounding to 0.1 mm)",
                "REFDIA `84.0` for 40 teeth beside `40.0` for 20, module 2"),
    warning_row("W403", "diameters-out-of-order",
                "diameters not in the order ROOTDIA < REFDIA < tip (signed: negative for an "
                "internal gear), where W210 does not already say so",
                "TIPDIA `38.0` with REFDIA `40.0`"),
    warning_row("W404", "diameters-off-rack",
                "an addendum (d_a - d)/(2m) - x outside 0.45 to 1.45 or a dedendum (d - d_f)/(2m) "
                "+ x outside 0.85 to 1.9: no basic rack (stub 0.8/1.0 to long 1.35/1.7, with tip "
                "shortening) has it",
                "SHIFT `0.0` where the diameters were made for `0.5`"),
    warning_row("W405", "base-diameter-wrong",
                "a BASEDIA other than 0 that differs from REFDIA·cos α_t by more than 1e-4 of it "
                "(rounding of 6 digits stays within)",
                "BASEDIA `16.32`, 40·cos(20) with 20 taken as radians"),
    warning_row("W407", "clearance-too-small",
                "a CLEAR below 0.05 for a gear whose profile is given by coefficients (below 0 "
                "if the final section gives it for another): the tip of the mate would reach "
                "the root; no basic rack has less than 0.1",
                "SN12A `0.025` as a clearance coefficient"),
    warning_row("W408", "fillet-too-large",
                "a FILLET above the largest root fillet the tooth space leaves, (π/4 cos α - "
                "ADDEND sin α)/(1 - sin α), about 0.6 at 20 degrees: a value in mm where module "
                "units belong",
                "FILLET `0.76` (mm) for a 0.38 fillet of module 2"),
    warning_row("W409", "dedendum-out-of-range",
                "an SN12B below 0.7 or above 2.0 for a gear whose profile is given by "
                "coefficients: a dedendum coefficient lies within 0.8 to 1.8; a value in mm?",
                "SN12B `2.5` (mm) for a dedendum of 1.25 at module 2"),
    warning_row("W410", "tip-too-thin",
                "an external gear's normal tooth thickness at the tip below 0.2·m, or a pointed "
                "tip: the tip breaks off; designs keep 0.25 to 0.4·m",
                "TIPDIA `16.0` for 12 teeth shifted by `1.0`"),
    warning_row("W411", "undercut",
                "a SHIFT more than 0.2 below the undercut limit of the gear's own basic rack: "
                "the fillet cuts the flank away (0.2 is the slight undercut of a 14-tooth pinion "
                "without shift, which practice accepts)",
                "10 teeth without shift"),
    warning_row("W412", "contact-ratio-below-1",
                "a spur pair with a transverse contact ratio below 1.0: contact is lost between "
                "one pair of teeth and the next (helical pairs are left alone: their overlap "
                "may carry it)",
                "TIPDIA of both gears a module too small"),
    warning_row("W413", "tip-clearance-negative",
                "a pair in which the tip of one gear reaches into the root of the other at the "
                "working centre distance (clearance below -0.0001·m)",
                "TIPDIA `48.0` where 46 leaves 0.45 mm"),
    warning_row("W414", "no-working-pressure-angle",
                "a pair whose shifts leave no working pressure angle: inv α_wt = inv α_t + 2 tan "
                "α_n (x1 + x2)/(z1 + z2) is not above 0",
                "SHIFT `-1.5` on both gears of 20 teeth"),
    warning_row("W415", "tip-fillet-interference",
                "a pair in which the tip of one gear meets the other below its root form "
                "diameter (by more than 0.0001·m), or past its base circle: it cuts into the "
                "fillet",
                "a 20-tooth pinion in an 80-tooth internal gear with a full addendum of 1"),
};
// Stops the build when a rule is added to the enumeration without a row, or a row without a rule:
// 48 rows need TipFilletInterference to have the value 47. Only the number is compared. Two rows
// in swapped places pass, and rule_info would then give each rule the other's texts, so a new row
// must go in at the place of its enumerator. A rule added after TipFilletInterference has to take
// over its place in this line.
static_assert(kRules.size() == static_cast<std::size_t>(Rule::TipFilletInterference) + 1);

// The hint the check gives with a conversion error, where it has one.
std::string_view error_hint(Error error) {
  // Only errors whose cure fits in one line have a hint. For the others the empty view lands in
  // the row, and explain_text leaves out its "Hint:" line.
  switch (error) {
    // The hint shows the three accepted shapes side by side: plain, with an E exponent and with a
    // D exponent. The longer list of what makes a real bad is in error_explanation, so the two
    // texts should agree when one is changed.
    case Error::BadReal:
      return "a real number is digits with one point and an optional exponent: 2.5, 2.5E3, "
             "2.5D-3";
    // The hint names the same three parts as the explanation of this error: blanks, an optional
    // sign and digits. By that rule "[rec= 6]" has a good number and "[rec=ab]" a bad one.
    case Error::BadMarker:
      return "a marker number is blanks, an optional sign and digits: [rec=6]";
    default:
      // An empty view, not a placeholder text, because the readers of the table test the hint with
      // empty().
      return {};
  }
}

// The short name of a conversion error, as warnings have theirs.
std::string_view error_name(Error error) {
  // The names share one space with the names in kRules, since explain_text accepts either a code
  // or a name and returns the first row that matches. A name used twice would hide the later row,
  // and the conversion errors come first in the table. The switch has no default label, so that a
  // compiler with switch warnings on can report an enumerator without a name.
  switch (error) {
    case Error::OutputInquire:
      return "output-inquire";
    case Error::OutputDelete:
      return "output-delete";
    case Error::OutputCreate:
      return "output-create";
    case Error::InputOpen:
      return "input-open";
    case Error::InputRead:
      return "input-read";
    case Error::OutputWrite:
      return "output-write";
    case Error::OutputClose:
      return "output-close";
    case Error::InputClose:
      return "input-close";
    case Error::EndOfFile:
      return "end-of-file";
    case Error::BadMarker:
      return "bad-marker";
    case Error::BadInteger:
      return "bad-integer";
    case Error::IntegerRange:
      return "integer-range";
    case Error::BadReal:
      return "bad-real";
    case Error::RealRange:
      return "real-range";
    case Error::BadRepeat:
      return "bad-repeat";
    case Error::NotANumber:
      return "not-a-number";
    case Error::ValueTooLong:
      return "value-too-long";
    case Error::RecordNumber:
      return "record-number";
    case Error::RecordTooLong:
      return "record-too-long";
    case Error::GearCount:
      return "gear-count";
    // The name differs from the enumerator here, and so it does for MathArgument, which is called
    // "angle-too-large". What a user types after --explain is the string, so searching the code
    // for a name seen in the output leads here and not to the enumeration.
    case Error::IntOverflow:
      return "count-overflow";
    case Error::FpInvalid:
      return "invalid-operation";
    case Error::FpDivByZero:
      return "division-by-zero";
    case Error::FpOverflow:
      return "float-overflow";
    case Error::MathArgument:
      return "angle-too-large";
    case Error::OutputReplaced:
      return "output-replaced";
    case Error::OutOfMemory:
      return "out-of-memory";
  }
  // Reached only by a value that is none of the enumerators above. The row then has an empty name;
  // explain_text prints its code without a name, and its test for an empty code keeps such a row
  // from matching an empty argument.
  return {};
}

// The longer text of `tovconv --explain` for the errors a model can have.
std::string_view error_explanation(Error error) {
  // The texts are laid out for the wrapping in report.cpp. A blank line separates the prose from
  // the wrong and right examples, and a line of at most 76 bytes is printed as it stands, so
  // examples keep their inner spacing. Longer lines are broken at blanks. A new text should
  // therefore put its line feeds only where a break is wanted and leave the prose in one long
  // line.
  switch (error) {
    case Error::EndOfFile:
      // Two different mistakes end in this one error, so the text names both: a marker that was
      // not found, and a section too short for its reads. In the second case the last read goes on
      // past the section and takes lines until the file ends.
      return "TOV.SQN ended while a section was searched or read. Either the section's marker "
             "is missing (the check then points at the line that is almost its marker), or the "
             "section holds too few values or lines and its last read ran to the end of the "
             "file.\n\nRight:  [rec=5] on a line of its own, in column 1, then the section's "
             "values.";
    case Error::BadMarker:
      // Such a line stops the run only when a search reaches it. The same line after the last
      // section read is the warning W107, and a number without its "]" is W103, which reads as
      // section 0. A change of the marker rules touches these three texts together.
      return "A line that starts with \"[rec=\" is a marker, and its number field must be "
             "blanks, an optional sign and digits. The run stops when a search for a section "
             "reaches such a line.\n\nWrong:  [rec=ab]\nRight:  [rec=6]\n\nA comment line "
             "must not begin with \"[rec=\".";
    // The two errors share one text, since it states the form and the range at once: 3.0 breaks
    // the first with its point, and 40000 breaks the second, being above 32767.
    case Error::BadInteger:
    case Error::IntegerRange:
      return "Section 2 holds 16-bit integers: digits with an optional sign, -32768 to 32767, "
             "no point.\n\nWrong:  3.0\nRight:  3";
    case Error::BadReal:
      return "A real number is digits with at most one point and an optional exponent (E or D, "
             "or only a sign). Text among the values, a unit (3mm), a second point (1.5.0), a "
             "character outside ASCII (a Unicode minus, a no-break space) make it bad. The check "
             "names such a character and the ASCII one to use.\n\nWrong:  3mm   1.5.0   "
             "\u22120.5\nRight:  3.0   1.5   -0.5";
    case Error::RealRange:
      return "A real must fit a 32-bit float: at most about 3.4E38 in magnitude.";
    case Error::BadRepeat:
      // The three bad forms break different parts of the rule: 0*5 has a count below 1, *5 has no
      // count, and 2*3*4 has a second star. The right form 1*5 stands for a single 5.
      return "A repeat is r*v or r* with a count r of 1 or more: 0*5, *5 and 2*3*4 are "
             "errors.\n\nWrong:  *5\nRight:  1*5";
    case Error::NotANumber:
      return "Quoted text and parenthesised pairs are no values of TOV.SQN.\n\nWrong:  "
             "'abc'   (1.0,2.0)\nRight:  1.0 2.0";
    case Error::ValueTooLong:
      // The limit counts characters without a blank between them, so the usual case is a ruled
      // line and not a long number. It is given here as text only, and must be changed by hand if
      // the reader's limit changes.
      return "A value may be at most 100 characters long: a run of digits or text without a "
             "blank, such as a line of dashes among the values, is too long.";
    case Error::GearCount:
      // This covers the upper end only. A count of 0 or below is no error but the warning W212,
      // because the model is then read with empty lists.
      return "The gear count NGEAR of section 2 is at most 6: the lists have room for 6 "
             "entries.";
    // The three failures share one text because a single wrong input can lead to any of them, and
    // the user's next step is the same: look at the input the check points at. A module of 0 is
    // also reported by itself as W211.
    case Error::FpInvalid:
    case Error::FpDivByZero:
    case Error::FpOverflow:
      return "The tooth-profile computation failed: a division by zero (a MODULE of 0, for "
             "example), an invalid operation or a result too large for a float. The check "
             "points at the input of the formula that is most likely wrong.";
    default:
      // The file errors and the few others without a case above end here. Their --explain output
      // then consists of the heading and the meaning from error_table, followed by the hint if
      // there is one.
      return {};
  }
}

// Joins both sources into one list, the conversion errors first and the check's rules after them
// in the order of kRules. A search from the front thus meets an error before a rule. The rows of
// kRules are copied, so the same rule has one address here and another in the array behind
// rule_info; compare rows by code and not by address.
std::vector<RuleInfo> all_rows() {
  std::vector<RuleInfo> rows;
  // The error's meaning takes the place of the summary. The example is left empty, as conversion
  // errors have none, and explain_text then prints no "Example:" line. Name, hint and explanation
  // are looked up from the enumerator, and any of them but the name is empty for many errors.
  for (const ErrorInfo& e : error_table())
    rows.push_back({e.code,
                    error_name(e.error),
                    Severity::Error,
                    e.meaning,
                    {},
                    error_hint(e.error),
                    error_explanation(e.error)});
  rows.insert(rows.end(), kRules.begin(), kRules.end());
  return rows;
}

}  // namespace

// The words appear in the message lines, in the JSON form and in the heading of --explain. Editors
// and programs may match them, so they are part of the output format and not free text.
std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Note:
      return "note";
  }
  // Needed because the switch has no default label: a value outside the enumerators gets the
  // mildest word.
  return "note";
}

// Gives the joined table as a view. The span does not own the rows, but the vector behind it lives
// until the program ends, so callers may keep the span or a pointer into it.
std::span<const RuleInfo> rule_table() {
  // Built on the first call and not at program start, so error_table() is not called while static
  // objects of other files may still be waiting for their initialisation. The language makes this
  // happen once, even when several threads arrive together. The vector is const, so it cannot grow
  // later and move the rows that find_rule has handed out.
  static const std::vector<RuleInfo> rows = all_rows();
  return rows;
}

// Gives the row of a rule without a search, and the reference stays valid for the whole run. It
// covers the check's own rules only; for a conversion error the row has to be found by its code
// with find_rule.
const RuleInfo& rule_info(Rule rule) {
  // The index is taken in kRules and not in rule_table(), where the conversion errors stand in
  // front and would shift each rule by their number. TipFilletInterference, with the value 47,
  // gives the last row, W415. The access is not checked, so the argument must be a real
  // enumerator.
  return kRules[static_cast<std::size_t>(rule)];
}

// Searches by code alone and exactly: "W101" is found, while "w101" and the name "marker-case" are
// not. explain_text has its own loop because it accepts names too. The codes of conversion errors
// are found as well, since the joined table is searched.
const RuleInfo* find_rule(std::string_view code) {
  // The loop variable must be a reference: the address returned is that of the row in the static
  // table, whereas a copy would be gone when the function returns.
  for (const RuleInfo& row : rule_table())
    if (row.code == code) return &row;
  // An unknown or empty code is an ordinary outcome here and not a failure, so the caller has to
  // test the pointer before using it.
  return nullptr;
}

}  // namespace tov
