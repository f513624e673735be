// Replays a protocol transcript through the language server in memory, the
// runner of the lit tests in this folder. The transcript holds messages
// separated by lines "---"; lines starting with "#" are comments (and the
// FileCheck patterns). Every message the server sends is printed as indented
// JSON, then how the session ended.
//
//   tovconv_lsp_replay FILE
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "lsp/server.h"

namespace {

void print(const std::string& message) {
  const auto json = nlohmann::json::parse(message, nullptr, false);
  if (json.is_discarded()) {
    std::cout << "NOT JSON: " << message << "\n";
    return;
  }
  std::cout << json.dump(2) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tovconv_lsp_replay TRANSCRIPT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "tovconv_lsp_replay: cannot read " << argv[1] << "\n";
    return 2;
  }
  tov::lsp::Server server;
  std::string message;
  std::string line;
  const auto send = [&] {
    if (message.find_first_not_of(" \t\r\n") == std::string::npos) return;
    for (const std::string& out : server.handle(message))
      print(out);
    message.clear();
  };
  while (!server.exit_requested() && std::getline(in, line)) {
    if (line.starts_with("#")) continue;
    if (line == "---") {
      send();
      continue;
    }
    message += line;
    message += '\n';
  }
  if (!server.exit_requested()) send();
  if (server.exit_requested())
    std::cout << "exit status " << server.exit_status() << "\n";
  else
    std::cout << "no exit\n";
  return 0;
}
