#include "driver/command_line.h"

#include <algorithm>
#include <string>

#include "driver/check_run.h"

namespace tov {

Command parse_command_line(std::span<const std::string_view> args) {
  if (args.empty()) return Command::Convert;
  if (args.size() == 1 && args[0] == "--help") return Command::Help;
  if (args.size() == 1 && args[0] == "--version") return Command::Version;
  if (args[0] == "--check") {
    const bool json = args.size() > 1 && args[1] == "--json";
    const std::size_t rest = args.size() - (json ? 2 : 1);
    if (rest > 1 || (rest == 1 && args.back().starts_with("-"))) return Command::Usage;
    return json ? Command::CheckJson : Command::Check;
  }
  return Command::Usage;
}

std::string_view check_file(std::span<const std::string_view> args) {
  if (args.size() >= 2 && !args.back().starts_with("-")) return args.back();
  return "TOV.SQN";
}

std::string_view help_text() {
  static const std::string text = std::string("Usage: ") + std::string(kProgramName) +
                                  " [OPTION]\n"
                                  "Convert the gear-train description TOV.SQN in the current "
                                  "directory into the\n"
                                  "record file TOV.INT, replacing an old TOV.INT. Without an "
                                  "option the program\n"
                                  "prints nothing when it succeeds.\n"
                                  "\n"
                                  "      --check [FILE]  check the model FILE (default TOV.SQN) "
                                  "and write no\n"
                                  "                 file; the diagnostics go to standard error\n"
                                  "      --json     with --check: one JSON object on standard "
                                  "output instead\n"
                                  "      --help     display this help and exit\n"
                                  "      --version  output version information and exit\n"
                                  "\n"
                                  "Exit status:\n"
                                  " 0    the conversion is complete (--check: no error found)\n"
                                  " 1    the conversion failed; the report is on standard error\n"
                                  "      (--check: the model has errors)\n"
                                  " 2    the command line is wrong (--check: FILE cannot be "
                                  "read)\n"
                                  " 129, 131, 132  a floating-point failure (invalid operation,\n"
                                  "      division by zero, overflow) in the tooth-profile "
                                  "computation\n";
  return text;
}

std::string_view version_text() {
  static const std::string text = std::string(kProgramName) + " " + std::string(kProgramVersion) +
                                  "\nReads TOV.SQN and writes TOV.INT in the current directory.\n";
  return text;
}

int run_command(Command command, std::span<const std::string_view> args, std::FILE* out,
                std::FILE* err) {
  switch (command) {
    case Command::Help:
      std::fwrite(help_text().data(), 1, help_text().size(), out);
      return 0;
    case Command::Version:
      std::fwrite(version_text().data(), 1, version_text().size(), out);
      return 0;
    case Command::Check:
    case Command::CheckJson:
      return run_check(check_file(args), command == Command::CheckJson, out, err);
    case Command::Usage: {
      std::string problem = "expects at most one option";
      for (std::string_view arg : args)
        if (arg != "--help" && arg != "--version" && arg != "--check" && arg != "--json") {
          problem = "unexpected argument '" + std::string(arg) + "'";
          break;
        }
      if (problem.starts_with("expects") && args[0] != "--check" &&
          std::find(args.begin(), args.end(), "--json") != args.end())
        problem = "--json works only after --check";
      const std::string name(kProgramName);
      std::fprintf(err,
                   "%s: %s\n"
                   "Usage: %s [--help | --version | --check [--json] [FILE]]\n"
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
