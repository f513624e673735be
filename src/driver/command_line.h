// The command line of tovconv: none for a conversion, --help or --version
// for the two GNU standard options, --check [OPTION]... [FILE]... for the
// model check, --explain CODE for the longer text of a diagnostic,
// --template N for a new model, --lsp for the language server. Anything
// else is a usage error.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/check_run.h"

namespace tov {

inline constexpr std::string_view kProgramName = "tovconv";
inline constexpr std::string_view kProgramVersion = TOVCONV_VERSION;

/// What a command line asks for.
enum class Command {
  Convert,   ///< no argument: the conversion in the current directory
  Help,      ///< --help
  Version,   ///< --version
  Check,     ///< --check [OPTION]... [FILE]...: the model check
  Explain,   ///< --explain CODE: what a diagnostic means, on standard output
  Template,  ///< --template N: a model of N gears on standard output
  Lsp,       ///< --lsp: the language server on standard input and output
  Usage,     ///< anything else: a usage message, exit status 2
};

/// Decides what `args` (the arguments after the program name) ask for.
/// Exactly one of --help or --version, or no argument at all, is accepted;
/// or --check with the options of `parse_check_options`; or --explain CODE
/// or --template N.
Command parse_command_line(std::span<const std::string_view> args);

/// The options of --check (the first argument): at most one of --json,
/// --sarif and --format=text|gcc|json|sarif; at most one of --fix and --diff
/// (--diff not with --json or --sarif); --ignore CODE[,CODE] as often as
/// wanted, for warnings only; "--" ends the options; then the files. Sets
/// `problem` and returns nothing when they are wrong.
std::optional<CheckOptions> parse_check_options(std::span<const std::string_view> args,
                                                std::string& problem);

/// The texts of --help and --version, as printed on standard output.
std::string_view help_text();
std::string_view version_text();

/// Gives --check and --template their own out-of-memory message and exit
/// status 2, from the raw arguments and without allocating, so that it holds
/// from the first allocation on.
void set_out_of_memory_report_for(int argc, const char* const* argv);

/// Handles every command but Convert: prints to `out` (Help, Version),
/// which it closes, or to `err` (Usage) and returns the exit status: 0, 1
/// if `out` could not be written in full (reported on `err`), 2 for Usage.
/// Touches no file.
int run_command(Command command, std::span<const std::string_view> args, std::FILE* out,
                std::FILE* err);

}  // namespace tov
