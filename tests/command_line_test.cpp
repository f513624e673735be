/*
 * Starts the built converter and dump tool with chosen arguments in temporary folders and judges
 * them from outside, by exit status, standard output, standard error and the files left behind.
 * Both programs go through one table for the help and version checks; the other tests run tovconv
 * alone. A folder is set up first where input is needed and looked at afterwards, since a refused
 * command line must leave no trace in it. Expected texts are written out in tables or taken from
 * an earlier run in the same test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace tov {
namespace {

using testing::TempDir;

struct Program {
  const char* name;
  const char* binary;
};
constexpr Program kPrograms[] = {{"tovconv", TOVCONV_BINARY}, {"tovdump", TOVDUMP_BINARY}};

TEST(CommandLine, HelpAndVersionPrintToStandardOutputAndTouchNoFile) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    const testing::ProcessResult help =
        testing::run_program(dir.path(), program.binary, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    // rfind with position 0 can match only at the very start, so it gives 0 for the right prefix
    // and npos otherwise. The space after the name keeps a longer program name from passing.
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + program.name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(testing::run_program(dir.path(), program.binary, {"-h"}).out, help.out);

    const testing::ProcessResult version =
        testing::run_program(dir.path(), program.binary, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // Only the first line is fixed. Without a newline find gives npos and substr takes the whole
    // output, so a bare version line passes too.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')),
              std::string(program.name) + " " + TOVCONV_VERSION);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(CommandLine, TovconvRefusesAnyOtherArgumentWithoutTouchingAFile) {
  // problem is compared as a prefix of what follows "tovconv: ", so a row may stop early, as
  // "expects at most one of" does. Two rows fix an order or a form: "-C missing -y" must complain
  // of -y, so arguments are judged before the folder is entered, and the raw escape byte must come
  // back as the four characters \x1B.
  const struct Case {
    std::vector<std::string> args;
    const char* problem;
  } cases[] = {
      {{"-x"}, "unexpected argument '-x'"},
      {{"TOV.SQN"}, "unexpected argument 'TOV.SQN'"},
      {{"--help", "--version"},
       "expects at most one of --help, --version, --check, --explain, --template and --lsp"},
      {{"--check", "--template", "2"}, "expects at most one of"},
      {{"--version", "extra"}, "unexpected argument 'extra'"},
      {{""}, "unexpected argument ''"},
      {{"--template"}, "--template needs N, the gear count (1 to 6)"},
      {{"-C"}, "-C needs DIR, the folder to run in"},
      {{"--json"}, "--json works only with --check"},
      {{"--sarif", "--template", "1"}, "--sarif works only with --check"},
      {{"\x1b[2J"}, "unexpected argument '\\x1B[2J'"},
      {{"-C", "missing", "-y"}, "unexpected argument '-y'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    // A new folder for each row, so that a file found at the end was made by this row's run.
    TempDir dir;
    const testing::ProcessResult run = testing::run_tovconv(dir.path(), c.args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(std::string("tovconv: ") + c.problem, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Usage: tovconv [-C DIR]"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// Options in any order, -h for --help, and "--" before a FILE that begins
// with "-".
TEST(CommandLine, TovconvTakesOptionsInAnyOrder) {
  const std::string sample = testing::sample_input();
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", sample);
  testing::write_file(dir / "-model.sqn", sample);
  // This run and the --help run below supply the expected output of the table. ASSERT stops the
  // test if the check fails, as the rows would then be compared with a useless text.
  const testing::ProcessResult json = testing::run_tovconv(dir.path(), {"--check", "--json"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  const testing::ProcessResult help = testing::run_tovconv(dir.path(), {"--help"});
  const struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--json", "--check"}, json.out},
      {{"--json", "TOV.SQN", "--check"}, json.out},
      {{"--check", "--json", "--", "-model.sqn"},
       // The same check of another file name.
       [&] {
         // Works on a copy, because the other rows still need json.out as it was.
         std::string out = json.out;
         const std::string name = "\"file\": \"TOV.SQN\"";
         return out.replace(out.find(name), name.size(), "\"file\": \"-model.sqn\"");
       }()},
      {{"-h"}, help.out},
      {{"-C", ".", "-h"}, help.out},
  };
  for (const Case& c : cases) {
    // Needs at least one argument in a row; a row of one shows it twice, as "-h -h".
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const testing::ProcessResult run = testing::run_tovconv(dir.path(), c.args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  // Checks and help must not convert, although a usable TOV.SQN lay in the folder throughout.
  EXPECT_FALSE(std::filesystem::exists(dir / "TOV.INT"));
}

// -C DIR as make and tar have it: the run, the check and its FILE in DIR.
TEST(CommandLine, TovconvRunsInTheFolderOfMinusC) {
  const std::string sample = testing::sample_input();
  TempDir dir;
  // The inputs lie only in a/b, so a run that ignored -C would find none in the top folder.
  std::filesystem::create_directories(dir / "a" / "b");
  testing::write_file(dir / "a" / "b" / "TOV.SQN", sample);
  testing::write_file(dir / "a" / "b" / "model.sqn", sample);
  testing::write_file(dir / "file", "");

  const testing::ProcessResult run = testing::run_tovconv(dir.path(), {"-C", "a/b"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The sample has 3 gears and a complete file has N + 13 records of 300 bytes: 16 records, 4800
  // bytes.
  EXPECT_EQ(std::filesystem::file_size(dir / "a" / "b" / "TOV.INT"), 16u * 300u);
  EXPECT_FALSE(std::filesystem::exists(dir / "TOV.INT"));
  // Without this the file of the first run would satisfy the existence check after the second.
  std::filesystem::remove(dir / "a" / "b" / "TOV.INT");
  // Each -C from the folder of the one before.
  EXPECT_EQ(testing::run_tovconv(dir.path(), {"-C", "a", "-C", "b"}).exit_status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b" / "TOV.INT"));
  // -C stands after the FILE here and must still apply to it.
  const testing::ProcessResult check =
      testing::run_tovconv(dir.path(), {"--check", "model.sqn", "-C", "a/b"});
  EXPECT_EQ(check.exit_status, 0) << check.err;

  // A folder that cannot be entered: exit 2, and nothing is made anywhere.
  const struct Refused {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
      {{"-C", "missing"},
       "tovconv: -C 'missing': cannot change into the folder: No such file "
       "or directory\n"},
      {{"-C", "missing", "--check"},
       "tovconv: -C 'missing': cannot change into the folder: No "
       "such file or directory\n"},
      {{"-C", "file"}, "tovconv: -C 'file': cannot change into the folder: Not a directory\n"},
      {{"-C", "a", "-C", "missing\n"},
       "tovconv: -C 'missing\\x0A': cannot change into the "
       "folder: No such file or directory\n"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.message);
    const testing::ProcessResult no = testing::run_tovconv(dir.path(), c.args);
    EXPECT_EQ(no.exit_status, 2);
    // The whole text is compared, so the quoted folder name is fixed too: a newline in it shows as
    // \x0A and cannot break the message into two lines.
    EXPECT_EQ(no.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(std::filesystem::exists(dir / "TOV.SQN"));
    // The last row gets into a before its second -C fails, so that folder is checked as well.
    EXPECT_FALSE(std::filesystem::exists(dir / "a" / "TOV.SQN"));
  }
}

TEST(CommandLine, TovconvWithoutArgumentsStillConverts) {
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", testing::sample_input());
  const testing::ProcessResult run = testing::run_tovconv(dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // Joining the two streams lets one comparison demand that both are empty.
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(std::filesystem::file_size(dir / "TOV.INT"), 16u * 300u);
}

}  // namespace
}  // namespace tov
