// The model workspace: every value the sections fill and the computation
// uses, with fixed capacity. Entry I of a list (counted from 1) is element
// I-1 of its array. A value-initialised workspace is all zero, as a run
// starts.
#pragma once

#include <array>
#include <cstdint>

namespace tov {

inline constexpr int kCapacity = 6;  // gears a list has room for

using GearList = std::array<float, kCapacity>;
using PairList = std::array<float, kCapacity>;  // entry I: gears I and I+1
using Table2 = std::array<std::array<float, kCapacity>, kCapacity>;
using Table3 = std::array<Table2, kCapacity>;

/// The two title fields of section 1, kept apart from the model values.
struct Texty {
  std::array<char, 12> TITLE1{};
  std::array<char, 50> TITLE2{};
};

// Names are those of the input sections: a value that is only passed on is
// named by its section and position (S7E: fifth item of section 7).
struct Workspace {
  Texty TEXTY;

  // Sections 1 to 4.
  std::int16_t NGEAR = 0;
  std::array<std::int16_t, kCapacity> S2A{};
  float MODULE = 0;
  GearList TEETH{};
  float S3C = 0;
  PairList S3D{};
  GearList S3E{};  // filled by section 3, then again by section 5
  std::array<char, 36> S4TEXT{};

  // Sections 5 to 7.
  GearList REFDIA{};
  PairList S5C{};
  PairList S5D{};
  float PRESSANG = 0;
  GearList S6B{}, FILLET{}, TIPDIA{}, ROOTDIA{};
  PairList S6F{};
  GearList SHIFT{}, S6H{}, S6I{}, S6J{};
  GearList BASEDIA{};
  float S7B = 0, S7C = 0, S7D = 0;
  GearList S7E{}, S7F{};
  PairList S7G{};
  GearList S7H{}, S7I{}, S7J{}, S7K{}, S7L{}, S7M{};

  // Sections 8 to 10.
  GearList S8A{}, S8B{}, S8C{}, S8D{}, S8E{}, S8F{}, S8G{}, S8H{}, S8I{};
  std::array<char, kCapacity> S8CODE{};  // 0x00 where no code was read
  GearList S8J{}, S8K{}, S8L{}, S8M{};
  PairList S9A{}, S9B{};
  GearList S9C{}, S9D{};
  PairList S9E{};
  Table2 S9PAIR{};  // (gear, mating neighbour)
  PairList S9F{};
  GearList S10A{};
  PairList S10B{}, S10C{}, S10D{}, S10E{};

  // Section 11, the pair sections, N+11 and N+12.
  Table3 S11A{}, S11B{};
  Table3 SPAIR{};
  PairList SN11{};
  GearList SN12A{}, SN12B{}, SN12C{}, SN12D{}, SN12E{}, SN12F{};

  // Clearance coefficients of gears whose profile follows from their
  // diameters, by (gear, mating gear). Nothing fills it: all zero.
  Table2 CLEARTAB{};

  // Results: the computed coefficients, overridden by the final section.
  GearList ADDEND{}, DEDEND{}, CLEAR{}, RFILLET{};
  GearList RES5{}, RES6{};
};

/// Entries of a per-gear list for gear count n: n, or none below 1.
constexpr int gear_entries(std::int16_t n) {
  return n >= 1 ? n : 0;
}

/// Entries of a per-pair list for gear count n: n-1, or none below 2.
constexpr int pair_entries(std::int16_t n) {
  return n >= 2 ? n - 1 : 0;
}

}  // namespace tov
