// TOV.INT back to TOV.SQN: the text that tovdump --sqn writes converts to
// the same bytes, for generated models, the fuzz corpus and hand cases; and
// the template of tovconv --template converts as it stands.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "check/check.h"
#include "core/workspace.h"
#include "dump/cli.h"
#include "input/free_format.h"
#include "model_text/canonical_sqn.h"
#include "output/record_layout.h"
#include "sections/in_memory.h"
#include "sections/records.h"
#include "support.h"

namespace tov {
namespace {

std::string convert_ok(const std::string& input) {
  std::string records;
  const RunResult result = convert_in_memory(input, records);
  EXPECT_EQ(result.exit_status, 0) << result.report;
  return records;
}

// The first record in which two record files differ, or "" when they do not.
std::string first_difference(std::string_view a, std::string_view b) {
  if (a == b) return "";
  for (std::size_t r = 0; r * kRecordSize < std::max(a.size(), b.size()); ++r) {
    if (a.substr(r * kRecordSize, kRecordSize) != b.substr(r * kRecordSize, kRecordSize))
      return "record " + std::to_string(r + 1) + " differs";
  }
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// The round trip of one record file; returns the text it went through.
std::string expect_round_trip(const std::string& records) {
  const std::string text = canonical_sqn_of_records(records);
  std::string again;
  const RunResult result = convert_in_memory(text, again);
  EXPECT_EQ(result.exit_status, 0) << result.report << "\n" << text;
  EXPECT_EQ(first_difference(records, again), "") << text;
  return text;
}

// Record `number` (from 1) of a record file, to patch in place.
char* record_at(std::string& file, int number) {
  return file.data() + static_cast<std::size_t>(number - 1) * kRecordSize;
}

// ---------------------------------------------------------------------------
// Generated models. Every section is written in run order with random values
// in varied forms; the geometry inputs are realistic, so that most models
// convert, and the values only passed on range over every float.

class ModelGenerator {
 public:
  explicit ModelGenerator(unsigned seed) : random_(seed) {}

  std::string input() {
    n_ = static_cast<std::int16_t>(pick(0, 6));
    gears_.assign(kCapacity, {});
    for (Gear& g : gears_) {
      g.teeth = static_cast<float>(pick(8, 120));
      g.shift = static_cast<float>(pick(-40, 60)) / 100.0f;
    }
    module_ = std::array{0.5f, 1.0f, 2.0f, 3.25f, 8.0f}[pick(0, 4)];
    out_ = "generated model\n";
    // Section numbers coincide for no gears: a marker already written is
    // found again.
    std::vector<int> written;
    const auto marker = [&](int number) {
      if (std::find(written.begin(), written.end(), number) != written.end()) return false;
      written.push_back(number);
      out_ += "[rec=" + std::to_string(number) + "]\n";
      return true;
    };
    for (int number = 1; number <= 11; ++number) {
      marker(number);
      section(fixed_section(number), number);
    }
    for (int pair = 1; pair <= pair_entries(n_); ++pair) {
      if (!(s5c_[pair - 1] > 2.0f) && !chance(4)) continue;
      marker(pair + 11);
      section(pair_section(pair), pair + 11);
    }
    if (marker(n_ + 11)) section(section_n11(), n_ + 11);
    marker(n_ + 12);
    section(section_n12(), n_ + 12);
    marker(n_ + 13);
    final_section_values();
    return out_;
  }

 private:
  struct Gear {
    float teeth = 20, shift = 0;
  };

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int one_in) { return pick(1, one_in) == 1; }

  // A value that is only passed on: an edge of the float range, a small
  // number, or any finite bit pattern.
  float any_float() {
    switch (pick(0, 7)) {
      case 0:
        return std::array{FLT_MAX, -FLT_MAX, -0.0f, std::bit_cast<float>(1u),
                          FLT_MIN, -1e-45f,  2.0f,  std::nextafter(2.0f, 3.0f)}[pick(0, 7)];
      case 1:
      case 2:
        return static_cast<float>(pick(-1000, 1000)) / 8.0f;
      default: {
        float value;
        do {
          value = std::bit_cast<float>(static_cast<std::uint32_t>(random_()));
        } while (!std::isfinite(value));
        return value;
      }
    }
  }

  // The text of a float in one of the forms the reader takes.
  std::string written(float value) {
    if (value == 0.0f && std::signbit(value)) return "-1e-50";
    if (value == FLT_MAX) return "3.4028234e38";
    if (value == -FLT_MAX) return "-3.40282346D+38";
    char buffer[48];
    if (chance(3) && std::fabs(value) < 1e6f && std::fabs(value) > 1e-3f) {
      std::snprintf(buffer, sizeof buffer, "%.9f", static_cast<double>(value));
      return buffer;
    }
    std::snprintf(buffer, sizeof buffer, chance(2) ? "%.9e" : "%.9E", static_cast<double>(value));
    std::string text = buffer;
    if (chance(3)) text[text.find_first_of("eE")] = 'd';
    return text;
  }

  std::string random_text(std::size_t width) {
    std::string text;
    if (chance(6)) text = "[rec=" + std::to_string(pick(30, 999)) + "]";
    const std::string_view alphabet = " \tAZaz09-./,*[]!";
    while (text.size() < width) {
      const int kind = pick(0, 5);
      if (kind == 0) {
        text += static_cast<char>(pick(0x80, 0xFF));
      } else {
        text += alphabet[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
      }
    }
    if (chance(3)) text.replace(0, 3, "   ");  // leading blanks
    return text.substr(0, width);
  }

  // The value of element `index` of a field, realistic where the tooth
  // profile computation uses it.
  float value_of(const Field& field, int index) {
    const std::string_view name = field.name;
    const Gear& g = gears_.at(static_cast<std::size_t>(index % kCapacity));
    const double d = module_ * g.teeth;
    if (name == "MODULE") return module_;
    if (name == "TEETH") return g.teeth;
    if (name == "REFDIA") return static_cast<float>(d);
    if (name == "TIPDIA") return static_cast<float>(d + 2.0 * module_ * (1.0 + g.shift));
    if (name == "ROOTDIA") return static_cast<float>(d - 2.5 * module_ + 2.0 * module_ * g.shift);
    if (name == "SHIFT") return g.shift;
    if (name == "FILLET") return std::array{0.38f, 0.25f, 0.3f}[pick(0, 2)];
    if (name == "PRESSANG") return std::array{0.34906584f, 0.2617994f, 0.43633232f}[pick(0, 2)];
    if (name == "SN12D") return chance(2) ? 0.0f : 1.0f;
    if (name == "SN12A")
      return chance(2) ? 0.25f : static_cast<float>(d + 2.0 * module_ * (1.0 + g.shift));
    if (name == "SN12B") return 1.25f;
    if (name == "S5C") {
      const float s5c = std::array{1.0f, 2.0f, 2.5f, std::nextafter(2.0f, 3.0f)}[pick(0, 3)];
      s5c_[index] = s5c;
      return s5c;
    }
    return any_float();
  }

  void section(const SectionSpec& spec, int number) {
    for (const SectionRead& read : spec.reads) {
      switch (read.kind) {
        case SectionRead::Kind::Values: {
          std::string line;
          for (const Field& field : read.fields) {
            for (int i = 0; i < elements(field, n_); ++i) {
              if (!line.empty())
                line += chance(5) ? "\n" : std::array{" ", "\t", " , ", "  "}[pick(0, 3)];
              line += field.kind == FieldKind::Int16 ? std::to_string(pick(-32768, 32767))
                                                     : written(value_of(field, i));
            }
          }
          if (number == 2 && read.fields.front().extent == Extent::One) line = std::to_string(n_);
          out_ += line + " rest of the read's last line\n";
          break;
        }
        case SectionRead::Kind::Text: {
          std::size_t width = 0;
          for (const Field& field : read.fields)
            width += field.text_width;
          out_ += random_text(width + static_cast<std::size_t>(pick(0, 4))) + "\n";
          break;
        }
        case SectionRead::Kind::Line:
          out_ += random_text(static_cast<std::size_t>(pick(0, 20))) + "\n";
          break;
        case SectionRead::Kind::Codes:
          for (int i = 0; i < std::max(1, gear_entries(n_)); ++i) {
            char code;
            do {
              code = static_cast<char>(pick(0, 255));
            } while (code == '\n' || code == '\r');
            out_ += std::string(1, code) + (chance(2) ? "" : "rest") + "\n";
          }
          break;
      }
    }
  }

  // Nulls, overrides and a slash at random: the computed values stay where
  // the section gives none.
  void final_section_values() {
    std::string line;
    const int count = 6 * gear_entries(n_);
    for (int i = 0; i < count; ++i) {
      if (chance(12)) {
        line += "/";
        break;
      }
      line += chance(2) ? "," : written(static_cast<float>(pick(-400, 400)) / 16.0f) + ",";
      line += chance(6) ? "\n" : " ";
    }
    out_ += line + "\n";
  }

  std::mt19937 random_;
  std::int16_t n_ = 0;
  float module_ = 1;
  std::vector<Gear> gears_;
  std::array<float, kCapacity> s5c_{};
  std::string out_;
};

TEST(RoundTrip, GeneratedModelsConvertBackToTheSameRecords) {
  int converted = 0;
  std::array<int, kCapacity + 1> by_gears{};
  for (unsigned seed = 1; seed <= 400; ++seed) {
    ModelGenerator generator(seed);
    const std::string input = generator.input();
    std::string records;
    if (convert_in_memory(input, records).exit_status != 0) continue;
    ++converted;
    ++by_gears.at(static_cast<std::size_t>(records[300]));
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_round_trip(records);
    if (::testing::Test::HasFailure()) break;
  }
  // The generator is meant to give models that convert, of every gear count.
  EXPECT_GT(converted, 300);
  for (int n = 0; n <= kCapacity; ++n)
    EXPECT_GT(by_gears[static_cast<std::size_t>(n)], 0) << n << " gears";
}

TEST(RoundTrip, CorpusInputsThatConvertComeBackTheSame) {
  int converted = 0;
  const std::filesystem::path corpus =
      std::filesystem::path(TOVCONV_SOURCE_DIR) / "fuzz/corpus/conversion_fuzzer";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::string records;
    if (convert_in_memory(testing::read_file(entry.path()), records).exit_status != 0) continue;
    // Record 2 holds the gear count for 0 to 6 gears; a negative count can
    // leave a zero there (N = -9, -10), but never N+13 records.
    const std::int16_t n = testing::i16_at(records, 300);
    if (n < 0 || n > kCapacity || records.size() != (n + 13u) * kRecordSize) continue;
    SCOPED_TRACE(entry.path().filename().string());
    expect_round_trip(records);
    ++converted;
  }
  EXPECT_GE(converted, 3);  // at least the sample, n0 and n6
}

// ---------------------------------------------------------------------------
// Floats.

TEST(RoundTrip, FloatTextReadsBackToTheSameBits) {
  struct Case {
    float value;
    const char* text;  // nullptr: only the read-back is checked
  };
  const Case cases[] = {
      {0.38f, "0.38"},
      {0.0f, "0"},
      {-0.0f, "-1e-50"},  // a written -0 would read as +0.0
      {std::bit_cast<float>(1u), "1e-45"},
      {-std::bit_cast<float>(1u), "-1e-45"},
      {FLT_MAX, nullptr},  // the shortest form, 3.4028235e+38, is refused
      {-FLT_MAX, nullptr},
      {FLT_MIN, nullptr},
      {0.34906584f, "0.34906584"},
  };
  for (const Case& c : cases) {
    const std::string text = reader_float_text(c.value);
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(parse_float_value(text)),
              std::bit_cast<std::uint32_t>(c.value))
        << text;
  }
  EXPECT_NE(reader_float_text(FLT_MAX), "3.4028235e+38");

