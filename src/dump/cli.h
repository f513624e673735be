// The command line of tovdump, as a library so that tests and fuzzers run
// it in memory.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "../core/json_writer.h"

namespace tov::dump {

inline constexpr std::string_view kProgramName = "tovdump";
inline constexpr std::string_view kProgramVersion = TOVCONV_VERSION;

/// What a run printed and its exit status: 0 done (for --diff: no
/// difference), 1 the files differ, 2 bad input or a usage error.
struct Outcome {
  int exit_status = 0;
  std::string out;
  std::string err;
};

enum class View { Text, Json, Svg };

/// Decodes `bytes` as the record file `name` and renders it; a file that
/// does not decode gives exit status 2 and the message on `err`.
Outcome dump_bytes(std::string_view name, std::string_view bytes, View view);

/// tovdump --diff of the bytes of two record files named `name_a` and
/// `name_b` in messages: exit status 0 the same values, 1 they differ (one
/// line per difference on `out`), 2 one does not decode.
Outcome diff_bytes(std::string_view name_a, std::string_view a, std::string_view name_b,
                   std::string_view b);

/// The object of --json for `bytes` as calls to `json`, for programs that
/// build the values themselves. Where tovdump refuses the bytes, nothing is
/// called and the result is its reason ("NAME: record 2: ...").
std::optional<std::string> write_dump_json(std::string_view name, std::string_view bytes,
                                           JsonOutput& json);

/// For each record of `bytes`, the names under which the check names the
/// values of its fields, as calls to `json` (see render.h); a refusal as by
/// write_dump_json.
std::optional<std::string> write_value_names(std::string_view name, std::string_view bytes,
                                             JsonOutput& json);

/// The whole program for the arguments after its name. Options may stand
/// before or after the files; "--" ends the options. Reads the files it
/// names; --svg writes its output file only once the input has decoded,
/// through a temporary file in the same folder that replaces OUT when
/// complete, and puts the picture on `out` for "--svg -".
Outcome run_tovdump(std::span<const std::string_view> args);

/// Writes an outcome: `out` to `out_stream`, which it then closes, and
/// `err` to `err_stream`. Returns the exit status, 2 with a message on
/// `err_stream` if standard output could not be written in full.
int emit(const Outcome& outcome, std::FILE* out_stream, std::FILE* err_stream);

std::string_view help_text();
std::string_view version_text();

}  // namespace tov::dump
