// The command line of tovconv: none for a conversion, -h/--help or --version
// for the two GNU standard options, --check [OPTION]... [FILE]... for the
// model check, --explain CODE for the longer text of a diagnostic,
// --template N for a new model, --lsp for the language server, and -C DIR
// to run in DIR. Options stand in any order; anything else is a usage error.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/check_run.h"

namespace tov {

inline constexpr std::string_view kProgramName = "tovconv";
inline constexpr std::string_view kProgramVersion = TOVCONV_VERSION;

/// What a command line asks for.
enum class Command {
  Convert,   ///< no argument: the conversion in the current directory
  Help,      ///< -h, --help
  Version,   ///< --version
  Check,     ///< --check [OPTION]... [FILE]...: the model check
  Explain,   ///< --explain CODE: what a diagnostic means, on standard output
  Template,  ///< --template N: a model of N gears on standard output
  Lsp,       ///< --lsp: the language server on standard input and output
  Usage,     ///< anything else: a usage message, exit status 2
};

/// A command line taken apart.
struct CommandLine {
  Command command = Command::Convert;
  CheckOptions check;                     ///< the options and files of --check
  std::string_view code;                  ///< the CODE of --explain
  std::string_view gear_count;            ///< the N of --template
  std::vector<std::string_view> folders;  ///< the DIRs of -C, entered in turn
  std::string problem;                    ///< for Usage: what is wrong
};

/// Takes apart `args` (the arguments after the program name), in any order:
/// at most one of --help, --version, --check, --explain, --template and
/// --lsp; with --check, at most one of --json, --sarif and
/// --format=text|gcc|json|sarif, at most one of --fix and --diff (--diff not
/// with --json or --sarif), --ignore CODE[,CODE] as often as wanted (for
/// warnings only) and the files (after "--" they may begin with "-"); -C
/// DIR as often as wanted.
CommandLine parse_command_line(std::span<const std::string_view> args);

/// Changes into the folders of -C in turn. On failure prints why on `err`
/// and returns false (exit status 2); nothing is created then.
bool enter_folders(const CommandLine& line, std::FILE* err);

/// The texts of --help and --version, as printed on standard output.
std::string_view help_text();
std::string_view version_text();

/// Gives --check and --template their own out-of-memory message and exit
/// status 2, from the raw arguments and without allocating, so that it holds
/// from the first allocation on.
void set_out_of_memory_report_for(int argc, const char* const* argv);

/// Handles every command but Convert: prints to `out` (Help, Version,
/// Explain, Template), which it closes, or to `err` (Usage) and returns the
/// exit status: 0, 1 if `out` could not be written in full (reported on
/// `err`), 2 for Usage. Touches no file but those a check reads or fixes.
int run_command(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace tov
