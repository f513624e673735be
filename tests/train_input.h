// Generated complete TOV.SQN texts for any gear count, two kinds of them,
// both built from one statement of every section's reads (section_layout)
// and of the order of the sections (section_steps):
//
// - `Train`: every value is distinct and tells where it belongs, and the
//   records a run must write from it come along. The value at position p
//   (from 1) of record r is r x 1000 + p, so a value at a wrong offset or
//   from a wrong list shows at once. Values that are read but never recorded
//   are r x 1000 + 500 + k. The expected records are built from the layouts
//   as this header states them (ordered fields, each with its entry count as
//   a function of N), never from the converter's own layout lists.
// - `complete_runs::Train`: a gear train with real geometry (module, teeth,
//   diameters, shifts per gear) for runs that compute tooth profiles; every
//   value it does not name is 0.5, and each read takes one line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/float_text.h"
#include "sections/in_memory.h"

namespace tov::testing {

/// The lines of `text` without their line feeds; a last line needs none.
inline std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

enum class Count : std::uint8_t { One, Gears, Pairs, TwoPerPair, FourPerPair };

inline int gears_of(int n) {
  return n >= 1 ? n : 0;
}
inline int pairs_of(int n) {
  return n >= 2 ? n - 1 : 0;
}

inline int entries_of(Count count, int n) {
  switch (count) {
    case Count::One:
      return 1;
    case Count::Gears:
      return gears_of(n);
    case Count::Pairs:
      return pairs_of(n);
    case Count::TwoPerPair:
      return 2 * pairs_of(n);
    case Count::FourPerPair:
      return 4 * pairs_of(n);
  }
  return 0;
}

struct Item {
  std::string_view name;
  Count count;
  bool recorded = true;  // false: read, never written to the record
};

/// The free-format reads of a value section, in order; `codes_after` is the
/// read after which section 8 reads its code lines (-1: none).
struct ValueSection {
  std::vector<std::vector<Item>> reads;
  int codes_after = -1;
};

// Kinds of the sections whose numbers depend on N; 1 to 11 stand for themselves.
inline constexpr int kPairSection = 100;
inline constexpr int kSectionN11 = 111;
inline constexpr int kSectionN12 = 112;
inline constexpr int kSectionFinal = 113;

inline ValueSection section_layout(int kind) {
  using C = Count;
  switch (kind) {
    case 3:
      return {{{{"MODULE", C::One},
                {"TEETH", C::Gears},
                {"S3C", C::One},
                {"S3D", C::Pairs},
                {"S3E", C::Gears}}}};
    case 5:
      return {{{{"S3E", C::Gears}, {"REFDIA", C::Gears}, {"S5C", C::Pairs}, {"S5D", C::Pairs}}}};
    case 6:
      return {{{{"PRESSANG", C::One},
                {"S6B", C::Gears},
                {"FILLET", C::Gears},
                {"TIPDIA", C::Gears},
                {"ROOTDIA", C::Gears},
                {"S6F", C::Pairs},
                {"SHIFT", C::Gears},
                {"S6H", C::Gears},
                {"S6I", C::Gears},
                {"S6J", C::Gears, false}}}};
    case 7:
      return {{{{"BASEDIA", C::Gears},
                {"S7B", C::One},
                {"S7C", C::One},
                {"S7D", C::One},
                {"S7E", C::Gears},
                {"S7F", C::Gears},
                {"S7G", C::Pairs},
                {"S7H", C::Gears},
                {"S7I", C::Gears},
                {"S7J", C::Gears},
                {"S7K", C::Gears},
                {"S7L", C::Gears},
                {"S7M", C::Gears}}}};
    case 8:
      return {{{{"S8A", C::Gears},
                {"S8B", C::Gears},
                {"S8C", C::Gears},
                {"S8D", C::Gears},
                {"S8E", C::Gears},
                {"S8F", C::Gears},
                {"S8G", C::Gears},
                {"S8H", C::Gears},
                {"S8I", C::Gears}},
               {{"S8J", C::Gears, false}, {"S8K", C::Gears, false}},
               {{"S8L", C::Gears, false}, {"S8M", C::Gears, false}}},
              0};
    case 9:
      return {{{{"S9A", C::Pairs},
                {"S9B", C::Pairs},
                {"S9C", C::Gears},
                {"S9D", C::Gears},
                {"S9E", C::Pairs},
                {"S9PAIR", C::TwoPerPair},
                {"S9F", C::Pairs}}}};
    case 10:
      return {{{{"S10A", C::Gears},
                {"S10B", C::Pairs},
                {"S10C", C::Pairs},
                {"S10D", C::Pairs},
                {"S10E", C::Pairs}}}};
    case 11:
      return {{{{"S11A/S11B", C::FourPerPair}}}};
    case kPairSection:
      return {{{{"SPAIR(I,I+1,I)", C::One}, {"SPAIR(I,I,I+1)", C::One}}}};
    case kSectionN11:
      return {{{{"SN11", C::Pairs}}}};
    case kSectionN12:
      return {{{{"SN12A", C::Gears},
                {"SN12B", C::Gears},
                {"SN12C", C::Gears},
                {"SN12D", C::Gears},
                {"SN12E", C::Gears},
                {"SN12F", C::Gears}}}};
    case kSectionFinal:
      return {{{{"ADDEND", C::Gears},
                {"DEDEND", C::Gears},
                {"CLEAR", C::Gears},
                {"RFILLET", C::Gears},
                {"RES5", C::Gears},
                {"RES6", C::Gears}}}};
    default:
      std::abort();
  }
}

/// One section of a complete input in file order: sections 1 to 11 are
/// their own kind, then the pair sections 12 .. N+10 (`pair` from 1), then
/// N+11, N+12 and the final section N+13.
struct SectionStep {
  int number;
  int kind;
  int pair = 0;
};

inline std::vector<SectionStep> section_steps(int n) {
  std::vector<SectionStep> steps;
  for (int s = 1; s <= 11; ++s)
    steps.push_back({s, s});
  for (int pair = 1; pair <= pairs_of(n); ++pair)
    steps.push_back({pair + 11, kPairSection, pair});
  steps.push_back({n + 11, kSectionN11});
  steps.push_back({n + 12, kSectionN12});
  steps.push_back({n + 13, kSectionFinal});
  return steps;
}

/// The text of the title line: 12 + 50 characters, then some that are ignored.
inline std::string title_line() {
  std::string line = "JOB-TITLE-12";
  for (int k = 0; k < 50; ++k)
    line += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[k];
  return line + "<ignored>";
}

inline std::string s4_line() {
  std::string line;
  for (int k = 0; k < 36; ++k)
    line += "0123456789ZYXWVUTSRQPONMLKJIHGFEDCBA"[k];
  return line + "<ignored>";
}

/// One recorded field of an expected record, for naming a mismatch.
struct FieldAt {
  std::size_t offset;
  std::string name;
};

struct Record {
  std::string bytes;  // 300 bytes
  std::vector<FieldAt> fields;
  std::size_t data_size = 0;  // bytes before the zero fill
};

class Train {
 public:
  /// A complete input for gear count n. `s5c` gives the S5C values as
  /// written; by default they are distinct values above 2.0, so every pair
  /// section is read.
  explicit Train(int n, std::vector<std::string> s5c = {}) : n_(n), s5c_(std::move(s5c)) {
    for (const SectionStep& step : section_steps(n)) {
      switch (step.kind) {
        case 1:
          text_section_1();
          break;
        case 2:
          section_2();
          break;
        case 4:
          text_section_4();
          break;
        case kPairSection:
          // Present in the file either way; read only when S5C calls for it.
          value_section(step.number, step.kind,
                        std::strtof(s5c_value(step.pair).c_str(), nullptr) > 2.0f);
          break;
        default:
          value_section(step.number, step.kind);
      }
    }
  }

