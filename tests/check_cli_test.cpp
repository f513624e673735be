// tovconv --check through the built program: the text form on standard
// error, the JSON object on standard output, the exit statuses, and that no
// file is ever created or changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/check_run.h"
#include "json_text.h"
#include "support.h"

namespace tov {
namespace {

using testing::run_tovconv;
using testing::TempDir;

// Directory iteration has no set order, so the names are sorted to compare with a fixed list.
// Comparing the whole list also catches a stray temporary or output file.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The sample with three independent mistakes, in sections 3, 6 and 9.
std::string mistaken_sample() {
  std::string text = testing::sample_input();
  const auto replace = [&text](std::string_view from, std::string_view to) {
    // If the sample no longer holds the pattern, find gives npos and std::string::replace throws,
    // so the test fails at once and does not go on with an unchanged input.
    text.replace(text.find(from), from.size(), to);
  };
  replace("20.0 40.0 30.0", "20.0x 40.0 30.0");
  replace("2*0.0\n", "2*0.0q\n");
  // Section 9 takes 18 values for 3 gears: four lists of 2 pairs, two lists of 3 gears, and 2
  // values for each of 2 pairs in S9PAIR, so 8 + 6 + 4. With 17 the read runs one value short.
  // None of the three edits adds or removes a line, so the line numbers of the sample still hold.
  replace("18*0.0                              S9A", "17*0.0                              S9A");
  return text;
}

TEST(CheckCommand, ReportsInTextAndChangesNothing) {
  TempDir dir;
  const std::string model = mistaken_sample();
  testing::write_file(dir / "TOV.SQN", model);
  const testing::ProcessResult run = run_tovconv(dir.path(), {"--check"});
  // Status 1 stands for a check that ran and found errors; 2 is kept for checks that could not run
  // as asked.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  // The underline is as long as the bad word: a caret and four tildes for the five characters of
  // 20.0x.
  EXPECT_TRUE(run.err.starts_with(
      "TOV.SQN:14:1: error: TEETH of gear 1: bad real number \"20.0x\" [F2103]\n20.0x 40.0 30.0\n"
      "^~~~~\n"))
      << run.err;
  // All three mistakes are counted in one run, so the check has to go on past the first error.
  EXPECT_TRUE(run.err.ends_with("TOV.SQN: 3 errors, 0 warnings\n")) << run.err;
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"TOV.SQN"});
  EXPECT_EQ(testing::read_file(dir / "TOV.SQN"), model);
}

TEST(CheckCommand, PrintsOneJsonObject) {
  TempDir dir;
  testing::write_file(dir / "model.sqn", mistaken_sample());
  const testing::ProcessResult run = run_tovconv(dir.path(), {"--check", "--json", "model.sqn"});
  EXPECT_EQ(run.exit_status, 1);
  // With --json the findings are in the object, so standard error stays empty even though there
  // are errors.
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(testing::parse_json(run.out).is_object());
  EXPECT_TRUE(run.out.starts_with(
      "{\"file\": \"model.sqn\", \"gears\": 3, \"errors\": 3, \"warnings\": 0,"))
      << run.out.substr(0, 200);
  // Section 5 has no mistake: REFDIA of gear 2 at 1200 + 4N + 4.
  EXPECT_NE(run.out.find("{\"section\": 5, \"name\": \"REFDIA\", \"index\": [2], \"record\": 5, "
                         "\"offset\": 1216, \"size\": 4, \"type\": \"real\", \"line\": 22, "
                         "\"column\": 6, \"end_column\": 9, \"text\": \"80.0\", \"origin\": "
                         "\"value\"}"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"model.sqn"});

  // Without a file name the check takes TOV.SQN. The mistaken model.sqn still lies beside it, so
  // status 0 shows that it was not picked up.
  testing::write_file(dir / "TOV.SQN", testing::sample_input());
  const testing::ProcessResult clean = run_tovconv(dir.path(), {"--check", "--json"});
  EXPECT_EQ(clean.exit_status, 0);
  EXPECT_TRUE(testing::parse_json(clean.out).is_object());
}

