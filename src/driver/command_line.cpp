/*
 * Turns the arguments into a CommandLine and carries out every command but the conversion.
 * parse_command_line collects the arguments first and judges their combination afterwards, because
 * options may stand in any order; whatever is wrong becomes the Usage command with a problem text,
 * so parsing itself prints nothing. The caller then enters the folders and hands the line to
 * run_command, whose result is the exit status. The string views in a CommandLine point into the
 * arguments, which must therefore outlive it.
 */
#include "driver/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "check/check.h"
#include "core/escape.h"
#include "core/failure.h"
#include "core/process.h"
#include "core/standard_output.h"
#include "driver/check_run.h"
#include "lsp/stdio.h"
#include "model_text/canonical_sqn.h"

namespace tov {
namespace {

std::string shown(std::string_view text) {
  return quoted(text, Escape::TerminalText, '\'');
}

// A warning's code or rule name, or the reason it is none.
std::optional<std::string> ignorable(std::string_view name) {
  for (const RuleInfo& rule : rule_table()) {
    // An empty name, as --ignore= or a doubled comma gives, is passed over for every rule and so
    // ends in the message below the loop.
    if (name.empty() || (name != rule.code && name != rule.name)) continue;
    if (rule.severity == Severity::Warning) return std::nullopt;
    return std::string(name) + " is an error; --ignore switches off warnings only";
  }
  return "--ignore: no warning is called '" + std::string(name) + "'";
}

// The check's own options, met anywhere on the command line: true when
// `args[i]` is one (`i` then stands on its last argument), false when it is
// none; sets `problem` when it is wrong.
bool take_check_option(std::span<const std::string_view> args, std::size_t& i,
                       CheckOptions& options, bool& format_given, bool& fix_given,
                       std::string& problem) {
  const std::string_view arg = args[i];
  std::optional<CheckFormat> format;
  if (arg == "--json" || arg == "--format=json") {
    format = CheckFormat::Json;
  } else if (arg == "--sarif" || arg == "--format=sarif") {
    format = CheckFormat::Sarif;
  } else if (arg == "--format=gcc") {
    format = CheckFormat::Gcc;
  } else if (arg == "--format=text") {
    format = CheckFormat::Text;
  } else if (arg == "--fix" || arg == "--diff") {
    // A second --fix or --diff is noted, but the argument still counts as taken; the caller stops
    // on the non-empty problem.
    if (fix_given) problem = "--check takes one of --fix and --diff, once";
    fix_given = true;
    options.fix = arg == "--fix" ? FixMode::Fix : FixMode::Diff;
  } else if (arg == "--ignore" || arg.starts_with("--ignore=")) {
    std::string_view list = arg == "--ignore" ? std::string_view() : arg.substr(9);
    if (arg == "--ignore") {
      if (i + 1 == args.size()) {
        problem = "--ignore needs a warning code, such as --ignore W201";
        return true;
      }
      // Steps i onto the list, so that the caller's loop does not read it as an argument of its
      // own.
      list = args[++i];
    }
    // Takes one name a round. For W201,X the comma is at 4: the first name is W201, removing 5
    // characters leaves X, and the next find gives npos, which makes substr take the rest and ends
    // the loop.
    for (;;) {
      const std::size_t comma = list.find(',');
      const std::string_view name = list.substr(0, comma);
      // Names accepted before a wrong one stay in the list, which has no effect: the caller turns
      // the whole line into Usage.
      if (const auto wrong = ignorable(name)) {
        problem = *wrong;
        return true;
      }
      options.ignored.emplace_back(name);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  } else {
    return false;
  }
  // Both spellings of a form meet here, so --json followed by --format=json also counts as two
  // forms and is refused.
  if (format) {
    if (format_given)
      problem = "--check takes one output form: --json, --sarif or --format=FORM, once";
    format_given = true;
    options.format = *format;
  }
  return true;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
  CommandLine line;
  // Every way out with a problem goes through here. It returns a copy of line, whose other fields
  // may be half filled, so only command and problem count for Usage.
  const auto usage = [&](std::string problem) {
    line.command = Command::Usage;
    line.problem = std::move(problem);
    return line;
  };
  // The commands given, in order, and the first option of the check's own.
  std::vector<Command> commands;
  // Kept because --check may come later: only after the loop is it known whether the option was
  // allowed.
  std::string_view check_option;
  bool format_given = false, fix_given = false, options_end = false;
  std::vector<std::string_view> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone - is an operand, as is everything after --, and so is an empty argument, which begins
    // with no dash.
    if (options_end || !arg.starts_with("-") || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      commands.push_back(Command::Help);
    } else if (arg == "--version") {
      commands.push_back(Command::Version);
    } else if (arg == "--check") {
      commands.push_back(Command::Check);
    } else if (arg == "--lsp") {
      commands.push_back(Command::Lsp);
    } else if (arg == "--explain") {
      if (i + 1 == args.size()) return usage("--explain needs CODE, such as --explain W201");
      commands.push_back(Command::Explain);
      // The argument of an option is taken as it stands, even with a leading dash: --explain --lsp
      // asks for the code --lsp.
      line.code = args[++i];
    } else if (arg == "--template") {
      if (i + 1 == args.size()) return usage("--template needs N, the gear count (1 to 6)");
      commands.push_back(Command::Template);
      line.gear_count = args[++i];
    } else if (arg == "-C") {
      if (i + 1 == args.size()) return usage("-C needs DIR, the folder to run in");
      line.folders.push_back(args[++i]);
    } else {
      std::string problem;
      // Kept because --ignore may move i on to its list; the message about --check must name the
      // option, not the list.
      const std::size_t at = i;
      if (!take_check_option(args, i, line.check, format_given, fix_given, problem))
        return usage("unexpected argument " + shown(arg));
      if (!problem.empty()) return usage(problem);
      if (check_option.empty()) check_option = args[at];
    }
  }
  // Repeats count too, so --help --help is refused like --help --version.
  if (commands.size() > 1) {
    return usage(
        "expects at most one of --help, --version, --check, --explain, --template and --lsp");
  }
  // -C is no command: a line with nothing but -C still means the conversion.
  line.command = commands.empty() ? Command::Convert : commands.front();
  if (line.command != Command::Check) {
    // The option is reported before the operand: for --json a.sqn the complaint is about --json.
    if (!check_option.empty()) return usage(std::string(check_option) + " works only with --check");
    if (!operands.empty()) return usage("unexpected argument " + shown(operands.front()));
    return line;
  }
  if (line.check.fix == FixMode::Diff &&
      (line.check.format == CheckFormat::Json || line.check.format == CheckFormat::Sarif))
    return usage("--diff prints the diff on standard output, where --json and --sarif print too");
  for (const std::string_view file : operands)
    line.check.files.emplace_back(file);
  return line;
}

bool enter_folders(const CommandLine& line, std::FILE* err) {
  for (const std::string_view folder : line.folders) {
    // A relative folder is taken from the one entered before, so -C a -C b ends in a/b; after a
    // failure the earlier folders stay entered. The copy gives chdir the terminating null that a
    // string view need not have.
    if (::chdir(std::string(folder).c_str()) != 0) {
      std::fprintf(err, "%s: -C %s: cannot change into the folder: %s\n",
                   std::string(kProgramName).c_str(), shown(folder).c_str(), std::strerror(errno));
      return false;
    }
  }
  return true;
}

std::string_view help_text() {
  // Built on the first call and kept for the rest of the run, so the returned view stays valid.
  static const std::string text =
      std::string("Usage: ") + std::string(kProgramName) +
      " [-C DIR] [OPTION]...\n"
      "Convert the gear-train description TOV.SQN in the current "
      "directory into the\n"
      "record file TOV.INT, replacing an old TOV.INT. Without an "
      "option the program\n"
      "prints nothing when it succeeds. Options may stand in any order.\n"
      "\n"
      "  -C DIR              run in the folder DIR (TOV.SQN, TOV.INT and every FILE\n"
      "                      are taken there); DIR must exist\n"
      "      --check [FILE]...  check the models FILE (default TOV.SQN) and write\n"
      "                      no file; the diagnostics go to standard error\n"
      "      --json          with --check: one JSON object per file on standard\n"
      "                      output\n"
      "      --sarif         with --check: one SARIF 2.1.0 log on standard output\n"
      "      --format=gcc    with --check: one line per diagnostic, no source line\n"
      "      --fix           with --check: apply the certain fixes to each FILE,\n"
      "                      then check it again\n"
      "      --diff          with --check: print those fixes as a unified diff on\n"
      "                      standard output, and change no file\n"
      "      --ignore CODE[,CODE]  with --check: switch these warnings off\n"
      "      --explain CODE  explain a diagnostic code, with an example and its fix\n"
      "      --template N    write a commented model of N gears (1 to 6) to\n"
      "                      standard output, a start for a new TOV.SQN\n"
      "      --lsp           serve the language server protocol on standard input\n"
      "                      and output, for editors; writes no file\n"
      "  -h, --help          display this help and exit\n"
      "      --version       output version information and exit\n"
      "\n"
      "Exit status:\n"
      " 0    the conversion is complete (--check: no error found)\n"
      " 1    the conversion failed, the report is on standard error (--check: the\n"
      "      model has errors); or --help, --version or --template could not\n"
      "      write its text (--lsp: the client sent no shutdown, or the input broke\n"
      "      off)\n"
      " 2    the command line is wrong, or DIR cannot be entered (--check: a FILE\n"
      "      cannot be read or fixed, or the result cannot be written; --explain:\n"
      "      no such code)\n"
      " 129, 131, 132  a floating-point failure (invalid operation, division by\n"
      "      zero, overflow) in the tooth-profile computation\n";
  return text;
}

std::string_view version_text() {
  static const std::string text = std::string(kProgramName) + " " + std::string(kProgramVersion) +
                                  "\nReads TOV.SQN and writes TOV.INT in the current directory.\n";
  return text;
}

namespace {

// Prints `text` on `out`, which it then closes: 0, or 1 when the text did
// not reach its file in full. Not a usage error: the command line was right.
int print_text(std::string_view text, std::FILE* out, std::FILE* err) {
  return write_standard_output(text, out, err, kProgramName) ? 0 : 1;
}

}  // namespace

// The first --check or --template found decides, wherever it stands; with neither, the report is
// left as it was.
void set_out_of_memory_report_for(int argc, const char* const* argv) {
  // A check or a template that cannot finish says so with exit 2, never
  // with the conversion's report and the status of a model with errors.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--check") {
      set_out_of_memory_report("tovconv: the check could not finish: out of memory\n", 2);
      return;
    }
    if (arg == "--template") {
      set_out_of_memory_report("tovconv: --template could not finish: out of memory\n", 2);
      return;
    }
  }
}

