// What the server answers about a document beyond its diagnostics: hovers,
// the outline of its sections, definitions and inlay hints, all from the
// check's provenance of every value.
#pragma once

#include <string>

#include "protocol.h"

namespace tov::lsp {

/// textDocument/hover at `at`: the diagnostics there with their rule's
/// text, the value there (name, section, record, offset, the value as
/// stored, what a coefficient or figure came from), or the section of a
/// marker line. Null when there is nothing.
Json hover(Document& document, Position at, PositionEncoding encoding);

/// textDocument/documentSymbol: each section found, at its marker line,
/// with its reads beneath it.
Json document_symbols(Document& document, PositionEncoding encoding);

/// textDocument/definition at `at`: an S5C value leads to its pair
/// section, a pair section's marker to its S5C, a value of the final
/// section to the inputs of the coefficient it replaces.
Json definition(Document& document, const std::string& uri, Position at, PositionEncoding encoding);

/// textDocument/inlayHint: the name of each value read between `from` and
/// `to`, before it ("TEETH(2)").
Json inlay_hints(Document& document, Position from, Position to, PositionEncoding encoding);

}  // namespace tov::lsp