TEST(CheckCommand, ExitStatuses) {
  TempDir dir;
  // A command line and the status it must end with; the last argument labels a failure.
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Without TOV.SQN: nothing to check, and nothing is created.
  for (const Case& c : std::vector<Case>{{{"--check"}, 2},
                                         {{"--check", "--json"}, 2},
                                         {{"--check", "missing.sqn"}, 2},
                                         {{"--check", "."}, 2},
                                         {{"--json"}, 2},
                                         {{"--check", "a", "b"}, 2},
                                         {{"--check", "--json", "--json"}, 2},
                                         {{"--check", "--xml"}, 2}}) {
    // Every case ends with 2, whether the file is missing, is a directory, or the options are
    // wrong, such as --json without --check. Each must also give a message and leave the directory
    // empty.
    const testing::ProcessResult run = run_tovconv(dir.path(), c.args);
    EXPECT_EQ(run.exit_status, c.status) << c.args.back();
    EXPECT_NE(run.err, "");
    EXPECT_TRUE(files_in(dir.path()).empty());
  }
  testing::write_file(dir / "TOV.SQN", testing::sample_input());
  // A single file without findings gives no output at all, not even its count. With several files
  // a clean one does get its summary line.
  const testing::ProcessResult clean = run_tovconv(dir.path(), {"--check"});
  EXPECT_EQ(clean.exit_status, 0);
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"TOV.SQN"});

  // Warnings alone do not fail the check.
  std::string degrees = testing::sample_input();
  // The 11 characters replaced are the ten of 0.34906584 and the newline, which the new text puts
  // back.
  degrees.replace(degrees.find("0.34906584\n"), 11, "20.0\n");
  testing::write_file(dir / "TOV.SQN", degrees);
  const testing::ProcessResult warned = run_tovconv(dir.path(), {"--check"});
  EXPECT_EQ(warned.exit_status, 0);
  EXPECT_NE(warned.err.find("TOV.SQN:28:1: warning: "), std::string::npos) << warned.err;
}

// The sample with PRESSANG in degrees: two warnings, W201 and W301.
std::string degrees_sample() {
  // 20 degrees is 0.34906584 radians, the very text replaced here, so applying the fix for W201
  // must give back the sample byte for byte. The --fix test relies on that.
  std::string text = testing::sample_input();
  text.replace(text.find("0.34906584\n"), 11, "20.0\n");
  return text;
}

// Splits at newlines and drops them. A newline at the end adds no empty last line, while an empty
// line in between is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_in(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // For a last line without a newline, end is npos and the length is far too large; substr cuts
    // it to what is left.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(CheckCommand, SeveralFilesGiveTheirDiagnosticsThenOneSummaryEachAndTheWorstStatus) {
  TempDir dir;
  testing::write_file(dir / "clean.sqn", testing::sample_input());
  testing::write_file(dir / "warned.sqn", degrees_sample());
  testing::write_file(dir / "wrong.sqn", mistaken_sample());
  const testing::ProcessResult run =
      run_tovconv(dir.path(), {"--check", "clean.sqn", "warned.sqn", "wrong.sqn"});
  // The status is the worst of all files: 0 for the clean and the warned one, 1 for the wrong one.
  EXPECT_EQ(run.exit_status, 1);
  // The clean file comes first on the command line but has no diagnostics, so the output opens
  // with those of the second. The summaries wait until the end and keep the order of the
  // arguments.
  EXPECT_TRUE(run.err.starts_with("warned.sqn:28:1: warning: ")) << run.err;
  const std::size_t wrong = run.err.find("wrong.sqn:14:1: error: ");
  EXPECT_NE(wrong, std::string::npos);
  EXPECT_TRUE(
      run.err.ends_with("\nclean.sqn: 0 errors, 0 warnings\nwarned.sqn: 0 errors, 2 "
                        "warnings\nwrong.sqn: 3 errors, 0 warnings\n"))
      << run.err;

  // The missing file stands in the middle to show that the files after it are still checked. It
  // raises the status to 2 and gets a message but no summary line.
  const testing::ProcessResult missing =
      run_tovconv(dir.path(), {"--check", "clean.sqn", "absent.sqn", "warned.sqn"});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.err.find("tovconv: absent.sqn could not be opened"), std::string::npos);
  EXPECT_TRUE(
      missing.err.ends_with("clean.sqn: 0 errors, 0 warnings\nwarned.sqn: 0 errors, 2 "
                            "warnings\n"))
      << missing.err;
  EXPECT_EQ(run_tovconv(dir.path(), {"--check", "warned.sqn", "clean.sqn"}).exit_status, 0);

  // JSON: an array of the objects, one per file that could be read.
  const testing::ProcessResult json =
      run_tovconv(dir.path(), {"--check", "--json", "clean.sqn", "wrong.sqn"});
  EXPECT_EQ(json.exit_status, 1);
  const testing::Json objects = testing::parse_json(json.out);
  ASSERT_TRUE(objects.is_array());
  // Stops the test here if the count is wrong, since the lines below index both elements.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["file"], "clean.sqn");
  EXPECT_EQ(objects[1]["file"], "wrong.sqn");
  EXPECT_EQ(objects[1]["errors"], 3);
}

