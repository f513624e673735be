// The programs' JSON read back in tests, with nlohmann-json: the one JSON
// reader of the tests, independent of the writer in src/core.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tov::testing {

/// Members in the order of the text, so that tests can check it.
using Json = nlohmann::ordered_json;

/// The document in `text`; a failure of the test and a discarded value when
/// it is not well-formed JSON.
inline Json parse_json(std::string_view text) {
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) ADD_FAILURE() << "not well-formed JSON: " << text.substr(0, 200);
  return json;
}

/// The bytes a string of the programs' JSON stands for: they write one
/// character (U+0000 to U+00FF) per byte, which nlohmann-json decodes to
/// UTF-8.
inline std::string bytes_of(const Json& string) {
  const std::string utf8 = string.get<std::string>();
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes += utf8[i];
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
      bytes +=
          static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      ADD_FAILURE() << "a character beyond U+00FF in " << string;
      return bytes;
    }
  }
  return bytes;
}

}  // namespace tov::testing
