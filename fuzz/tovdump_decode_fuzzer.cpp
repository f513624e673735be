// Decodes arbitrary bytes as a record file. Every input must either decode
// (exit status 0, nothing on the error stream, one JSON object that a JSON
// parser accepts) or be refused with exit status 2 and a message naming the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dump/cli.h"

namespace {

// One JSON value, with every byte outside printable ASCII escaped, so that
// the text is the same whatever the reader's character set.
bool json_ok(std::string_view json) {
  for (const char c : json) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte >= 0x7F) return false;
  }
  return !json.empty() && json.front() == '{' && nlohmann::json::accept(json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tov::dump::Outcome json = tov::dump::dump_bytes("fuzz.int", bytes, tov::dump::View::Json);
  if (json.exit_status == 2) {
    if (!json.out.empty() || json.err.rfind("tovdump: fuzz.int: ", 0) != 0) std::abort();
    return 0;
  }
  if (json.exit_status != 0 || !json.err.empty() || !json_ok(json.out)) std::abort();
  // A file that decodes renders in every view.
  for (const tov::dump::View view : {tov::dump::View::Text, tov::dump::View::Svg}) {
    const tov::dump::Outcome other = tov::dump::dump_bytes("fuzz.int", bytes, view);
    if (other.exit_status != 0 || other.out.empty()) std::abort();
  }
  return 0;
}
