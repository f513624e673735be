/*
 * Turns a command line into an Outcome: an exit status, an output text and an error text, with
 * nothing printed here. run_tovdump picks the mode from the first argument, hands --sqn and
 * --partial to their own commands, and otherwise reads the files and renders them. dump_bytes does
 * the same decoding and rendering for bytes already in memory. A DecodeError on either path
 * becomes status 2 with its message; other exceptions pass through to the caller.
 */
#include "dump/cli.h"

#include <fstream>
#include <vector>

#include "dump/decode.h"
#include "dump/rack_svg.h"
#include "dump/render.h"
#include "dump/sqn.h"

namespace tov::dump {
namespace {

constexpr std::string_view kDefaultFile = "TOV.INT";

std::string render(const DecodedFile& file, View view) {
  switch (view) {
    case View::Text:
      return render_text(file);
    case View::Json:
      return render_json(file);
    case View::Svg:
      return render_svg(file);
  }
  // Reached only when view matches no case above; with no default case, compilers can warn about
  // an enumerator that the switch leaves out.
  return {};
}

Outcome usage(const std::string& problem) {
  const std::string name(kProgramName);
  return {2, "",
          name + ": " + problem + "\nUsage: " + name +
              " [--json] [FILE] | --diff A B | --svg OUT.svg [FILE] | --sqn [FILE]\n"
              "       " +
              name +
              " --partial [--json] [FILE] | --partial --diff A B\n"
              "Try '" +
              name + " --help' for more information.\n"};
}

Outcome decode_error(const DecodeError& error) {
  return {2, "", std::string(kProgramName) + ": " + error.what() + "\n"};
}

// A lone "-" and an empty argument count as file names, while "--" and "-x" count as options, so a
// file named -x has to be given as "./-x".
bool is_option(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

std::string_view help_text() {
  static const std::string text =
      "Usage: " + std::string(kProgramName) +
      " [OPTION] [FILE]\n"
      "Show the record file FILE (TOV.INT in the current directory by default), as\n"
      "tovconv writes it, record by record: each record's number and contents, each\n"
      "value under its name with one column per gear.\n"
      "\n"
      "      --json           print the same content as one JSON object\n"
      "      --diff A B       list the values in which record files A and B differ\n"
      "      --svg OUT.svg    draw the basic rack tooth of every gear into OUT.svg\n"
      "      --sqn            write a TOV.SQN that converts back to the same FILE\n"
      "      --partial        show the whole records that a failed run left in FILE,\n"
      "                       where it ends and which record would have come next;\n"
      "                       --partial --json FILE and --partial --diff A B as well\n"
      "      --help           display this help and exit\n"
      "      --version        output version information and exit\n"
      "\n"
      "Exit status:\n"
      " 0  done; for --diff, the files hold the same values\n"
      " 1  --diff only: the files differ\n"
      " 2  a file is not a record file, cannot be read or written, or the command\n"
      "    line is wrong\n";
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
    return decode_error(error);
  }
}

Outcome run_tovdump(std::span<const std::string_view> args) {
  if (args.size() == 1 && args[0] == "--help") return {0, std::string(help_text()), ""};
  if (args.size() == 1 && args[0] == "--version") return {0, std::string(version_text()), ""};
  if (!args.empty() && args[0] == "--sqn") {
    if (args.size() > 2) return usage("--sqn takes at most one file");
    if (args.size() == 2 && is_option(args[1]))
      return usage("unexpected option '" + std::string(args[1]) + "'");
    return sqn_command(args.subspan(1));
  }
  if (!args.empty() && args[0] == "--partial") return partial_command(args.subspan(1));

  View view = View::Text;
  std::vector<std::string> files;
  std::string svg_path;
  bool diff = false;
  std::size_t i = 0;
  // Only the first argument can select a mode. In "FILE --json" the flag reaches the loop below
  // and is refused as an unexpected option, and so is --help when anything follows it.
  if (!args.empty() && args[0] == "--json") {
    view = View::Json;
    i = 1;
  } else if (!args.empty() && args[0] == "--diff") {
    diff = true;
    i = 1;
  } else if (!args.empty() && args[0] == "--svg") {
    // The output name is tested here so that "--svg --json" is refused instead of drawing into a
    // file called --json.
    if (args.size() < 2 || is_option(args[1])) return usage("--svg needs the name of its output");
    view = View::Svg;
    svg_path = args[1];
    i = 2;
  }
  for (; i < args.size(); ++i) {
    if (is_option(args[i])) return usage("unexpected option '" + std::string(args[i]) + "'");
    files.emplace_back(args[i]);
  }

  try {
    if (diff) {
      if (files.size() != 2) return usage("--diff needs two files");
      // A is read before B, so when both are bad only the message about A is reported.
      const DecodedFile a = read_record_file(files[0]);
      const DecodedFile b = read_record_file(files[1]);
      std::string differences = render_diff(a, b);
      // Braced initialisers are evaluated left to right, so empty() looks at the text before
      // std::move gives it away.
      return {differences.empty() ? 0 : 1, std::move(differences), ""};
    }
    if (files.size() > 1) return usage("more than one file given");
    const std::string path = files.empty() ? std::string(kDefaultFile) : files[0];
    const DecodedFile file = read_record_file(path);
    std::string rendered = render(file, view);
    if (view != View::Svg) return {0, std::move(rendered), ""};
    // The input has been decoded and rendered before this open truncates the output, so a refused
    // record file leaves an earlier drawing as it was.
    std::ofstream svg(svg_path, std::ios::binary | std::ios::trunc);
    svg << rendered;
    // close() flushes what is still buffered and records a failure in the stream's state; a test
    // before it would miss a write that fails only at the flush.
    svg.close();
    if (!svg) return {2, "", std::string(kProgramName) + ": " + svg_path + ": cannot be written\n"};
    return {0, "", ""};
  } catch (const DecodeError& error) {
    return decode_error(error);
  }
}

}  // namespace tov::dump
