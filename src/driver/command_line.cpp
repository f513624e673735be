#include "driver/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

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
    const bool json = args.size() > 1 && args[1] == "--json";
    const std::size_t rest = args.size() - (json ? 2 : 1);
    if (rest > 1 || (rest == 1 && args.back().starts_with("-"))) return Command::Usage;
    return json ? Command::CheckJson : Command::Check;
  }
  if (args.size() == 2 && args[0] == "--template") return Command::Template;
  return Command::Usage;
}

std::string_view check_file(std::span<const std::string_view> args) {
  if (args.size() >= 2 && !args.back().starts_with("-")) return args.back();
  return "TOV.SQN";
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
      "      --check [FILE]  check the model FILE (default TOV.SQN) and write no\n"
      "                      file; the diagnostics go to standard error\n"
      "      --json          with --check: one JSON object on standard output\n"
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
      " 2    the command line is wrong (--check: FILE cannot be read, or the\n"
      "      JSON cannot be written)\n"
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
    case Command::Check:
    case Command::CheckJson:
      return run_check(check_file(args), command == Command::CheckJson, out, err);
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
      for (std::string_view arg : args)
        if (arg != "--help" && arg != "--version" && arg != "--check" && arg != "--json" &&
            arg != "--lsp") {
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
          "Usage: %s [--help | --version | --check [--json] [FILE] | --template N | --lsp]\n"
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
