// The language server over scripted sessions, in process: how long a change
// takes until its diagnostics are out, for a model of six gears typed into
// (the target is 5 ms), and whether a 10 MB document makes the memory grow
// with each change. Results: bench/LSP.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/server.h"
#include "model_text/canonical_sqn.h"

namespace tov {
namespace {

using nlohmann::json;

constexpr std::string_view kUri = "file:///bench/TOV.SQN";

std::string message(std::string_view method, json params, std::optional<int> id = {}) {
  json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  if (id) m["id"] = *id;
  return m.dump();
}

json range(int line, int from, int to) {
  return {{"start", {{"line", line}, {"character", from}}},
          {"end", {{"line", line}, {"character", to}}}};
}

std::string change(int version, json range, std::string_view text) {
  return message("textDocument/didChange",
                 {{"textDocument", {{"uri", kUri}, {"version", version}}},
                  {"contentChanges", json::array({{{"range", range}, {"text", text}}})}});
}

void open(lsp::Server& server, const std::string& text) {
  server.handle(message("initialize", {{"capabilities", json::object()}}, 1));
  server.handle(message("initialized", json::object()));
  server.handle(
      message("textDocument/didOpen",
              {{"textDocument",
                {{"uri", kUri}, {"languageId", "tovsqn"}, {"version", 1}, {"text", text}}}}));
}

// Typing a new tooth count for gear 2 of the six-gear template, one key at
// a time ("20" deleted, then "2", "21", "21.", "21.5"), then back: every
// change is answered with the diagnostics of its version.
void BM_SixGearsTypedInto(benchmark::State& state) {
  lsp::Server server;
  open(server, template_sqn(6));
  // Line 12 of the file (11 from 0) holds the six tooth counts "20 20 ...".
  const std::vector<std::pair<json, std::string>> keys = {
      {range(11, 3, 5), ""},  {range(11, 3, 3), "2"}, {range(11, 4, 4), "1"},
      {range(11, 5, 5), "."}, {range(11, 6, 6), "5"}, {range(11, 3, 7), "20"},
  };
  int version = 1;
  std::size_t published = 0;
  for (auto _ : state) {
    for (const auto& [where, text] : keys) {
      const std::vector<std::string> out = server.handle(change(++version, where, text));
      published += out.size();
      benchmark::DoNotOptimize(out);
    }
  }
  if (published != keys.size() * state.iterations())
    state.SkipWithError("a change went unanswered");
  state.SetItemsProcessed(static_cast<std::int64_t>(keys.size() * state.iterations()));
  state.counters["us_per_change"] = benchmark::Counter(
      static_cast<double>(keys.size() * state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_SixGearsTypedInto)->Unit(benchmark::kMicrosecond);

// A hover after each key, as an editor asks when the pointer rests.
void BM_SixGearsHover(benchmark::State& state) {
  lsp::Server server;
  open(server, template_sqn(6));
  int version = 1;
  int id = 10;
  for (auto _ : state) {
    ++version;
    server.handle(change(version, range(11, 3, 5), version % 2 ? "20" : "21"));
    benchmark::DoNotOptimize(server.handle(
        message("textDocument/hover",
                {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 11}, {"character", 4}}}},
                ++id)));
  }
}
BENCHMARK(BM_SixGearsHover)->Unit(benchmark::kMicrosecond);

long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// The six-gear template behind 10 MB of comment lines, changed again and
// again: the resident memory after the 10th change and after the last.
void BM_TenMegabyteDocument(benchmark::State& state) {
  std::string text;
  const std::string filler = "comment line before the first marker, never read: 0123456789\n";
  while (text.size() < 10'000'000)
    text += filler;
  const std::size_t filler_lines = text.size() / filler.size();
  text += template_sqn(6);
  lsp::Server server;
  open(server, text);
  const int line = static_cast<int>(filler_lines) + 11;
  int version = 1;
  long after_ten = 0;
  for (auto _ : state) {
    ++version;
    benchmark::DoNotOptimize(
        server.handle(change(version, range(line, 3, 5), version % 2 ? "20" : "21")));
    if (version == 11) after_ten = resident_kb();
  }
  state.counters["rss_kb_after_10"] = static_cast<double>(after_ten);
  state.counters["rss_kb_at_end"] = static_cast<double>(resident_kb());
  state.counters["changes"] = static_cast<double>(version - 1);
}
BENCHMARK(BM_TenMegabyteDocument)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tov
