// The JSON side of the protocol, shared by the server's handlers: reading
// positions and ranges from parameters, writing ranges of the check's places.
// Internal to the server; callers see only server.h.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../check/check.h"
#include "document.h"

namespace tov::lsp {

using Json = nlohmann::json;

/// A request whose parameters or state do not allow an answer: sent back
/// as the response's error.
struct ProtocolError {
  int code;
  std::string message;
};

namespace error_code {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kServerNotInitialized = -32002;
}  // namespace error_code

/// `object[key]`, which must be there and be of the kind asked; raises
/// ProtocolError (invalid params) otherwise.
const Json& member(const Json& object, std::string_view key);
std::string string_member(const Json& object, std::string_view key);
std::uint64_t unsigned_member(const Json& object, std::string_view key);
std::int64_t integer_member(const Json& object, std::string_view key);

Position position_from(const Json& position);
Json position_json(Position position);
Json range_json(Position start, Position end);

/// The editor's range of a place of the check: from its first byte to the
/// end of its last. A place without a line is the start of the document.
Json range_of(const Document& document, const SourceSpan& where, PositionEncoding encoding);

}  // namespace tov::lsp
