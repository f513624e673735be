// Throughput of the two hot loops of the input: the free-format reader and
// the marker scan of the section locator.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/failure.h"
#include "input/free_format.h"
#include "input/section_locator.h"
#include "input/text_input.h"

namespace tov {
namespace {

// One line of the kind the sections hold: plain floats, exponents in both
// letters, a repeat, a null value, an integer, and comment text after the
// last value. It fills kValuesPerLine targets.
constexpr std::string_view kValueLine =
    "2.0 40.0 -0.34906584 1.25E-3 2.5d2 3*0.0 ,, 7 0.38      module, teeth: comment\n";
constexpr std::size_t kValuesPerLine = 11;
constexpr int kIntegerTarget = 9;  // the "7"

struct Targets {
  std::array<float, kValuesPerLine> floats{};
  std::int16_t integer = 0;
  std::array<Target, kValuesPerLine> list;

  Targets() {
    for (std::size_t i = 0; i < kValuesPerLine; ++i)
      list[i] = i == kIntegerTarget ? Target(integer) : Target(floats[i]);
  }
};

void BM_FreeFormatRead(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += kValueLine;

  Targets targets;
  {
    // The line must read as intended, or the figure means nothing.
    MemorySource source(kValueLine);
    TextInput input(source);
    read_free_format(input, targets.list);
    if (targets.floats[0] != 2.0f || targets.floats[3] != 1.25e-3f || targets.floats[4] != 250.0f ||
        targets.integer != 7 || targets.floats[10] != 0.38f || !input.at_end()) {
      state.SkipWithError("the benchmark line does not read as intended");
      return;
    }
  }

  for (auto _ : state) {
    MemorySource source(text);
    TextInput input(source);
    for (std::size_t i = 0; i < lines; ++i)
      read_free_format(input, targets.list);
    benchmark::DoNotOptimize(targets.floats.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines * kValuesPerLine));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FreeFormatRead)->Arg(10000);

// About 16 MB of comment lines of the given length (line feed included),
// then the one marker the search looks for, then one value line.
std::string filler_then_marker(std::size_t line_length) {
  constexpr std::size_t kTotal = 16 << 20;
  const std::string words = "  comment text that no read takes, kept to make the file long; ";
  std::string line;
  while (line.size() + 1 < line_length)
    line += words[line.size() % words.size()];
  line += '\n';
  std::string text;
  text.reserve(kTotal + line.size() + 32);
  while (text.size() < kTotal)
    text += line;
  text += "[rec=7]\n1.5\n";
  return text;
}

void BM_MarkerScan(benchmark::State& state) {
  const std::string text = filler_then_marker(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    MemorySource source(text);
    TextInput input(source);
    SectionLocator locator(input);
    std::int16_t wanted = 7;
    std::int16_t status = 0;
    locator.find(wanted, status);
    if (status != 0) {
      state.SkipWithError("the marker was not found");
      return;
    }
    benchmark::DoNotOptimize(input.position());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Short lines, typical comment lines, and lines longer than a block.
BENCHMARK(BM_MarkerScan)->Arg(4)->Arg(72)->Arg(200 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tov