  int n() const { return n_; }

  /// Lines after each section's marker, and the order of the sections.
  std::map<int, std::vector<std::string>> body;
  std::vector<int> order;

  /// The records a complete run leaves, by number (absent: never written).
  std::map<int, Record> records;

  /// The input text.
  std::string text() const {
    std::string out = "generated gear train\n";
    for (int number : order) {
      out += "[rec=" + std::to_string(number) + "]\n";
      for (const std::string& line : body.at(number))
        out += line + "\n";
    }
    return out;
  }

  /// The line number (from 1) of the marker line of `number` in text().
  int marker_line(int number) const {
    int line = 2;
    for (int s : order) {
      if (s == number) return line;
      line += 1 + static_cast<int>(body.at(s).size());
    }
    return -1;
  }

  /// Moves a section to the end of the file.
  void move_last(int number) {
    order.erase(std::find(order.begin(), order.end(), number));
    order.push_back(number);
  }
  void remove(int number) { order.erase(std::find(order.begin(), order.end(), number)); }

  /// The value written for position p of record r.
  static float value(int r, int p) { return static_cast<float>(r * 1000 + p); }

  /// The expected file after the first `count` writes of a run (all of
  /// them by default), never-written records as zero bytes.
  std::string expected_file(std::size_t count = SIZE_MAX) const {
    count = std::min(count, writes.size());
    int highest = 0;
    for (std::size_t i = 0; i < count; ++i)
      highest = std::max(highest, writes[i].first);
    std::string file(static_cast<std::size_t>(highest) * 300, '\0');
    for (std::size_t i = 0; i < count; ++i) {
      file.replace(static_cast<std::size_t>(writes[i].first - 1) * 300, 300,
                   writes[i].second.bytes);
    }
    return file;
  }

