/*
 * Turns a record file back into the text of a TOV.SQN, returned as output text and not written to
 * a file. The bytes are decoded only as a check; the conversion works from the raw bytes, under a
 * heading that names the source path. Both kinds of refusal become status 2.
 */
#include "dump/sqn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dump/decode.h"
#include "model_text/canonical_sqn.h"

namespace tov::dump {

Outcome sqn_command(std::span<const std::string> files) {
  const std::string path = files.empty() ? std::string("TOV.INT") : std::string(files[0]);
  try {
    const std::string bytes = read_record_bytes(path);
    decode_records(path, bytes);  // refused as every view refuses it
    const std::string heading = "TOV.SQN written by tovdump --sqn from " + path +
                                "; it converts back to the same records.\n"
                                "Each read ends at its line with a \"!\": what follows the last "
                                "value of a read is not read.";
    return {0, canonical_sqn_of_records(bytes, heading), ""};
  } catch (const DecodeError& error) {
    return {2, "", std::string(kProgramName) + ": " + error.what() + "\n"};
  } catch (const NotARecordFile& error) {
    // The path is added here, whereas the messages of decode_records already start with it.
    return {2, "", std::string(kProgramName) + ": " + path + ": " + error.what() + "\n"};
  }
}

}  // namespace tov::dump
