/*
 * Turns a command line into an Outcome: an exit status with the texts for standard output and
 * standard error. run_tovdump has parse fill a Request from the option table, settles help,
 * version and forbidden combinations, then reads, decodes and renders the files named. A usage
 * error or a DecodeError becomes status 2 with a message that starts with the program's name. The
 * in-memory entry points share the decoder but take bytes instead of paths. emit comes last and
 * can still change the status, when standard output fails.
 */
#include "dump/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/escape.h"
#include "core/standard_output.h"
#include "dump/decode.h"
#include "dump/rack_svg.h"
#include "dump/render.h"
#include "dump/sqn.h"
#include "output/replace_file.h"

namespace tov::dump {
namespace {

// A relative name, so it is looked up in the current directory. It applies to the listing, --json
// and --svg when no FILE is given.
constexpr std::string_view kDefaultFile = "TOV.INT";
// The OUT of --svg that stands for standard output.
constexpr std::string_view kStandardOutput = "-";

// The switch has no default, so a compiler that checks switches over enums can point out a View
// without a renderer. The empty string after it is reached only for a value outside the
// enumerators.
std::string render(const DecodedFile& file, View view) {
  switch (view) {
    case View::Text:
      return render_text(file);
    case View::Json:
      return render_json(file);
    case View::Svg:
      return render_svg(file);
  }
  return {};
}

// Puts everything into the error text, so that nothing of a mistaken call lands on standard
// output, where a pipe would take it for a result.
Outcome usage(const std::string& problem) {
  const std::string name(kProgramName);
  return {2, "",
          name + ": " + problem + "\nUsage: " + name +
              " [--json] [FILE] | --diff [--tolerance ABS] [--relative REL] A B |\n"
              "       " +
              name +
              " --svg OUT.svg [FILE] | --sqn [FILE]\n"
              "       " +
              name +
              " --partial [--json] [FILE] | --partial --diff A B\n"
              "Try '" +
              name + " --help' for more information.\n"};
}

// Unlike usage, leaves out the syntax summary: the command line was accepted, but a file could not
// be decoded or written.
Outcome failure(const std::string& message) {
  return {2, "", std::string(kProgramName) + ": " + message + "\n"};
}

// A lone "-" is an ordinary argument, which is what lets "--svg -" name standard output. "--" does
// count as an option, and so does a negative number such as "-1".
bool is_option(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-';
}

// What a command line asks for.
struct Request {
  bool help = false;
  bool version = false;
  std::optional<View> view;  // set by --json and --svg
  bool diff = false;
  bool sqn = false;
  bool partial = false;  // with the text view, --json or --diff
  std::string svg_out;
  Tolerance tolerance;                // --tolerance and --relative
  std::string_view tolerance_option;  // the first of them given
  // In the order of the command line; for --diff the first is A and the second B.
  std::vector<std::string> files;
  std::string_view mode;  // the option that chose the view, for messages
};

// One option: its name, what its value is (empty for an option without a
// value; the value is the next argument, or follows '=') and what it sets,
// returning a usage problem if any. New options are new rows.
struct Option {
  std::string_view name;
  std::string_view value;
  // A plain function pointer, so a row must give a function or a lambda without captures.
  std::optional<std::string> (*apply)(Request&, std::string_view value);
};

// Sets the one view of a run; a second one is a usage error.
std::optional<std::string> choose(Request& request, std::string_view option) {
  // The same option twice passes, so "--json --json" is accepted and of two --svg the last OUT
  // wins. --partial does not come through here, which is why it can join --json or --diff.
  if (!request.mode.empty() && request.mode != option)
    return std::string(request.mode) + " and " + std::string(option) + " exclude each other";
  // Only a view is kept, so callers must pass a text that outlives the request; the table passes
  // string literals.
  request.mode = option;
  return std::nullopt;
}

// The value of --tolerance or --relative: a number of 0 or more.
std::optional<std::string> set_tolerance(Request& request, std::string_view option,
                                         std::string_view value, double Tolerance::*field) {
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string text(value);
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // The whole text must be used up: "0.5mm" stops at the "m" and is refused. isfinite refuses
  // "inf" and "nan", which strtod accepts.
  if (end != text.c_str() + text.size() || !std::isfinite(number) || number < 0)
    return std::string(option) + " needs a number of 0 or more, not " +
           quoted(value, Escape::TerminalText, '\'');
  request.tolerance.*field = number;
  // The first name is enough for the message that run_tovdump gives when --diff is absent.
  if (request.tolerance_option.empty()) request.tolerance_option = option;
  return std::nullopt;
}

// Sets only a flag, so the rest of the line is still parsed: "--help --bogus" is a usage error and
// does not show the help.
std::optional<std::string> ask_help(Request& request, std::string_view) {
  request.help = true;
  return std::nullopt;
}

// Names are matched whole: a short form needs a row of its own, as -h has, and an abbreviation
// such as "--js" is refused.
constexpr Option kOptions[] = {
    {"--help", "", ask_help},
    {"-h", "", ask_help},
    {"--version", "",
     [](Request& r, std::string_view) -> std::optional<std::string> {
       r.version = true;
       return std::nullopt;
     }},
    {"--json", "",
     [](Request& r, std::string_view) {
       // Set before choose can refuse; run_tovdump drops the request on a problem, so a
       // half-filled one is not used.
       r.view = View::Json;
       return choose(r, "--json");
     }},
    {"--diff", "",
     [](Request& r, std::string_view) {
       r.diff = true;
       return choose(r, "--diff");
     }},
    {"--svg", "the name of its output",
     [](Request& r, std::string_view value) {
       r.view = View::Svg;
       r.svg_out = value;
       return choose(r, "--svg");
     }},
    {"--sqn", "",
     [](Request& r, std::string_view) {
       r.sqn = true;
       return choose(r, "--sqn");
     }},
    {"--partial", "",
     [](Request& r, std::string_view) -> std::optional<std::string> {
       r.partial = true;
       return std::nullopt;
     }},
    {"--tolerance", "ABS, the largest difference counted as none",
     [](Request& r, std::string_view value) {
       return set_tolerance(r, "--tolerance", value, &Tolerance::absolute);
     }},
    {"--relative", "REL, the largest relative difference counted as none",
     [](Request& r, std::string_view value) {
       return set_tolerance(r, "--relative", value, &Tolerance::relative);
     }},
};

// Parses the arguments into a request; on a usage error the message.
std::optional<std::string> parse(std::span<const std::string_view> args, Request& request) {
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // After "--" even an argument with a leading dash is a file, so "-- -x" reads a file called
    // "-x".
    if (options_done || !is_option(arg)) {
      request.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Without an '=' find gives npos and substr takes the whole argument. The first '=' splits:
    // "--svg=a=b" has the name "--svg" and the value "a=b".
    const std::string_view name = arg.substr(0, arg.find('='));
    const Option* option = nullptr;
    for (const Option& candidate : kOptions)
      if (candidate.name == name) option = &candidate;
    // Shown escaped, since the argument may hold control characters that a terminal would act on.
    if (option == nullptr) return "unexpected option '" + escaped(arg, Escape::TerminalText) + "'";
    const bool takes_value = !option->value.empty();
    const std::string missing = std::string(name) + " needs " + std::string(option->value);
    std::string_view value;
    // True as soon as there is an '=', even with nothing after it: "--json=" is refused here,
    // while "--svg=" goes on to the check for an empty value.
    if (name.size() < arg.size()) {
      if (!takes_value) return std::string(name) + " takes no value";
      value = arg.substr(name.size() + 1);
    } else if (takes_value) {
      // An argument that looks like an option is not taken as the value, so "--svg --json" reports
      // the missing name instead of writing a file called "--json". After '=' a leading dash is
      // allowed, and "--tolerance=-1" gets the message of set_tolerance.
      if (i + 1 == args.size() || is_option(args[i + 1])) return missing;
      // Moves i on as well, or the loop would take the value for a file next.
      value = args[++i];
    }
    // Must come before apply: set_tolerance would read an empty text as 0, because strtod then
    // leaves end at its start, which is also its end.
    if (takes_value && value.empty()) return missing;
    if (std::optional<std::string> problem = option->apply(request, value)) return problem;
  }
  return std::nullopt;
}

}  // namespace

std::string_view help_text() {
  // Built at the first call and kept until the program ends, so the returned view stays valid.
  static const std::string text =
      "Usage: " + std::string(kProgramName) +
      " [OPTION] [FILE]\n"
      "Show the record file FILE (TOV.INT in the current directory by default), as\n"
      "tovconv writes it, record by record: each record's number and contents, each\n"
      "value under its name with one column per gear.\n"
      "\n"
      "      --json           print the same content as one JSON object\n"
      "      --diff A B       list the values in which record files A and B differ\n"
      "                       (reals with their distance in ulps, difference and\n"
      "                       relative difference)\n"
      "      --tolerance ABS  with --diff: numbers that differ by ABS or less count\n"
      "                       as the same\n"
      "      --relative REL   with --diff: so do numbers whose difference is REL or\n"
      "                       less of the larger magnitude\n"
      "      --svg OUT.svg    draw the basic rack tooth of every gear into OUT.svg\n"
      "                       (replaced only when complete; - for standard output)\n"
      "      --sqn            write a TOV.SQN that converts back to the same FILE\n"
      "      --partial        show the whole records that a failed run left in FILE,\n"
      "                       where it ends and which record would have come next;\n"
      "                       --partial --json FILE and --partial --diff A B as well\n"
      "  -h, --help           display this help and exit\n"
      "      --version        output version information and exit\n"
      "\n"
      "Options may also follow the files; -- ends the options.\n"
      "\n"
      "Exit status:\n"
      " 0  done; for --diff, the files hold the same values (within the tolerance)\n"
      " 1  --diff only: the files differ\n"
      " 2  a file is not a record file, cannot be read or written, standard output\n"
      "    cannot be written, or the command line is wrong\n";
  return text;
}

std::string_view version_text() {
  static const std::string text = std::string(kProgramName) + " " + std::string(kProgramVersion) +
                                  "\nShows and compares the record files of tovconv.\n";
  return text;
}

Outcome dump_bytes(std::string_view name, std::string_view bytes, View view) {
  try {
    return {0, render(decode_records(name, bytes), view), ""};
  } catch (const DecodeError& error) {
    return failure(error.what());
  }
}

Outcome diff_bytes(std::string_view name_a, std::string_view a, std::string_view name_b,
                   std::string_view b) {
  try {
    // No tolerance is passed here, unlike in run_tovdump, so the default of render_diff applies.
    std::string differences = render_diff(decode_records(name_a, a), decode_records(name_b, b));
    // A braced list is evaluated from left to right, so empty() is read before the string is moved
    // from.
    return {differences.empty() ? 0 : 1, std::move(differences), ""};
  } catch (const DecodeError& error) {
    return failure(error.what());
  }
}

namespace {

// Decodes `bytes` and writes them to `json` by `write`; a refusal is its reason.
std::optional<std::string> write_decoded(std::string_view name, std::string_view bytes,
                                         JsonOutput& json,
                                         void (*write)(const DecodedFile&, JsonOutput&)) {
  // Held in an optional so that write can run after the try: decoding is finished before json gets
  // its first call, and an exception from write is not taken for a refusal of the bytes.
  std::optional<DecodedFile> file;
  try {
    file = decode_records(name, bytes);
  } catch (const DecodeError& error) {
    return error.what();
  }
  write(*file, json);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> write_dump_json(std::string_view name, std::string_view bytes,
                                           JsonOutput& json) {
  return write_decoded(name, bytes, json, write_json);
}

std::optional<std::string> write_value_names(std::string_view name, std::string_view bytes,
                                             JsonOutput& json) {
  // The name is overloaded; the parameter type of write_decoded picks the version that takes a
  // DecodedFile, not this function.
  return write_decoded(name, bytes, json, write_value_names);
}

// The order of the checks decides what wins: a usage error found by parse beats --help, --help
// beats --version, and both beat a wrong combination such as --tolerance without --diff. This
// function opens no file before its own checks have passed.
Outcome run_tovdump(std::span<const std::string_view> args) {
  Request request;
  if (std::optional<std::string> problem = parse(args, request)) return usage(*problem);
  if (request.help) return {0, std::string(help_text()), ""};
  if (request.version) return {0, std::string(version_text()), ""};
  if (!request.tolerance_option.empty() && !request.diff)
    return usage(std::string(request.tolerance_option) + " goes with --diff only");
  if (request.partial) {
    // choose does not see --partial, so these combinations get through parse and have to be
    // refused here.
    if (request.sqn || request.view == View::Svg)
      return usage("--partial goes with the listing, --json or --diff only");
    // This call and sqn_command stand outside the try below, so both must turn a DecodeError into
    // an Outcome themselves.
    return partial_command(request.files, request.view == View::Json, request.diff,
                           request.tolerance);
  }
  if (request.sqn) {
    if (request.files.size() > 1) return usage("--sqn takes at most one file");
    return sqn_command(request.files);
  }

  try {
    if (request.diff) {
      if (request.files.size() != 2) return usage("--diff needs two files");
      const DecodedFile a = read_record_file(request.files[0]);
      const DecodedFile b = read_record_file(request.files[1]);
      std::string differences = render_diff(a, b, request.tolerance);
      return {differences.empty() ? 0 : 1, std::move(differences), ""};
    }
    // Reached by the listing, --json and --svg, which take one file each; --diff has returned by
    // now.
    if (request.files.size() > 1) return usage("more than one file given");
    const std::string path = request.files.empty() ? std::string(kDefaultFile) : request.files[0];
    // Filled while the input is read, so that replace_file can be told which file is the input
    // even when OUT names it by another path.
    FileIdentity input;
    const DecodedFile file = read_record_file(path, &input);
    const View view = request.view.value_or(View::Text);
    // Rendered in full before OUT is touched, so an input that does not decode leaves an old OUT
    // as it was.
    std::string rendered = render(file, view);
    if (view != View::Svg || request.svg_out == kStandardOutput)
      return {0, std::move(rendered), ""};
    // OUT is either the old file or the whole new one, never the input.
    const auto problem =
        replace_file(request.svg_out, rendered, {std::nullopt, FileId{input.device, input.inode}},
                     escaped(request.svg_out, Escape::TerminalText));
    if (problem) return failure(*problem);
    return {0, "", ""};
  } catch (const DecodeError& error) {
    return failure(error.what());
  }
}

int emit(const Outcome& outcome, std::FILE* out_stream, std::FILE* err_stream) {
  // Whether this succeeds decides the status: a failure turns even 0 or 1 into 2, so a caller does
  // not take a cut-off listing for a whole one.
  const bool written = write_standard_output(outcome.out, out_stream, err_stream, kProgramName);
  std::fwrite(outcome.err.data(), 1, outcome.err.size(), err_stream);
  return written ? outcome.exit_status : 2;
}

}  // namespace tov::dump
