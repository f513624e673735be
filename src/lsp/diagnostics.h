// The check's diagnostics of a document as the protocol publishes them.
#pragma once

#include <string>

#include "protocol.h"

namespace tov::lsp {

/// The `diagnostics` list of textDocument/publishDiagnostics for the
/// document's current text.
Json diagnostics_json(Document& document, const std::string& uri, PositionEncoding encoding);

/// One diagnostic of the check as the protocol has it.
Json diagnostic_json(const Document& document, const Diagnostic& d, const std::string& uri,
                     PositionEncoding encoding);

}  // namespace tov::lsp
