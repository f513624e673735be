// Complete TOV.SQN texts for a gear train of any gear count, for tests that
// run the whole conversion. Every section is present with exactly the values
// its reads take for that count, one read to a line.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "core/float_text.h"

namespace tov::testing::complete_runs {

struct TrainGear {
  float teeth = 0, refdia = 0, fillet = 0, tipdia = 0, rootdia = 0, shift = 0;
  float sn12a = 0, sn12b = 0, sn12d = 0;
};

struct Train {
  std::int16_t n = 0;
  float module = 2;
  float pressang = 0.34906584f;     // 20 degrees
  std::vector<TrainGear> gears;     // entries 1 .. N
  std::vector<float> s5c;           // entries 1 .. N-1; above 2.0 calls for a pair section
  bool every_pair_section = false;  // also write the sections that are not called for
  std::string final_section = "/";  // the lines after the final marker
  bool final_marker = true;
};

/// Gear 1, 3, 5 take their profile from their diameters (m = 2, d = 40,
/// x = 0.5, d_a = 46, d_f = 37, z = 20); gears 2, 4, 6 are given by
/// coefficients (clearance 0.25, dedendum 1.25) and have d = 80, d_a = 84.
inline TrainGear diameter_gear() {
  return {.teeth = 20,
          .refdia = 40,
          .fillet = 0.38f,
          .tipdia = 46,
          .rootdia = 37,
          .shift = 0.5f,
          .sn12d = 1};
}
inline TrainGear coefficient_gear() {
  return {.teeth = 40,
          .refdia = 80,
          .fillet = 0.38f,
          .tipdia = 84,
          .rootdia = 75,
          .sn12a = 0.25f,
          .sn12b = 1.25f};
}

inline Train standard_train(std::int16_t n) {
  Train train;
  train.n = n;
  for (int i = 0; i < n; ++i)
    train.gears.push_back(i % 2 == 0 ? diameter_gear() : coefficient_gear());
  for (int i = 0; i + 1 < n; ++i)
    train.s5c.push_back(1.0f);
  return train;
}

inline std::string number(float value) {
  return shortest_float(value);
}

class InputWriter {
 public:
  explicit InputWriter(const Train& train)
      : train_(train), gears_(train.n >= 1 ? train.n : 0), pairs_(train.n >= 2 ? train.n - 1 : 0) {}

  std::string text() {
    marker(1);
    out_ += "TRAIN-TEST  generated gear train\nfree line\nfree line\n";
    marker(2);
    out_ += std::to_string(train_.n) + "\n";
    ints(gears_, 1);
    marker(3);
    value(train_.module);
    gear_values(&TrainGear::teeth);
    value(0.5f);
    repeat(pairs_, 0.5f);
    repeat(gears_, 0.5f);
    line();
    marker(4);
    out_ += "STEEL\n";
    marker(5);
    repeat(gears_, 0.5f);
    gear_values(&TrainGear::refdia);
    for (int i = 0; i < pairs_; ++i)
      value(train_.s5c.at(i));
    repeat(pairs_, 0.5f);
    line();
    marker(6);
    value(train_.pressang);
    repeat(gears_, 0.5f);
    gear_values(&TrainGear::fillet);
    gear_values(&TrainGear::tipdia);
    gear_values(&TrainGear::rootdia);
    repeat(pairs_, 0.5f);
    gear_values(&TrainGear::shift);
    repeat(3 * gears_, 0.5f);
    line();
    marker(7);
    repeat(gears_, 0.5f);
    repeat(3, 0.5f);
    repeat(2 * gears_ + pairs_ + 6 * gears_, 0.5f);
    line();
    marker(8);
    repeat(9 * gears_, 0.5f);
    line();
    for (int i = 0; i < std::max(gears_, 1); ++i)
      out_ += "P\n";
    repeat(2 * gears_, 0.5f);
    line();
    repeat(2 * gears_, 0.5f);
    line();
    marker(9);
    repeat(6 * pairs_ + 2 * gears_, 0.5f);
    line();
    marker(10);
    repeat(gears_ + 4 * pairs_, 0.5f);
    line();
    marker(11);
    repeat(4 * pairs_, 0.5f);
    line();
    for (int i = 1; i <= pairs_; ++i) {
      if (!train_.every_pair_section && !(train_.s5c.at(i - 1) > 2.0f)) continue;
      marker(i + 11);
      value(static_cast<float>(i) + 0.5f);
      value(static_cast<float>(i) + 0.25f);
      line();
    }
    marker(train_.n + 11);
    repeat(pairs_, 0.75f);
    line();
    marker(train_.n + 12);
    gear_values(&TrainGear::sn12a);
    gear_values(&TrainGear::sn12b);
    repeat(gears_, 0.5f);
    gear_values(&TrainGear::sn12d);
    repeat(2 * gears_, 0.5f);
    line();
    if (train_.final_marker) {
      marker(train_.n + 13);
      out_ += train_.final_section + "\n";
    }
    return out_;
  }

 private:
  // A section number that an earlier section already has (N of 0 or less)
  // gets no second marker: the first one is found again.
  void marker(int number) {
    if (!written_.insert(number).second) return;
    out_ += "[rec=" + std::to_string(number) + "]\n";
  }
  void value(float v) { out_ += number(v) + " "; }
  void repeat(int count, float v) {
    for (int i = 0; i < count; ++i)
      value(v);
  }
  void ints(int count, int v) {
    for (int i = 0; i < count; ++i)
      out_ += std::to_string(v) + " ";
    line();
  }
  void gear_values(float TrainGear::*member) {
    for (int i = 0; i < gears_; ++i)
      value(train_.gears.at(i).*member);
  }
  // Ends a read's line; a read of no values still takes one line.
  void line() {
    if (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (out_.empty() || out_.back() == '\n') out_ += "(none)";
    out_ += "\n";
  }

  const Train& train_;
  int gears_, pairs_;
  std::set<int> written_;
  std::string out_;
};

inline std::string make_input(const Train& train) {
  return InputWriter(train).text();
}

}  // namespace tov::testing::complete_runs