  /// How many writes a run makes before it reaches section `number`.
  std::size_t writes_before(int number) const {
    std::size_t i = 0;
    while (i < writes.size() && writes[i].first != number)
      ++i;
    return i;
  }

  /// The records in the order a complete run writes them.
  std::vector<std::pair<int, Record>> writes;

 private:
  std::string s5c_value(int pair) const {
    if (pair - 1 < static_cast<int>(s5c_.size())) return s5c_[pair - 1];
    return std::to_string(5000 + 2 * gears_of(n_) + pair);  // S5C(pair) of section 5
  }

  void add_body(int number, std::vector<std::string> lines) {
    if (body.count(number) != 0) return;  // a number read again (N of 0 or less)
    body[number] = std::move(lines);
    order.push_back(number);
  }

  void write(int number, Record record) {
    record.data_size = std::min<std::size_t>(record.bytes.size(), 300);
    record.bytes.resize(300, '\0');
    writes.emplace_back(number, record);
    records[number] = std::move(record);
  }

  void text_section_1() {
    add_body(1, {title_line(), "second line, not used", "third line, not used"});
    write(1, {title_line().substr(0, 62), {{0, "TITLE1"}, {12, "TITLE2"}}});
  }

  // The gear count on its line, then the integers one per line.
  void section_2() {
    Record record;
    std::vector<std::string> lines{std::to_string(n_) + "   gear count"};
    const auto put16 = [&record](int value) {
      const auto v = static_cast<std::int16_t>(value);
      record.bytes.append(reinterpret_cast<const char*>(&v), 2);
    };
    record.fields.push_back({0, "NGEAR"});
    put16(n_);
    if (gears_of(n_) > 0) record.fields.push_back({2, "S2A"});
    for (int i = 0; i < gears_of(n_); ++i) {
      put16(2000 + 2 + i);
      lines.push_back(std::to_string(2000 + 2 + i));
    }
    if (gears_of(n_) == 0) lines.push_back("(no values)");
    add_body(2, std::move(lines));
    write(2, std::move(record));
  }

  void text_section_4() {
    add_body(4, {s4_line()});
    write(4, {s4_line().substr(0, 36), {{0, "S4TEXT"}}});
  }

  // Values four to a line, a comment after the last one; an empty read
  // takes a line of its own.
  static std::vector<std::string> render(const std::vector<std::string>& values) {
    if (values.empty()) return {"(no values)"};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i % 4 == 0)
        lines.emplace_back();
      else
        lines.back() += ' ';
      lines.back() += values[i];
    }
    lines.back() += "    last value of the read";
    return lines;
  }

  void value_section(int number, int kind, bool written = true) {
    const ValueSection layout = section_layout(kind);
    Record record;
    std::vector<std::string> lines;
    int position = 0;
    int extra = 0;
    for (std::size_t r = 0; r < layout.reads.size(); ++r) {
      std::vector<std::string> values;
      for (const Item& item : layout.reads[r]) {
        const int count = entries_of(item.count, n_);
        if (item.recorded && count > 0)
          record.fields.push_back({record.bytes.size(), std::string(item.name)});
        for (int i = 0; i < count; ++i) {
          std::string written_value;
          if (!item.recorded) {
            written_value = std::to_string(number * 1000 + 500 + ++extra);
          } else if (item.name == "S5C") {
            ++position;
            written_value = s5c_value(i + 1);
          } else {
            written_value = std::to_string(number * 1000 + ++position);
          }
          values.push_back(written_value);
          if (item.recorded) {
            const float v = std::strtof(written_value.c_str(), nullptr);
            record.bytes.append(reinterpret_cast<const char*>(&v), 4);
          }
        }
      }
      for (std::string& line : render(values))
        lines.push_back(std::move(line));
      if (static_cast<int>(r) == layout.codes_after) {
        std::string codes;
        for (int i = 0; i < gears_of(n_); ++i) {
          codes += static_cast<char>('A' + i);
          lines.push_back(codes.back() + std::string(" code line of gear ") +
                          std::to_string(i + 1));
        }
        if (codes.empty()) lines.push_back("(no codes)");
        codes.resize(6, '\0');
        record.fields.push_back({record.bytes.size(), "S8CODE"});
        record.bytes += codes;
      }
    }
    add_body(number, std::move(lines));
    if (written) write(number, std::move(record));
  }

  int n_;
  std::vector<std::string> s5c_;
};

