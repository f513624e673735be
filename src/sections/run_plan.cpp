#include "sections/run_plan.h"

#include <algorithm>

#include "sections/convert.h"

namespace tov {
namespace {

// The plan with the pair sections `called` picks, by pair from 1.
template <typename Called>
RunPlan plan(std::int16_t n, Called called) {
  RunPlan plan;
  for (int number = 1; number <= kFixedSections; ++number)
    plan.steps.push_back({static_cast<std::int16_t>(number), &fixed_section(number)});
  // A workspace has room for kCapacity - 1 pairs, whatever N holds.
  for (int pair = 1; pair <= std::min(pair_entries(n), kCapacity - 1); ++pair) {
    if (called(pair)) {
      plan.steps.push_back(
          {static_cast<std::int16_t>(pair_section_number(pair)), &pair_section(pair), pair});
    } else {
      plan.pairs_left_out.push_back(pair);
    }
  }
  plan.steps.push_back({add16(n, 11), &section_n11()});
  plan.steps.push_back({add16(n, 12), &section_n12()});
  plan.steps.push_back({add16(n, 13), &final_section()});
  return plan;
}

}  // namespace

bool pair_section_called(float s5c) {
  return s5c > 2.0f;
}

const PlanStep* RunPlan::last_write(int record) const {
  const auto step = std::find_if(steps.rbegin(), steps.rend(),
                                 [&](const PlanStep& s) { return s.number == record; });
  return record >= 1 && step != steps.rend() ? &*step : nullptr;
}

RunPlan run_plan(std::int16_t n, const PairList& s5c) {
  return plan(n, [&](int pair) { return pair_section_called(s5c[pair - 1]); });
}

std::optional<RecordRole> record_role(int number, std::int16_t n) {
  // Every pair section a run may take, whatever S5C holds.
  const RunPlan every_pair = plan(n, [](int) { return true; });
  const PlanStep* step = every_pair.last_write(number);
  if (step == nullptr) return std::nullopt;
  return RecordRole{step->spec, step->pair};
}

}  // namespace tov