TEST(CheckCommand, GccFormIsOneLinePerDiagnosticWithHintsAsNotes) {
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", degrees_sample());
  const testing::ProcessResult run = run_tovconv(dir.path(), {"--check", "--format=gcc"});
  EXPECT_EQ(run.exit_status, 0);
  const std::vector<std::string> lines = lines_in(run.err);
  // The lines are the two warnings and their notes. The form has no source excerpts and no summary
  // line, as the loop below also demands of every line.
  ASSERT_EQ(lines.size(), 8u) << run.err;
  EXPECT_EQ(lines[0],
            "TOV.SQN:28:1: warning: PRESSANG is 20: the pressure angle is in radians, and this "
            "looks like degrees [W201]");
  EXPECT_EQ(lines[1], "TOV.SQN:28:1: note: PRESSANG is in radians: 20 degrees is 0.34906584");
  // "TOV.SQN:" is 8 characters long, so the search from 8 starts at the line number. In
  // "TOV.SQN:28:1: warning" it finds the colon at 10, then the ": " at 12, and the kind starts at
  // 14.
  for (const std::string& line : lines) {
    // FILE:LINE:COL: KIND: text, as the default errorformat of Vim reads it.
    const std::size_t kind = line.find(": ", line.find(':', 8) + 1);
    ASSERT_NE(kind, std::string::npos) << line;
    const std::string_view rest = std::string_view(line).substr(kind + 2);
    EXPECT_TRUE(rest.starts_with("warning: ") || rest.starts_with("note: ")) << line;
    EXPECT_TRUE(line.starts_with("TOV.SQN:")) << line;
  }
}