/// The first difference between two records, named by the expected field
/// that holds it; empty when they are equal.
inline std::string record_difference(const Record& expected, std::string_view actual) {
  if (actual.size() != 300) return "record is " + std::to_string(actual.size()) + " bytes";
  for (std::size_t i = 0; i < 300; ++i) {
    if (expected.bytes[i] == actual[i]) continue;
    std::string where = "zero fill";
    for (const FieldAt& field : expected.fields) {
      if (field.offset <= i && i < expected.data_size) where = field.name;
    }
    return "byte " + std::to_string(i) + " (in " + where + "): expected " +
           std::to_string(static_cast<unsigned char>(expected.bytes[i])) + ", got " +
           std::to_string(static_cast<unsigned char>(actual[i]));
  }
  return {};
}

// A gear train with real geometry, for whole runs of the program.
namespace complete_runs {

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

/// Writes the text of a train: each read on one line, the values the train
/// names where the layout has them, 0.5 for every other value.
class InputWriter {
 public:
  explicit InputWriter(const Train& train) : train_(train), gears_(gears_of(train.n)) {}

  std::string text() {
    for (const SectionStep& step : section_steps(train_.n)) {
      switch (step.kind) {
        case 1:
          marker(1);
          out_ += "TRAIN-TEST  generated gear train\nfree line\nfree line\n";
          break;
        case 2:
          marker(2);
          out_ += std::to_string(train_.n) + "\n";
          ints(gears_, 1);
          break;
        case 4:
          marker(4);
          out_ += "STEEL\n";
          break;
        case kPairSection:
          if (train_.every_pair_section || train_.s5c.at(step.pair - 1) > 2.0f) value_section(step);
          break;
        case kSectionFinal:
          if (train_.final_marker) {
            marker(step.number);
            out_ += train_.final_section + "\n";
          }
          break;
        default:
          value_section(step);
      }
    }
    return out_;
  }

 private:
  // The value of entry `index` (from 0) of the list `name`.
  float value_of(std::string_view name, int index, int pair) const {
    static const std::map<std::string_view, float TrainGear::*> per_gear{
        {"TEETH", &TrainGear::teeth},     {"REFDIA", &TrainGear::refdia},
        {"FILLET", &TrainGear::fillet},   {"TIPDIA", &TrainGear::tipdia},
        {"ROOTDIA", &TrainGear::rootdia}, {"SHIFT", &TrainGear::shift},
        {"SN12A", &TrainGear::sn12a},     {"SN12B", &TrainGear::sn12b},
        {"SN12D", &TrainGear::sn12d}};
    if (const auto member = per_gear.find(name); member != per_gear.end())
      return train_.gears.at(static_cast<std::size_t>(index)).*(member->second);
    if (name == "MODULE") return train_.module;
    if (name == "PRESSANG") return train_.pressang;
    if (name == "S5C") return train_.s5c.at(static_cast<std::size_t>(index));
    if (name == "SN11") return 0.75f;
    if (name == "SPAIR(I,I+1,I)") return static_cast<float>(pair) + 0.5f;
    if (name == "SPAIR(I,I,I+1)") return static_cast<float>(pair) + 0.25f;
    return 0.5f;
  }

  void value_section(const SectionStep& step) {
    marker(step.number);
    const ValueSection layout = section_layout(step.kind);
    for (std::size_t r = 0; r < layout.reads.size(); ++r) {
      for (const Item& item : layout.reads[r]) {
        for (int i = 0; i < entries_of(item.count, train_.n); ++i)
          value(value_of(item.name, i, step.pair));
      }
      line();
      if (static_cast<int>(r) == layout.codes_after) {
        for (int i = 0; i < std::max(gears_, 1); ++i)
          out_ += "P\n";
      }
    }
  }

  // A section number that an earlier section already has (N of 0 or less)
  // gets no second marker: the first one is found again.
  void marker(int number) {
    if (!written_.insert(number).second) return;
    out_ += "[rec=" + std::to_string(number) + "]\n";
  }
  void value(float v) { out_ += number(v) + " "; }
  void ints(int count, int v) {
    for (int i = 0; i < count; ++i)
      out_ += std::to_string(v) + " ";
    line();
  }
  // Ends a read's line; a read of no values still takes one line.
  void line() {
    if (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (out_.empty() || out_.back() == '\n') out_ += "(none)";
    out_ += "\n";
  }

  const Train& train_;
  int gears_;
  std::set<int> written_;
  std::string out_;
};

inline std::string make_input(const Train& train) {
  return InputWriter(train).text();
}

}  // namespace complete_runs

}  // namespace tov::testing
