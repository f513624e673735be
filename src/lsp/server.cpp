/*
 * Turns one JSON-RPC message into the messages it causes, keeping the open documents between
 * calls. The text is made valid UTF-8, parsed and sorted by shape: with an id it goes to the
 * requests, without one to the notifications. Notifications open, change and close documents, and
 * most requests answer from them through the feature functions. Whatever is to be sent collects in
 * one outgoing list, which the public handle passes to its caller. Diagnostics are added last,
 * once no further message waits. A client has to send initialize first, and after shutdown only
 * exit is accepted.
 */
#include "lsp/server.h"

#include <functional>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "lsp/code_actions.h"
#include "lsp/diagnostics.h"
#include "lsp/document.h"
#include "lsp/features.h"
#include "lsp/protocol.h"

namespace tov::lsp {
namespace {

// Writes compact JSON. The replace handler puts U+FFFD where a string holds invalid UTF-8; the
// default handler would throw there and the message would be lost.
std::string text_of(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json response(const Json& id, Json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// `id` is null when the message's own id is absent or cannot be used.
Json error_response(const Json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json notification(std::string_view method, Json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Whether the client offers UTF-8 positions: it then gets them, and UTF-16
// (the protocol's default) otherwise.
PositionEncoding negotiated_encoding(const Json& params) {
  // A missing or oddly typed step on the way to the list means the default, never an error, so
  // initialize cannot fail over it.
  const auto general = params.find("capabilities");
  if (general == params.end() || !general->is_object()) return PositionEncoding::Utf16;
  const auto section = general->find("general");
  if (section == general->end() || !section->is_object()) return PositionEncoding::Utf16;
  const auto offered = section->find("positionEncodings");
  if (offered == section->end() || !offered->is_array()) return PositionEncoding::Utf16;
  // The client's order of preference does not count: ["utf-16", "utf-8"] still gives UTF-8.
  for (const Json& name : *offered)
    if (name == "utf-8") return PositionEncoding::Utf8;
  return PositionEncoding::Utf16;
}

}  // namespace

// All that lasts between messages. The three flags only ever go from false to true, and handle
// tests them to decide what a message may still do.
struct Server::State {
  using Handler = std::function<Json(State&, const Json&)>;

  bool initialized = false;
  bool shut_down = false;
  bool exited = false;
  // Settled by initialize and then used for positions in both directions; changing it later would
  // make the client and server count columns differently.
  PositionEncoding encoding = PositionEncoding::Utf16;
  // Keyed by the URI exactly as the client sent it; two spellings of one file are two documents.
  std::map<std::string, Document, std::less<>> documents;
  // Messages caused by the current call, in sending order.
  std::vector<std::string> out;

  void handle(std::string_view text, bool more_waiting);
  void handle_request(const Json& id, const std::string& method, const Json& params);
  void handle_notification(const std::string& method, const Json& params);
  void publish_changed();

  void send(const Json& message) { out.push_back(text_of(message)); }
  void show(int type, const std::string& message) {
    send(notification("window/showMessage", {{"type", type}, {"message", message}}));
  }

  // Finds the open document that `params` names, or raises ProtocolError: a request then gets an
  // error response, a notification a shown message. The reference stays valid until did_close
  // erases the entry, since a map does not move its elements.
  Document& document(const Json& params) {
    const std::string uri = string_member(member(params, "textDocument"), "uri");
    const auto it = documents.find(uri);
    if (it == documents.end())
      throw ProtocolError{error_code::kInvalidParams, "the document " + uri + " is not open"};
    return it->second;
  }

  // --- requests ---

  Json initialize(const Json& params);
  // Only records the wish to stop; the documents stay. The flag makes later requests fail,
  // silences notifications other than exit, and turns the exit status from 1 to 0.
  Json shutdown(const Json&) {
    shut_down = true;
    return nullptr;
  }

  // --- notifications ---

  void did_open(const Json& params);
  void did_change(const Json& params);
  void did_close(const Json& params);
};

Json Server::State::initialize(const Json& params) {
  // The encoding has to be chosen before the answer is built, because the answer tells the client
  // which one holds.
  if (params.is_object()) encoding = negotiated_encoding(params);
  initialized = true;
  return {{"capabilities",
           {{"positionEncoding", encoding == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
            {"hoverProvider", true},
            {"documentSymbolProvider", true},
            {"definitionProvider", true},
            {"inlayHintProvider", true},
            {"codeActionProvider",
             {{"codeActionKinds", Json::array({"quickfix", "source.fixAll.tovconv"})}}}}},
          {"serverInfo", {{"name", "tovconv"}, {"version", TOVCONV_VERSION}}}};
}

void Server::State::did_open(const Json& params) {
  const Json& item = member(params, "textDocument");
  const std::string uri = string_member(item, "uri");
  // All members are read before the map is touched, so a malformed message opens nothing. Opening
  // a URI that is already open replaces its document.
  documents.insert_or_assign(
      uri, Document(string_member(item, "text"), integer_member(item, "version")));
}

void Server::State::did_change(const Json& params) {
  // An unopened document is refused first, before the changes are looked at.
  Document& open = document(params);
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  const std::int64_t version = integer_member(member(params, "textDocument"), "version");
  const Json& changes = member(params, "contentChanges");
  if (!changes.is_array())
    throw ProtocolError{error_code::kInvalidParams, "\"contentChanges\" is not a list"};
  // Every change is read before any is applied, so that a malformed one
  // leaves the document as it was.
  std::vector<TextChange> parsed;
  for (const Json& change : changes) {
    TextChange c;
    c.text = string_member(change, "text");
    // Without a range, `start` and `end` keep the defaults of TextChange.
    if (change.contains("range")) {
      const Json& range = member(change, "range");
      c.start = position_from(member(range, "start"));
      c.end = position_from(member(range, "end"));
    }
    parsed.push_back(std::move(c));
  }
  // One change is refused before it alters anything; of several, each
  // depends on the ones before, so they go to a copy first.
  std::optional<Document> copy;
  // If the second of three changes fails, the first has altered only the copy, which the throw
  // discards; `open` keeps its old text and version. A single change skips the cost of the copy.
  if (parsed.size() > 1) copy = open;
  Document& target = copy ? *copy : open;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    // `apply` returns the reason for a refusal, or nothing on success. Positions in change 2 refer
    // to the text left by change 1, so the order must be kept.
    if (const auto failed = target.apply(parsed[i], encoding)) {
      throw ProtocolError{error_code::kInvalidParams,
                          "change " + std::to_string(i + 1) + " of version " +
                              std::to_string(version) + " of " + uri + " refused: " + *failed +
                              "; the server's copy of the document is out of step, close and "
                              "reopen it"};
    }
  }
  // Set only after every change went in. The new number is also what makes publish_changed see the
  // document as due, even when the list of changes was empty.
  target.set_version(version);
  if (copy) open = std::move(*copy);
}

void Server::State::did_close(const Json& params) {
  const std::string uri = string_member(member(params, "textDocument"), "uri");
  // Closing an unknown document is ignored. Otherwise the empty list below clears what the editor
  // still shows, which publish_changed could no longer do once the entry is gone.
  if (documents.erase(uri) == 0) return;
  send(notification("textDocument/publishDiagnostics",
                    {{"uri", uri}, {"diagnostics", Json::array()}}));
}

// Sends diagnostics for each document whose version differs from the one last published. After a
// burst of versions 2, 3 and 4 only 4 is checked and sent, and documents changed by earlier,
// held-back messages are caught up too.
void Server::State::publish_changed() {
  for (auto& [uri, document] : documents) {
    if (document.published == document.version()) continue;
    document.published = document.version();
    send(notification("textDocument/publishDiagnostics",
                      {{"uri", uri},
                       {"version", document.version()},
                       {"diagnostics", diagnostics_json(document, uri, encoding)}}));
  }
}

// Answers one request with exactly one response. The checks run in order: initialize, then the
// state of the session, then the method's name, so an unknown method sent before initialize is
// reported as not initialized.
void Server::State::handle_request(const Json& id, const std::string& method, const Json& params) {
  // Built once and shared by every State, which is why the handlers take the State as an argument
  // and capture nothing.
  static const std::map<std::string, Handler, std::less<>> handlers = {
      {"shutdown", &State::shutdown},
      {"textDocument/hover",
       [](State& s, const Json& p) {
         return hover(s.document(p), position_from(member(p, "position")), s.encoding);
       }},
      {"textDocument/documentSymbol",
       [](State& s, const Json& p) { return document_symbols(s.document(p), s.encoding); }},
      {"textDocument/definition",
       [](State& s, const Json& p) {
         return definition(s.document(p), string_member(member(p, "textDocument"), "uri"),
                           position_from(member(p, "position")), s.encoding);
       }},
      {"textDocument/codeAction",
       [](State& s, const Json& p) {
         const Json& range = member(p, "range");
         const auto context = p.find("context");
         // Null stands for a client that names no kinds of action.
         const Json only = context != p.end() && context->is_object() && context->contains("only")
                               ? (*context)["only"]
                               : Json(nullptr);
         return code_actions(s.document(p), string_member(member(p, "textDocument"), "uri"),
                             position_from(member(range, "start")),
                             position_from(member(range, "end")), only, s.encoding);
       }},
      {"textDocument/inlayHint",
       [](State& s, const Json& p) {
         const Json& range = member(p, "range");
         return inlay_hints(s.document(p), position_from(member(range, "start")),
                            position_from(member(range, "end")), s.encoding);
       }},
  };
  // Kept out of the table because it is the one request allowed before `initialized` is set.
  if (method == "initialize") {
    if (initialized) {
      send(error_response(id, error_code::kInvalidRequest, "initialize was sent twice"));
      return;
    }
    send(response(id, initialize(params)));
    return;
  }
  if (!initialized) {
    send(error_response(id, error_code::kServerNotInitialized,
                        "the server is not initialized: send initialize first"));
    return;
  }
  if (shut_down) {
    send(error_response(id, error_code::kInvalidRequest,
                        "the server is shut down: only exit is accepted"));
    return;
  }
  const auto handler = handlers.find(method);
  if (handler == handlers.end()) {
    send(error_response(id, error_code::kMethodNotFound, "unknown method " + method));
    return;
  }
  try {
    // The handler finishes before anything is queued, so a throw leaves no half answer and the
    // catch below sends the only response.
    send(response(id, handler->second(*this, params)));
  } catch (const ProtocolError& error) {
    send(error_response(id, error.code, error.message));
  } catch (const Json::exception& error) {
    send(error_response(id, error_code::kInvalidParams, error.what()));
  } catch (const std::bad_alloc&) {
    throw;  // the program's own report of exhausted memory
  } catch (const std::exception& error) {
    send(error_response(id, error_code::kInternalError, error.what()));
  }
}

// Runs a notification, which never gets a response; failures are shown to the user instead. Exit
// is tested before the session's state, so it works without initialize and after shutdown.
void Server::State::handle_notification(const std::string& method, const Json& params) {
  if (method == "exit") {
    exited = true;
    return;
  }
  if (!initialized || shut_down) return;
  using Notification = void (State::*)(const Json&);
  static const std::map<std::string, Notification, std::less<>> handlers = {
      {"textDocument/didOpen", &State::did_open},
      {"textDocument/didChange", &State::did_change},
      {"textDocument/didClose", &State::did_close},
  };
  const auto handler = handlers.find(method);
  if (handler == handlers.end()) return;  // unknown notifications are ignored
  try {
    (this->*handler->second)(params);
  } catch (const ProtocolError& error) {
    // A notification has no answer: the editor shows the error instead.
    show(1, method + ": " + error.message);
  } catch (const Json::exception& error) {
    show(1, method + ": " + error.what());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    show(1, method + ": " + error.what());
  }
}

void Server::State::handle(std::string_view text, bool more_waiting) {
  // JSON text must be UTF-8; an editor may still pass on the bytes of a file
  // that is not.
  const std::optional<std::string> replaced = replace_invalid_utf8(text);
  // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
  const Json message = Json::parse(replaced ? std::string_view(*replaced) : text, nullptr, false);
  if (message.is_discarded()) {
    send(error_response(nullptr, error_code::kParseError, "the message is not JSON"));
    return;
  }
  const auto method = message.is_object() ? message.find("method") : message.end();
  const bool has_id = message.is_object() && message.contains("id");
  if (has_id) {
    const Json& id = message["id"];
    // A null or fractional id is refused, and the error carries a null id because the client's own
    // cannot be echoed.
    if (!id.is_number_integer() && !id.is_string()) {
      send(
          error_response(nullptr, error_code::kInvalidRequest, "the id is not a number or string"));
      return;
    }
  }
  if (method == message.end() || !method->is_string()) {
    // A response to a request of ours; the server sends none that need one.
    if (has_id && (message.contains("result") || message.contains("error"))) return;
    send(error_response(has_id ? message["id"] : Json(nullptr), error_code::kInvalidRequest,
                        "the message has no method"));
    return;
  }
  const auto params_it = message.find("params");
  // Absent params become null, which `member` refuses as not an object, so handlers need no test
  // of their own.
  static const Json kNoParams;
  const Json& params = params_it == message.end() ? kNoParams : *params_it;
  const std::string name = method->get<std::string>();
  // The id alone decides the table: textDocument/didOpen sent with an id is an unknown request and
  // opens nothing.
  if (has_id)
    handle_request(message["id"], name, params);
  else
    handle_notification(name, params);
  // Runs after any kind of message, so a lone hover also releases diagnostics held back earlier,
  // placed behind its own response.
  if (!more_waiting && initialized && !shut_down && !exited) publish_changed();
}

Server::Server() : state_(std::make_unique<State>()) {}
Server::~Server() = default;

std::vector<std::string> Server::handle(std::string_view message, bool more_waiting) {
  // The list was moved from by the previous call, and clear brings it back to a known empty state.
  state_->out.clear();
  state_->handle(message, more_waiting);
  return std::move(state_->out);
}

bool Server::exit_requested() const {
  return state_->exited;
}

int Server::exit_status() const {
  return state_->shut_down ? 0 : 1;
}

}  // namespace tov::lsp
