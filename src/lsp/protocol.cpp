/*
 * Checks and unpacks the JSON parameters of messages and turns the check's places into ranges for
 * the editor. The typed readers all go through member, so a missing key or a value of the wrong
 * kind ends in a ProtocolError, which the server turns into an error for the client. Nothing here
 * keeps state between calls.
 */
#include "lsp/protocol.h"

namespace tov::lsp {

const Json& member(const Json& object, std::string_view key) {
  if (!object.is_object()) throw ProtocolError{error_code::kInvalidParams, "an object is expected"};
  const auto it = object.find(key);
  if (it == object.end())
    throw ProtocolError{error_code::kInvalidParams, "\"" + std::string(key) + "\" is missing"};
  // The reference points into `object`, so it holds only while that JSON value lives.
  return *it;
}

std::string string_member(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_string())
    throw ProtocolError{error_code::kInvalidParams, "\"" + std::string(key) + "\" is not a string"};
  return value.get<std::string>();
}

std::uint64_t unsigned_member(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  // The parser stores 7 as unsigned but -1 and 7.0 as other kinds, so both of those are refused.
  if (!value.is_number_unsigned())
    throw ProtocolError{error_code::kInvalidParams,
                        "\"" + std::string(key) + "\" is not a number of 0 or more"};
  return value.get<std::uint64_t>();
}

std::int64_t integer_member(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_number_integer())
    throw ProtocolError{error_code::kInvalidParams,
                        "\"" + std::string(key) + "\" is not an integer"};
  return value.get<std::int64_t>();
}

Position position_from(const Json& position) {
  return {unsigned_member(position, "line"), unsigned_member(position, "character")};
}

Json position_json(Position position) {
  return {{"line", position.line}, {"character", position.character}};
}

Json range_json(Position start, Position end) {
  return {{"start", position_json(start)}, {"end", position_json(end)}};
}

Json range_of(const Document& document, const SourceSpan& where, PositionEncoding encoding) {
  if (where.line == 0) return range_json({}, {});
  // An editor's range stops before its end position, hence the + 1: columns 3 to 5 ask for an end
  // at column 6.
  return range_json(document.position_of_check_place(where.line, where.column, encoding),
                    document.position_of_check_place(where.line, where.end_column + 1, encoding));
}

}  // namespace tov::lsp
