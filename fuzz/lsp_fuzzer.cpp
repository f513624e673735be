// The language server's message handler over random and mutated sessions:
// messages separated by lines "---", as in the protocol transcripts of
// tests/lsp (the seeds are such sessions). The handler must not crash, every
// message it sends must be JSON, and every request must get exactly one
// response, with its id, before the next message is handled (and every
// message that is none, one error with a null id).
//
// Input: byte 0 chooses UTF-8 positions (odd) or UTF-16 (even) and whether
// diagnostics are held back as for a burst (bit 1); the rest is the session.
// An initialize request goes first, so that the rest reaches the documents.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invariant.h"
#include "lsp/server.h"
#include "lsp/text_positions.h"

namespace {

using nlohmann::json;

std::vector<std::string_view> messages_of(std::string_view session) {
  std::vector<std::string_view> messages;
  for (;;) {
    const std::size_t separator = session.find("\n---\n");
    messages.push_back(session.substr(0, separator));
    if (separator == std::string_view::npos) return messages;
    session.remove_prefix(separator + 5);
  }
}

// The answer a message asks for: none (a notification, or a response of
// the client), one with its id (a request, or a message with an id that is
// no request), or one with a null id (no JSON, not an object, an id of a
// wrong kind, no method and no id).
struct Expected {
  bool answer = false;
  json id;  // null for a null id
};

Expected expected_answer(std::string_view message) {
  // The server reads bytes that are no UTF-8 as it says; so does this.
  const std::optional<std::string> replaced = tov::lsp::replace_invalid_utf8(message);
  const json parsed = json::parse(replaced ? std::string_view(*replaced) : message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return {true, nullptr};
  const auto method = parsed.find("method");
  const bool has_method = method != parsed.end() && method->is_string();
  if (!parsed.contains("id")) return {!has_method, nullptr};
  const json& id = parsed["id"];
  if (!id.is_number_integer() && !id.is_string()) return {true, nullptr};
  if (!has_method && (parsed.contains("result") || parsed.contains("error"))) return {false, {}};
  return {true, id};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string_view session(reinterpret_cast<const char*>(data) + 1, size - 1);
  tov::lsp::Server server;
  const std::string initialize =
      std::string(
          R"({"jsonrpc":"2.0","id":"fuzz","method":"initialize","params":{"capabilities":)") +
      ((options & 1) != 0 ? R"({"general":{"positionEncodings":["utf-8"]}}}})" : "{}}}");
  const std::vector<std::string> first = server.handle(initialize);
  CHECK(!first.empty());
  for (const std::string_view message : messages_of(session)) {
    const Expected expected = expected_answer(message);
    const std::vector<std::string> out = server.handle(message, (options & 2) != 0);
    int answers = 0;
    for (const std::string& sent : out) {
      const json parsed = json::parse(sent, nullptr, false);
      CHECK(!parsed.is_discarded() && parsed.is_object());
      CHECK(parsed["jsonrpc"] == "2.0");
      if (!parsed.contains("id")) {
        CHECK(parsed.contains("method") && !parsed.contains("result"));
        continue;
      }
      ++answers;
      CHECK(parsed.contains("result") != parsed.contains("error"));
      CHECK(parsed["id"] == expected.id);
    }
    if (server.exit_requested()) break;
    CHECK(answers == (expected.answer ? 1 : 0));
  }
  return 0;
}