TEST(CheckCommand, IgnoreSwitchesWarningsOffByCodeOrName) {
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", degrees_sample());
  // The two cases cover both spellings of the option, with the value as the next argument and
  // after "=", and both ways to name a warning. W301 has to remain, so the count drops from 2 to 1
  // and the summary turns to the singular.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check", "--ignore", "W201"},
        std::vector<std::string>{"--check", "--ignore=pressure-angle-degrees"}}) {
    const testing::ProcessResult run = run_tovconv(dir.path(), args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err.find("[W201]"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[W301]"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("TOV.SQN: 0 errors, 1 warning\n")) << run.err;
  }
  // Codes can be joined by commas. With both warnings off, the file is reported like a clean one,
  // with no output.
  const testing::ProcessResult both = run_tovconv(dir.path(), {"--check", "--ignore", "W201,W301"});
  EXPECT_EQ(both.exit_status, 0);
  EXPECT_EQ(both.err, "");
  // The count in the JSON object leaves out ignored warnings as well.
  const testing::ProcessResult json =
      run_tovconv(dir.path(), {"--check", "--json", "--ignore", "W301"});
  EXPECT_NE(json.out.find("\"errors\": 0, \"warnings\": 1,"), std::string::npos) << json.out;

  // Errors cannot be switched off, and a code that names nothing is a mistake.
  testing::write_file(dir / "TOV.SQN", mistaken_sample());
  // A trailing comma and an empty value both leave an empty code, which is refused like an unknown
  // one. The model has errors and would give status 1 if checked, so 2 shows that the option
  // itself was refused.
  for (const char* code : {"F2103", "W999", "W201,", ""}) {
    const testing::ProcessResult run = run_tovconv(dir.path(), {"--check", "--ignore", code});
    EXPECT_EQ(run.exit_status, 2) << code;
    EXPECT_TRUE(run.err.starts_with("tovconv: ")) << run.err;
  }
}

TEST(CheckCommand, ExplainPrintsTheRuleOfACode) {
  TempDir dir;
  // The explanation needs no input file: the directory is empty, and must still be so at the end.
  // It goes to standard output, while an unknown code gives a message on standard error alone.
  const testing::ProcessResult w201 = run_tovconv(dir.path(), {"--explain", "W201"});
  EXPECT_EQ(w201.exit_status, 0);
  EXPECT_TRUE(w201.out.starts_with("W201 pressure-angle-degrees (warning)\n")) << w201.out;
  const testing::ProcessResult f2103 = run_tovconv(dir.path(), {"--explain", "F2103"});
  EXPECT_EQ(f2103.exit_status, 0);
  EXPECT_TRUE(f2103.out.starts_with("F2103 ")) << f2103.out;
  const testing::ProcessResult unknown = run_tovconv(dir.path(), {"--explain", "W999"});
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("W999"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CheckCommand, OptionsThatContradictEachOtherAreRefused) {
  TempDir dir;
  // The input is clean and would give status 0, so a 2 below can come from the options alone. They
  // either exclude each other, are given twice, lack a value or have one that is unknown or too
  // many.
  testing::write_file(dir / "TOV.SQN", testing::sample_input());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--check", "--fix", "--diff"},
                                             {"--check", "--fix", "--fix"},
                                             {"--check", "--diff", "--json"},
                                             {"--check", "--sarif", "--diff"},
                                             {"--check", "--json", "--sarif"},
                                             {"--check", "--format=xml"},
                                             {"--check", "--ignore"},
                                             {"--explain"},
                                             {"--explain", "W201", "W202"}}) {
    const testing::ProcessResult run = run_tovconv(dir.path(), args);
    EXPECT_EQ(run.exit_status, 2) << args.back();
    EXPECT_NE(run.err.find("Usage: tovconv"), std::string::npos) << run.err;
  }
  // "--" ends the options: a file may begin with "-".
  testing::write_file(dir / "-model.sqn", testing::sample_input());
  EXPECT_EQ(run_tovconv(dir.path(), {"--check", "--", "-model.sqn"}).exit_status, 0);
}

TEST(CheckCommand, FixWritesNothingWhenThereIsNothingToFixAndNeverThroughALink) {
  TempDir dir;
  testing::write_file(dir / "model.sqn", testing::sample_input());
  // Writing the same bytes again would leave the content equal, so the modification time is what
  // shows that the file was not written.
  const auto before = std::filesystem::last_write_time(dir / "model.sqn");
  const testing::ProcessResult run = run_tovconv(dir.path(), {"--check", "--fix", "model.sqn"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(std::filesystem::last_write_time(dir / "model.sqn"), before);
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"model.sqn"});
  const testing::ProcessResult diff = run_tovconv(dir.path(), {"--check", "--diff", "model.sqn"});
  EXPECT_EQ(diff.exit_status, 0);
  EXPECT_EQ(diff.out + diff.err, "");

  std::filesystem::create_symlink("model.sqn", dir / "link.sqn");
  // The link is refused with 2 although its target has nothing to fix. Replacing the link by a new
  // file would turn it into a regular one, which the is_symlink test below would catch.
  const testing::ProcessResult link = run_tovconv(dir.path(), {"--check", "--fix", "link.sqn"});
  EXPECT_EQ(link.exit_status, 2);
  EXPECT_NE(link.err.find("link.sqn is a symbolic link"), std::string::npos) << link.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.sqn"));
  EXPECT_EQ(testing::read_file(dir / "model.sqn"), testing::sample_input());
}

