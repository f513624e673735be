// The check's fixes as code actions: each fix of a diagnostic as a quick
// fix, and every certain fix of the document at once as a source action.
#pragma once

#include <string>

#include "protocol.h"

namespace tov::lsp {

/// textDocument/codeAction for the range `from` to `to`: the quick fixes
/// of the diagnostics of `result` that touch the range, then "fix all"
/// when the document has a fix anywhere. `only`, if not null, lists the
/// kinds the client asks for ("quickfix", "source.fixAll", or a kind
/// above them such as "source").
Json code_actions(Document& document, const std::string& uri, Position from, Position to,
                  const Json& only, PositionEncoding encoding);

/// The same over a given check result of the document's text, for tests
/// of results that no model gives.
Json code_actions(const Document& document, const CheckResult& result, const std::string& uri,
                  Position from, Position to, const Json& only, PositionEncoding encoding);

}  // namespace tov::lsp