  std::mt19937 random(12);
  for (int i = 0; i < 200000; ++i) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    const std::string text = reader_float_text(value);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(parse_float_value(text)),
              std::bit_cast<std::uint32_t>(value))
        << text;
  }
  EXPECT_THROW(reader_float_text(std::nanf("")), NotARecordFile);
}

TEST(RoundTrip, EdgeFloatsInTheRecordsComeBack) {
  std::string records = convert_ok(testing::sample_input());
  // S3C of record 3 (after MODULE and three TEETH), S7C and S7D of record 7,
  // the first S8A.
  const float edges[] = {FLT_MAX, -FLT_MAX, -0.0f, std::bit_cast<float>(1u)};
  std::memcpy(record_at(records, 3) + 16, &edges[0], 4);
  std::memcpy(record_at(records, 7) + 16, &edges[1], 4);
  std::memcpy(record_at(records, 7) + 20, &edges[2], 4);
  std::memcpy(record_at(records, 8), &edges[3], 4);
  const std::string text = expect_round_trip(records);
  EXPECT_NE(text.find("\n-1e-50\n"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// The final section.

TEST(RoundTrip, OverriddenCoefficientsAreWrittenAndComputedOnesAreNull) {
  std::string input = testing::sample_input();
  // DEDEND of gear 2 and RES6 of gear 3 given, everything else computed.
  std::string final_values = ",,,, 1.5,";
  for (int i = 0; i < 12; ++i)
    final_values += " ,";
  input.replace(input.find("[rec=16]\n"), std::string::npos,
                "[rec=16]\n" + final_values + " 7.25 /\n");
  const std::string records = convert_ok(input);
  const std::string text = expect_round_trip(records);
  const std::string final_part = text.substr(text.find("[rec=16]\n"));
  EXPECT_EQ(final_part.substr(0, final_part.find("  ")),
            "[rec=16]\n, , ,\n, 1.5, ,\n, , ,\n, , ,\n, , ,\n, , 7.25,")
      << final_part;
}

// ---------------------------------------------------------------------------
// Texts and codes.

void put_text(std::string& records, int number, std::size_t offset, std::string_view text) {
  std::memcpy(record_at(records, number) + offset, text.data(), text.size());
}

TEST(RoundTrip, TextsKeepTheirBytes) {
  std::string records = convert_ok(testing::sample_input());
  put_text(records, 1, 0, "  \xE4\xF6\t-title ");
  put_text(records, 1, 12, std::string(3, ' ') + "\xFF\x80 second title\t|" + std::string(30, ' '));
  put_text(records, 4, 0, " \x01 job text \xC3\xA9" + std::string(22, ' '));
  put_text(records, 8, 36 * 3, std::string("\0 \xE9", 3));  // the gear codes
  expect_round_trip(records);
}

TEST(RoundTrip, TextsThatLookLikeMarkersMoveTheirSectionLast) {
  const std::string sample = convert_ok(testing::sample_input());
  const auto with_texts = [&](std::string_view title, std::string_view s4text) {
    std::string records = sample;
    put_text(records, 1, 0, std::string(title) + std::string(12 - title.size(), ' '));
    put_text(records, 4, 0, std::string(s4text) + std::string(36 - s4text.size(), ' '));
    return records;
  };
  // A marker a search passes with a number it does not look for; a bad
  // number field that would stop any search that passes it; one of each,
  // which works in one order only; and texts that each read as the other's
  // section number, where one text line must serve as the other's marker.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[rec=2]", "STEEL"},   {"TITLE", "[rec=x] text"}, {"[rec=x]", "[rec=50]"},
      {"[rec=7]", "[rec=x]"}, {"[rec=4]", "[rec=1]"},    {"[rec=4]", "[rec=x]"},
      {"[rec=x]", "[rec=1]"},
  };
  for (const auto& [title, s4text] : cases) {
    SCOPED_TRACE(std::string(title) + " / " + std::string(s4text));
    const std::string text = expect_round_trip(with_texts(title, s4text));
    // The text lines, blank-padded to their fields, stand after the final section.
    const std::string line = title.starts_with("[rec=")
                                 ? std::string(title) + std::string(12 - title.size(), ' ')
                                 : std::string(s4text) + std::string(36 - s4text.size(), ' ');
    EXPECT_LT(text.find("[rec=16]"), text.find(line)) << text;
  }
  // Both bad: whichever comes first stops the search for the other, so no
  // complete run leaves this.
  EXPECT_THROW(canonical_sqn_of_records(with_texts("[rec=x]", "[rec=y]")), NotARecordFile);
}

// ---------------------------------------------------------------------------
// Files no complete run leaves.

TEST(RoundTrip, RefusesWhatNoCompleteRunLeaves) {
  const std::string sample = convert_ok(testing::sample_input());
  struct Case {
    const char* what;
    std::string records;
    const char* message;
  };
  const auto patched = [&](int number, std::size_t offset, std::string_view bytes) {
    std::string records = sample;
    put_text(records, number, offset, bytes);
    return records;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"cut short", sample.substr(0, sample.size() - 1), "not a whole number"},
      {"one record too few", sample.substr(0, sample.size() - 300), "holds 15 records"},
      {"seven gears", patched(2, 0, std::string("\x07\x00", 2)), "NGEAR is 7, outside"},
      {"a byte after the data", patched(4, 36, "x"), "not zero after its data"},
      {"an unwritten pair record", patched(13, 0, "x"), "no run writes"},
      {"a NaN", patched(6, 0, std::string(reinterpret_cast<const char*>(&nan), 4)), "NaN"},
      {"a line feed in a text", patched(4, 3, "\n"), "line end"},
      {"a code after gear N", patched(8, 36 * 3 + 4, "P"), "after gear N"},
      {"a module of 0", patched(3, 0, std::string(4, '\0')), "computation fails"},
  };
  for (const Case& c : cases) {
    try {
      canonical_sqn_of_records(c.records);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const NotARecordFile& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

TEST(RoundTrip, TovdumpWritesTheTextAndRefusesWithStatus2) {
  testing::TempDir dir;
  testing::write_file(dir / "TOV.SQN", testing::sample_input());
  ASSERT_EQ(testing::run_tovconv(dir.path()).exit_status, 0);
  const std::string records = testing::read_file(dir / "TOV.INT");

  const testing::ProcessResult sqn = testing::run_program(dir.path(), TOVDUMP_BINARY, {"--sqn"});
  EXPECT_EQ(sqn.exit_status, 0) << sqn.err;
  std::string again;
  EXPECT_EQ(convert_in_memory(sqn.out, again).exit_status, 0);
  EXPECT_EQ(again, records);

  testing::write_file(dir / "short.int", records.substr(0, 3000));
  const testing::ProcessResult refused =
      testing::run_program(dir.path(), TOVDUMP_BINARY, {"--sqn", "short.int"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("short.int: record 11 is missing"), std::string::npos) << refused.err;
}

// ---------------------------------------------------------------------------
// The template.

TEST(Template, ChecksCleanAndConvertsAsItStandsToAStandardRack) {
  for (int n = 1; n <= kCapacity; ++n) {
    SCOPED_TRACE(std::to_string(n) + " gears");
    const std::string text = template_sqn(n);
    const CheckResult checked = check(text);
    EXPECT_EQ(checked.errors + checked.warnings, 0) << format_diagnostics(checked, "template");
    const std::string records = convert_ok(text);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(n + 13) * kRecordSize);
    // ADDEND, DEDEND, CLEAR and RFILLET of every gear.
    const std::string_view final_record = testing::record(records, n + 13);
    const float expected[] = {1.0f, 1.25f, 0.25f, 0.38f};
    for (int list = 0; list < 4; ++list)
      for (int g = 0; g < n; ++g)
        EXPECT_EQ(testing::f32_at(final_record, static_cast<std::size_t>(4 * (list * n + g))),
                  expected[list])
            << "list " << list << ", gear " << g + 1;
  }
}

TEST(Template, TovconvPrintsItAndRefusesOtherCounts) {
  testing::TempDir dir;
  const testing::ProcessResult three =
      testing::run_program(dir.path(), TOVCONV_BINARY, {"--template", "3"});
  EXPECT_EQ(three.exit_status, 0);
  EXPECT_EQ(three.out, template_sqn(3));
  EXPECT_FALSE(std::filesystem::exists(dir / "TOV.INT"));
  for (const char* bad : {"0", "7", "x", "3x", ""}) {
    const testing::ProcessResult refused =
        testing::run_program(dir.path(), TOVCONV_BINARY, {"--template", bad});
    EXPECT_EQ(refused.exit_status, 2) << bad;
    EXPECT_NE(refused.err.find("1 to 6"), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace tov