TEST(CheckCommand, FixRewritesTheFileKeepingItsModeAndDiffShowsTheSameChange) {
  TempDir dir;
  const std::string model = degrees_sample();
  testing::write_file(dir / "model.sqn", model);
  // Mode 0640 differs from what a newly created file commonly gets, so a rewrite that did not
  // carry the mode over would show.
  std::filesystem::permissions(dir / "model.sqn", std::filesystem::perms(0640));

  // With --diff the patch goes to standard output and the diagnostics to standard error, so the
  // patch can be used by itself. The file must stay as it was.
  const testing::ProcessResult diff = run_tovconv(dir.path(), {"--check", "--diff", "model.sqn"});
  EXPECT_EQ(diff.exit_status, 0);
  EXPECT_EQ(diff.out,
            "--- model.sqn\n+++ model.sqn\n@@ -25,7 +25,7 @@\n   S5C above 2.0 calls for the pair "
            "section: pair 1 (section 12) has one,\n   pair 2 (section 13) has none.\n [rec=6]\n"
            "-20.0\n+0.34906584\n 3*0.0\n 0.38 0.38 0.38\n 46.0 84.0 64.0\n");
  EXPECT_NE(diff.err.find("[W201]"), std::string::npos) << diff.err;  // the file as it is
  EXPECT_EQ(testing::read_file(dir / "model.sqn"), model);

  const testing::ProcessResult fix = run_tovconv(dir.path(), {"--check", "--fix", "model.sqn"});
  EXPECT_EQ(fix.exit_status, 0);
  EXPECT_EQ(fix.out, "");
  EXPECT_TRUE(
      fix.err.starts_with("model.sqn:28:1: fixed: write 20 degrees in radians, "
                          "0.34906584 [W201]\nmodel.sqn: 1 fix applied\n"))
      << fix.err;
  // The fix restores the sample exactly, so W301 goes away together with W201, and the second run
  // below has nothing to report.
  EXPECT_EQ(testing::read_file(dir / "model.sqn"), testing::sample_input());
  EXPECT_EQ(std::filesystem::status(dir / "model.sqn").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"model.sqn"});

  // Fixing again changes nothing and writes nothing.
  const auto written = std::filesystem::last_write_time(dir / "model.sqn");
  // A repeated fix must be silent and leave the time of the first rewrite in place.
  const testing::ProcessResult again = run_tovconv(dir.path(), {"--check", "--fix", "model.sqn"});
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.out + again.err, "");
  EXPECT_EQ(std::filesystem::last_write_time(dir / "model.sqn"), written);
}

// Every log of --sarif validates against the official schema shipped in
// tests/sarif (python3-jsonschema; skipped where it is not installed).
TEST(CheckCommand, SarifValidatesAgainstTheSchema) {
  TempDir dir;
  testing::write_file(dir / "warned.sqn", degrees_sample());
  testing::write_file(dir / "wrong.sqn", mistaken_sample());
  // The space in the name has to become %20 in the log, where files are given as URIs.
  testing::write_file(dir / "clean model.sqn", testing::sample_input());
  const testing::ProcessResult run = run_tovconv(
      dir.path(), {"--check", "--sarif", "warned.sqn", "wrong.sqn", "clean model.sqn", "absent"});
  // The absent file makes the status 2, yet the log is still written in full for the other files
  // and records the failure as executionSuccessful false.
  EXPECT_EQ(run.exit_status, 2);
  const testing::Json log = testing::parse_json(run.out);
  EXPECT_EQ(log["runs"][0]["columnKind"], "unicodeCodePoints");
  EXPECT_NE(run.out.find("{\"uri\": \"clean%20model.sqn\"}"), std::string::npos);
  EXPECT_NE(run.out.find("\"executionSuccessful\": false"), std::string::npos);
  EXPECT_NE(run.out.find("\"ruleId\": \"F2103\""), std::string::npos);
  testing::write_file(dir / "log.sarif", run.out);
  const testing::ProcessResult valid = testing::run_program(
      dir.path(), "/usr/bin/python3",
      {std::string(TOVCONV_SOURCE_DIR) + "/tests/sarif_validate.py",
       std::string(TOVCONV_SOURCE_DIR) + "/tests/sarif/sarif-schema-2.1.0.json", "log.sarif"});
  // Status 3 from the script skips the test; any other status but 0 fails it. The checks above do
  // not need Python and have already run by then.
  if (valid.exit_status == 3) GTEST_SKIP() << valid.err;
  EXPECT_EQ(valid.exit_status, 0) << valid.err;
}

