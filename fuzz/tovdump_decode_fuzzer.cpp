// Decodes arbitrary bytes as a record file. Every input must either decode
// (exit status 0, nothing on the error stream, a JSON object of the expected
// shape) or be refused with exit status 2 and a message naming the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dump/cli.h"

namespace {

// Brackets and braces balance outside strings, strings end, and the text is
// one object. Not a full JSON parser: enough to catch a broken writer.
bool json_shape_ok(std::string_view json) {
  std::string open;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    const auto byte = static_cast<unsigned char>(c);
    if (in_string) {
      if (byte < 0x20 || byte >= 0x7F) return false;  // every such byte is escaped
      if (c == '\\') {
        ++i;
        if (i >= json.size()) return false;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      open += c;
    } else if (c == '}' || c == ']') {
      if (open.empty() || open.back() != (c == '}' ? '{' : '[')) return false;
      open.pop_back();
      if (open.empty() && json.find_first_not_of(" \n", i + 1) != std::string_view::npos)
        return false;
    } else if (json.substr(i, 4) == "true") {
      i += 3;
    } else if (json.substr(i, 5) == "false") {
      i += 4;
    } else if ((c == 'e' || c == 'E') && i > 0 && json[i - 1] >= '0' && json[i - 1] <= '9') {
      continue;  // an exponent
    } else if (std::string_view("0123456789+-.,: \n").find(c) == std::string_view::npos) {
      return false;  // such as "nan" or "inf", which JSON has not
    }
  }
  return !in_string && open.empty() && !json.empty() && json.front() == '{';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tov::dump::Outcome json = tov::dump::dump_bytes("fuzz.int", bytes, tov::dump::View::Json);
  if (json.exit_status == 2) {
    if (!json.out.empty() || json.err.rfind("tovdump: fuzz.int: ", 0) != 0) std::abort();
    return 0;
  }
  if (json.exit_status != 0 || !json.err.empty() || !json_shape_ok(json.out)) std::abort();
  // A file that decodes renders in every view.
  for (const tov::dump::View view : {tov::dump::View::Text, tov::dump::View::Svg}) {
    const tov::dump::Outcome other = tov::dump::dump_bytes("fuzz.int", bytes, view);
    if (other.exit_status != 0 || other.out.empty()) std::abort();
  }
  return 0;
}
