#include "driver/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "check/check.h"
#include "core/failure.h"
#include "core/process.h"
#include "core/standard_output.h"
#include "driver/check_run.h"
#include "lsp/stdio.h"
#include "model_text/canonical_sqn.h"

namespace tov {

Command parse_command_line(std::span<const std::string_view> args) {
  if (args.empty()) return Command::Convert;
  if (args.size() == 1 && args[0] == "--help") return Command::Help;
  if (args.size() == 1 && args[0] == "--version") return Command::Version;
  if (args.size() == 1 && args[0] == "--lsp") return Command::Lsp;
  if (args[0] == "--check") {
    std::string problem;
    return parse_check_options(args, problem) ? Command::Check : Command::Usage;
  }
  if (args.size() == 2 && args[0] == "--explain") return Command::Explain;
  if (args.size() == 2 && args[0] == "--template") return Command::Template;
  return Command::Usage;
}

namespace {

// A warning's code or rule name, or the reason it is none.
std::optional<std::string> ignorable(std::string_view name) {
  for (const RuleInfo& rule : rule_table()) {
    if (name.empty() || (name != rule.code && name != rule.name)) continue;
    if (rule.severity == Severity::Warning) return std::nullopt;
    return std::string(name) + " is an error; --ignore switches off warnings only";
  }
  return "--ignore: no warning is called '" + std::string(name) + "'";
}

}  // namespace

std::optional<CheckOptions> parse_check_options(std::span<const std::string_view> args,
                                                std::string& problem) {
  CheckOptions options;
  bool format_given = false;
  bool fix_given = false;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_end || !arg.starts_with("-") || arg == "-") {
      options.files.emplace_back(arg);
      continue;
    }
    std::optional<CheckFormat> format;
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--json" || arg == "--format=json") {
      format = CheckFormat::Json;
    } else if (arg == "--sarif" || arg == "--format=sarif") {
      format = CheckFormat::Sarif;
    } else if (arg == "--format=gcc") {
      format = CheckFormat::Gcc;
    } else if (arg == "--format=text") {
      format = CheckFormat::Text;
    } else if (arg == "--fix" || arg == "--diff") {
      if (fix_given) {
        problem = "--check takes one of --fix and --diff, once";
        return std::nullopt;
      }
      fix_given = true;
      options.fix = arg == "--fix" ? FixMode::Fix : FixMode::Diff;
    } else if (arg == "--ignore" || arg.starts_with("--ignore=")) {
      std::string_view list = arg == "--ignore" ? std::string_view() : arg.substr(9);
      if (arg == "--ignore") {
        if (i + 1 == args.size()) {
          problem = "--ignore needs a warning code, such as --ignore W201";
          return std::nullopt;
        }
        list = args[++i];
      }
      for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (const auto wrong = ignorable(name)) {
          problem = *wrong;
          return std::nullopt;
        }
        options.ignored.emplace_back(name);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
    } else {
      problem = "unexpected argument '" + std::string(arg) + "'";
      return std::nullopt;
    }
    if (format) {
      if (format_given) {
        problem = "--check takes one output form: --json, --sarif or --format=FORM, once";
        return std::nullopt;
      }
      format_given = true;
      options.format = *format;
    }
  }
  if (options.fix == FixMode::Diff &&
      (options.format == CheckFormat::Json || options.format == CheckFormat::Sarif)) {
    problem = "--diff prints the diff on standard output, where --json and --sarif print too";
    return std::nullopt;
  }
  return options;
}

std::string_view help_text() {
  static const std::string text =
      std::string("Usage: ") + std::string(kProgramName) +
      " [OPTION]\n"
      "Convert the gear-train description TOV.SQN in the current "
      "directory into the\n"
      "record file TOV.INT, replacing an old TOV.INT. Without an "
      "option the program\n"
      "prints nothing when it succeeds.\n"
      "\n"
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
      "      --help          display this help and exit\n"
      "      --version       output version information and exit\n"
      "\n"
      "Exit status:\n"
      " 0    the conversion is complete (--check: no error found)\n"
      " 1    the conversion failed, the report is on standard error (--check: the\n"
      "      model has errors); or --help, --version or --template could not\n"
      "      write its text (--lsp: the client sent no shutdown, or the input broke\n"
      "      off)\n"
      " 2    the command line is wrong (--check: a FILE cannot be read or fixed,\n"
      "      or the result cannot be written; --explain: no such code)\n"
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

int run_command(Command command, std::span<const std::string_view> args, std::FILE* out,
                std::FILE* err) {
  switch (command) {
    case Command::Help:
      return print_text(help_text(), out, err);
    case Command::Version:
      return print_text(version_text(), out, err);
    case Command::Check: {
      std::string problem;
      const std::optional<CheckOptions> options = parse_check_options(args, problem);
      if (!options) break;
      return run_check(*options, out, err);
    }
    case Command::Explain: {
      const std::optional<std::string> text = explain_text(args[1]);
      if (text) return print_text(*text, out, err);
      std::fprintf(err, "%s: --explain: no diagnostic has the code '%.*s'\n",
                   std::string(kProgramName).c_str(), static_cast<int>(args[1].size()),
                   args[1].data());
      return 2;
    }
    case Command::Lsp:
      return lsp::serve(0, 1, err);
    case Command::Template: {
      int gears = 0;
      const std::string_view count = args[1];
      const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), gears);
      if (error == std::errc() && end == count.data() + count.size() && gears >= 1 && gears <= 6) {
        return print_text(template_sqn(gears), out, err);
      }
      std::fprintf(err, "%s: --template needs a gear count from 1 to 6, not '%.*s'\n",
                   std::string(kProgramName).c_str(), static_cast<int>(count.size()), count.data());
      return 2;
    }
    case Command::Usage: {
      std::string problem = "expects at most one option";
      if (args[0] == "--check") parse_check_options(args, problem);
      for (std::string_view arg : args)
        if (args[0] != "--check" && arg != "--help" && arg != "--version" && arg != "--check" &&
            arg != "--json" && arg != "--lsp") {
          problem = "unexpected argument '" + std::string(arg) + "'";
          break;
        }
      if (problem.starts_with("expects") && args[0] != "--check" &&
          std::find(args.begin(), args.end(), "--json") != args.end())
        problem = "--json works only after --check";
      const std::string name(kProgramName);
      std::fprintf(
          err,
          "%s: %s\n"
          "Usage: %s [--help | --version | --check [OPTION]... [FILE]... | --explain CODE |\n"
          "       --template N | --lsp]\n"
          "Without an argument it converts TOV.SQN in the current directory into "
          "TOV.INT.\n",
          name.c_str(), problem.c_str(), name.c_str());
      return 2;
    }
    case Command::Convert:
      break;
  }
  return 2;
}

}  // namespace tov
