// The gear geometry of six gears: the figures and tooth outlines of every
// gear and pair, and the whole check of the model, whose geometry rules use
// them. The target is below 1 ms for the figures, outlines and checks.
#include <benchmark/benchmark.h>

#include <string>

#include <tovconv/tovconv.h>

namespace {

// The model of `tovconv --template 6`: six gears of 20 teeth, module 1.
std::string six_gear_model() {
  return tov::template_sqn(6);
}

tov::Workspace workspace_of(const std::string& text) {
  std::string records;
  tov::convert_in_memory(text, records);
  return tov::decode_record_file(records).values;
}

// Six gears, gear 4 a 12-tooth pinion shifted by 0.4: a fillet that meets
// the flank high up, and two shifted pairs.
tov::Workspace six_gears_with_a_pinion() {
  tov::Workspace w = workspace_of(six_gear_model());
  w.TEETH[3] = 12;
  w.REFDIA[3] = 12;
  w.SHIFT[3] = 0.4f;
  w.SN12A[3] = 14.8f;
  w.ROOTDIA[3] = 10.3f;
  return w;
}

void BM_SixGearsFiguresAndOutlines(benchmark::State& state) {
  const tov::Workspace w = six_gears_with_a_pinion();
  for (auto _ : state) {
    tov::TrainGeometry geometry = tov::train_geometry(w);
    benchmark::DoNotOptimize(geometry);
  }
}
BENCHMARK(BM_SixGearsFiguresAndOutlines)->Unit(benchmark::kMicrosecond);

// The same figures without the outlines, as the check and hovers take them.
void BM_SixGearsFiguresWithoutOutlines(benchmark::State& state) {
  const tov::Workspace w = six_gears_with_a_pinion();
  for (auto _ : state) {
    tov::TrainGeometry geometry = tov::train_geometry(w, tov::Outline::Skipped);
    benchmark::DoNotOptimize(geometry);
  }
}
BENCHMARK(BM_SixGearsFiguresWithoutOutlines)->Unit(benchmark::kMicrosecond);

void BM_SixGearsCheckWithGeometryRules(benchmark::State& state) {
  const std::string text = six_gear_model();
  for (auto _ : state) {
    tov::CheckResult result = tov::check(text);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SixGearsCheckWithGeometryRules)->Unit(benchmark::kMicrosecond);

}  // namespace