// A file name reaches the terminal only as tovdump's listing shows one: in
// every diagnostic, the count and the message for a missing file.
TEST(CheckCommand, FileNamesAreShownTerminalSafe) {
  // The name as it is on disk, and the form in which every message must show it.
  struct Case {
    std::string name;
    std::string shown;
  };
  // Control characters and bytes that are not valid UTF-8 turn into \x and two hex digits, while
  // valid UTF-8 passes unchanged. A backslash is doubled, so a name that really contains the text
  // \x1B cannot look like an escaped byte.
  const std::vector<Case> cases{
      {"plain.sqn", "plain.sqn"},
      {"esc\x1b[2J.sqn", "esc\\x1B[2J.sqn"},
      {"line\nfeed.sqn", "line\\x0Afeed.sqn"},
      {"back\\slash.sqn", "back\\\\slash.sqn"},
      {"latin\xE9.sqn", "latin\\xE9.sqn"},
      {"caf\xC3\xA9.sqn", "caf\xC3\xA9.sqn"},
  };
  std::string model = testing::sample_input();
  // The newline in front makes the pattern match a whole line, 12 characters with both newlines.
  model.replace(model.find("\n0.34906584\n"), 12, "\n20.0\n");  // W201 and W301
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TempDir dir;
    testing::write_file(dir / c.name, model);
    const testing::ProcessResult run = run_tovconv(dir.path(), {"--check", c.name});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.err.starts_with(c.shown + ":28:1: warning: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n" + c.shown + ": 0 errors, 2 warnings\n")) << run.err;
    // Where the two forms differ, the raw name must not turn up anywhere in the output. For plain
    // names they are the same, and this test would fail.
    if (c.name != c.shown) {
      EXPECT_EQ(run.err.find(c.name), std::string::npos) << run.err;
    }

    // The path for a missing file is separate from that of the diagnostics, so it is tested with
    // the same awkward names. The whole message is compared, which leaves no room for a second,
    // raw mention.
    const testing::ProcessResult missing = run_tovconv(dir.path(), {"--check", "no-" + c.name});
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_EQ(missing.err,
              "tovconv: no-" + c.shown + " could not be opened: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir / ("no-" + c.name)));
  }
}

TEST(CheckCommand, AResultThatCannotBeWrittenIsNoSuccess) {
  TempDir dir;
  testing::write_file(dir / "model.sqn", testing::sample_input());
  // On Linux, /dev/full takes an open but fails every write for lack of space. Output through
  // stdio is buffered, so the error may not appear until the stream is flushed or closed.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  // Calls the check inside the test process, since it needs streams of the test's own choosing.
  // The model is clean and would give 0, so the 2 comes from the failed write.
  EXPECT_EQ(
      run_check({CheckFormat::Json, FixMode::Check, {}, {(dir / "model.sqn").string()}}, full, err),
      2);
  // A stream used for writing has to be repositioned before it is read, and the message starts at
  // the beginning.
  std::rewind(err);
  char message[200] = {};
  EXPECT_NE(std::fgets(message, sizeof message, err), nullptr);
  EXPECT_TRUE(std::string_view(message).starts_with("tovconv: standard output: write error"))
      << message;
  std::fclose(err);  // `full` was closed by the check, as standard output is
}

}  // namespace
}  // namespace tov
