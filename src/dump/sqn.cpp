#include "dump/sqn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/escape.h"
#include "dump/decode.h"
#include "model_text/canonical_sqn.h"

namespace tov::dump {

Outcome sqn_bytes(const std::string& name, std::string_view bytes) {
  try {
    // The name as the listing shows it: no control character reaches a
    // terminal, and no line end splits the heading.
    const std::string shown = escaped(name, Escape::TerminalText);
    const std::string heading = "TOV.SQN written by tovdump --sqn from " + shown +
                                "; it converts back to the same records.\n"
                                "Each read ends at its line with a \"!\": what follows the last "
                                "value of a read is not read.";
    // A file every view refuses is refused with the same reason.
    const DecodedRecordFile file = decode_named(name, bytes, RecordsExpected::Complete);
    try {
      return {0, canonical_sqn(recorded_model(file), heading), ""};
    } catch (const NotARecordFile& error) {
      return {2, "", std::string(kProgramName) + ": " + shown + ": " + error.what() + "\n"};
    }
  } catch (const DecodeError& error) {
    return {2, "", std::string(kProgramName) + ": " + error.what() + "\n"};
  }
}

Outcome sqn_command(std::span<const std::string> files) {
  const std::string path = files.empty() ? std::string("TOV.INT") : std::string(files[0]);
  try {
    return sqn_bytes(path, read_record_bytes(path));
  } catch (const DecodeError& error) {
    return {2, "", std::string(kProgramName) + ": " + error.what() + "\n"};
  }
}

}  // namespace tov::dump