// Each case gives its own exit status. print_text and run_check close out; an unknown code or a
// refused gear count returns 2 with out untouched.
int run_command(const CommandLine& line, std::FILE* out, std::FILE* err) {
  switch (line.command) {
    case Command::Help:
      return print_text(help_text(), out, err);
    case Command::Version:
      return print_text(version_text(), out, err);
    case Command::Check:
      return run_check(line.check, out, err);
    case Command::Explain: {
      const std::optional<std::string> text = explain_text(line.code);
      if (text) return print_text(*text, out, err);
      std::fprintf(err, "%s: --explain: no diagnostic has the code %s\n",
                   std::string(kProgramName).c_str(), shown(line.code).c_str());
      return 2;
    }
    case Command::Lsp:
      // Works on descriptors 0 and 1 directly, so out is not handed on here.
      return lsp::serve(0, 1, err);
    case Command::Template: {
      int gears = 0;
      const std::string_view count = line.gear_count;
      // from_chars skips no blanks and takes no plus sign, but stopping early is no error to it,
      // so the end must be compared too: 3x gives 3 with end at the x and is refused, 7 fails the
      // range, and a number too large for int sets error.
      const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), gears);
      if (error == std::errc() && end == count.data() + count.size() && gears >= 1 && gears <= 6) {
        return print_text(template_sqn(gears), out, err);
      }
      std::fprintf(err, "%s: --template needs a gear count from 1 to 6, not %s\n",
                   std::string(kProgramName).c_str(), shown(count).c_str());
      return 2;
    }
    case Command::Usage: {
      const std::string name(kProgramName);
      std::fprintf(err,
                   "%s: %s\n"
                   "Usage: %s [-C DIR] [-h | --help | --version | --check [OPTION]... [FILE]... |\n"
                   "       --explain CODE | --template N | --lsp]\n"
                   "Without an argument it converts TOV.SQN in the current directory into "
                   "TOV.INT.\n",
                   name.c_str(), line.problem.c_str(), name.c_str());
      return 2;
    }
    // The conversion is started by main itself; a line that asks for it gets 2 here, without any
    // output.
    case Command::Convert:
      break;
  }
  return 2;
}

}  // namespace tov
