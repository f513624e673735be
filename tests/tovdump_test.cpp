/*
 * Checks how record files are decoded, listed as text, JSON and SVG, compared with each other, and
 * refused when they are malformed. Valid records come from an input text put through the in-memory
 * converter, so a converter failure shows up here too. The library is called directly where its
 * returned strings are enough; the built program is run in a temporary folder where arguments,
 * files and exit statuses matter. For JSON, a generated input keeps its own values by section and
 * name, and the expected fragments are built from them. The pictures are checked by reading
 * numbers back from elements found by id, so the ids and the order of path commands are part of
 * what the tests fix.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

#include "dump/cli.h"
#include "dump/decode.h"
#include "dump/rack_svg.h"
#include "dump/render.h"
#include "dump/svg_text.h"
#include "json_text.h"
#include "sections/in_memory.h"
#include "sections/records.h"
#include "support.h"

namespace tov {
namespace {

using testing::TempDir;

// Returns the record bytes of an input that must convert. A failure is recorded with the
// converter's report, but the bytes are still returned, because ASSERT cannot be used in a
// function with a result.
std::string convert(const std::string& input) {
  std::string records;
  const RunResult result = convert_in_memory(input, records);
  EXPECT_EQ(result.exit_status, 0) << result.report;
  return records;
}

// A complete input for four gears in which every value is different, so a
// value decoded from the wrong place shows. Pair 2 has S5C 1.5 and no record.
struct Generated {
  // Holds the marked sections in the order they are emitted, ready for convert().
  std::string text;
  // Per section: the values given for each name (or part name), in order.
  std::map<int, std::map<std::string, std::vector<std::string>>> values;
};

// Follows the section specs read by read, adding each named value both to the text and to values
// under the section's number. With n of 1 or more, section numbers do not clash and equal record
// numbers, which the JSON test relies on. With n of 0 or less the last three sections reuse
// numbers up to 11: for n = -3 they are 8, 9 and 10, so values then mixes two sections under one
// number and only text is of use.
Generated generate(std::int16_t n) {
  Generated g;
  // Runs on through all sections and is never reset, so no two values built from it are equal. The
  // twelfth such value, if it fell in section 6, would be 6012.25; the quarter is exact in binary,
  // so the float prints back as the same decimal.
  int counter = 0;
  const auto emit_section = [&](int number, const SectionSpec& spec) {
    g.text += "[rec=" + std::to_string(number) + "]\n";
    auto& named = g.values[number];
    for (const SectionRead& read : spec.reads) {
      switch (read.kind) {
        case SectionRead::Kind::Line:
          g.text += "a free line\n";
          break;
        case SectionRead::Kind::Text:
          for (const Field& field : read.fields) {
            std::string text;
            // Fills the whole width of the field, so no padding has to be allowed for. The first
            // letter depends on the section: section 3 starts at 21, a V, and its sixth letter
            // wraps round to A.
            for (int i = 0; i < field.text_width; ++i)
              text += static_cast<char>('A' + (number * 7 + i) % 26);
            named[std::string(field.name)].push_back(text);
            g.text += text;
          }
          g.text += "\n";
          break;
        case SectionRead::Kind::Codes:
          // One line per gear, with K, L, M and N as the first characters for four gears. Only
          // that character is kept as the expected value; the words after it must not turn up in
          // the decoded code.
          for (int i = 0; i < n; ++i) {
            const std::string code(1, static_cast<char>('K' + i));
            named["S8CODE"].push_back(code);
            g.text += code + " code line\n";
          }
          break;
        case SectionRead::Kind::Values:
          for (const Field& field : read.fields) {
            // Values of a field with parts are interleaved in the input. With a group of 2,
            // elements 0, 2, 4 go to the first part and 1, 3, 5 to the second, so each part
            // collects its values in gear or pair order.
            for (int e = 0; e < elements(field, n); ++e) {
              const std::string name = field.parts.empty()
                                           ? std::string(field.name)
                                           : std::string(field.parts[e % field.group]);
              // Some fields cannot take an arbitrary number: NGEAR has to be the true count,
              // 16-bit fields get small integers from -100 upwards, and S5C decides whether a pair
              // record is written. Its second element is 1.5, not above 2, so pair 2 gets no
              // record; the others are 3.5.
              std::string value;
              if (field.name == "NGEAR")
                value = std::to_string(n);
              else if (field.kind == FieldKind::Int16)
                value = std::to_string(-100 + e);
              else if (field.name == "S5C")
                value = e == 1 ? "1.5" : "3.5";
              else
                value = std::to_string(number * 1000 + ++counter) + ".25";
              named[name].push_back(value);
              // Breaks the line after every fifth element, so long arrays also test values
              // continued over several lines.
              g.text += value + ((e + 1) % 5 == 0 ? "\n" : " ");
            }
          }
          g.text += "\n";
          break;
      }
    }
  };
  for (int s = 1; s <= 11; ++s)
    emit_section(s, fixed_section(s));
  // Pair p has section p + 11, so pair 2 is section 13. Its section is put into the input even
  // though its S5C means that no record is written. For n of 1 or less the loop does nothing.
  for (int pair = 1; pair < n; ++pair)
    emit_section(pair + 11, pair_section(pair));
  emit_section(n + 11, section_n11());
  emit_section(n + 12, section_n12());
  emit_section(n + 13, final_section());
  return g;
}

// What the JSON object of a record must contain for the values given.
std::vector<std::string> expected_fields(
    const SectionSpec& spec, const std::map<std::string, std::vector<std::string>>& in) {
  // Goes by the layout of the record, not by the order of the input, and looks each name up with
  // at(): a record field the input gave no value for throws instead of being passed over.
  std::vector<std::string> out;
  for (const Field& field : spec.record) {
    // A text field gives one fragment whatever its group says; a numeric field gives one for each
    // of its parts.
    for (int part = 0; part < (field.kind == FieldKind::Text ? 1 : field.group); ++part) {
      const std::string name =
          field.parts.empty() ? std::string(field.name) : std::string(field.parts[part]);
      const std::vector<std::string>& values = in.at(name);
      const std::string quote = field.kind == FieldKind::Text ? "\"" : "";
      std::string fragment = "\"" + name + "\": ";
      // A single value stands bare, while values per gear or per pair stand in brackets even if
      // there is only one. A text field with one character per gear is a list too, whatever its
      // extent.
      if (field.extent == Extent::One && field.shape != TextShape::CharPerGear) {
        fragment += quote + values.at(0) + quote;
      } else {
        fragment += "[";
        for (std::size_t i = 0; i < values.size(); ++i)
          fragment += (i == 0 ? "" : ", ") + quote + values[i] + quote;
        fragment += "]";
      }
      out.push_back(fragment);
    }
  }
  return out;
}

// The JSON object of record `number`.
std::string json_record(const std::string& json, int number) {
  // The comma after the number keeps record 1 from matching record 10 or 16. The slice ends where
  // the next record object starts, or at the end of the text for the last one, so a later find()
  // cannot succeed on a neighbour's field.
  const std::string start = "{\"record\": " + std::to_string(number) + ",";
  const std::size_t begin = json.find(start);
  if (begin == std::string::npos) return {};
  const std::size_t end = json.find("{\"record\": ", begin + 1);
  return json.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(Tovdump, JsonHoldsEveryValueOfTheInputUnderItsName) {
  constexpr std::int16_t n = 4;
  const Generated input = generate(n);
  const std::string records = convert(input.text);
  // For four gears this is 17 records or 5100 bytes: 11 fixed sections, 3 pairs and 3 closing
  // sections. The place of pair 2 is kept although its record is not written.
  ASSERT_EQ(records.size(), (n + 13u) * 300u);

  const dump::Outcome dumped = dump::dump_bytes("gen/TOV.INT", records, dump::View::Json);
  ASSERT_EQ(dumped.exit_status, 0) << dumped.err;
  EXPECT_NE(dumped.out.find("\"gears\": 4,"), std::string::npos);
  for (int r = 1; r <= n + 13; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const std::string object = json_record(dumped.out, r);
    ASSERT_FALSE(object.empty());
    const RecordRole role = *record_role(r, n);
    EXPECT_NE(object.find("\"title\": \"" + std::string(role.spec->title) + "\""),
              std::string::npos);
    // An unwritten record still has an object and a title, but no fields, so the checks on values
    // below must be skipped for it.
    if (r == 13) {  // pair 2, whose S5C is 1.5
      EXPECT_NE(object.find("\"written\": false"), std::string::npos) << object;
      EXPECT_EQ(object.find("\"fields\""), std::string::npos);
      continue;
    }
    EXPECT_NE(object.find("\"written\": true"), std::string::npos);
    EXPECT_NE(object.find("\"nonzero_fill\": 0,"), std::string::npos);
    for (const std::string& fragment : expected_fields(*role.spec, input.values.at(r)))
      EXPECT_NE(object.find(fragment), std::string::npos) << fragment << "\nin " << object;
  }

  // Every field says what its entries are, and holds as many as that says;
  // the two angles are shown in degrees too.
  const testing::Json json = testing::parse_json(dumped.out);
  // Gathers each "record name" that has a value in degrees, over all written records. Comparing
  // the whole list at the end also catches an angle shown where none belongs.
  std::vector<std::string> in_degrees;
  for (const testing::Json& record : json["records"]) {
    if (!record["written"].get<bool>()) continue;
    if (record.contains("degrees")) {
      for (const auto& [name, value] : record["degrees"].items())
        in_degrees.push_back(record["record"].dump() + " " + name);
    }
    const RecordRole role = *record_role(record["record"].get<int>(), n);
    for (const Field& field : role.spec->record) {
      // Must agree with the choice between bare value and list in expected_fields: one character
      // per gear counts as per gear even if the extent of the field says otherwise.
      const bool per_gear =
          field.extent == Extent::PerGear || field.shape == TextShape::CharPerGear;
      const std::string extent = per_gear                          ? "per gear"
                                 : field.extent == Extent::PerPair ? "per pair"
                                                                   : "single";
      for (int part = 0; part < (field.kind == FieldKind::Text ? 1 : field.group); ++part) {
        const std::string name =
            field.parts.empty() ? std::string(field.name) : std::string(field.parts[part]);
        SCOPED_TRACE("record " + record["record"].dump() + ", " + name);
        EXPECT_EQ(record["extents"][name], extent);
        const testing::Json& value = record["fields"][name];
        if (extent == "single") {
          EXPECT_FALSE(value.is_array());
        } else {
          // Four entries per gear and three per pair here, since n gears in a row form n - 1
          // pairs.
          EXPECT_EQ(value.size(), extent == "per gear" ? n : n - 1u);
        }
      }
    }
  }
  EXPECT_EQ(in_degrees, (std::vector<std::string>{"6 PRESSANG", "7 S7B"}));
}

TEST(Tovdump, ListsTheSampleByRecordName) {
  const dump::Outcome listed =
      dump::dump_bytes("TOV.INT", convert(testing::sample_input()), dump::View::Text);
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  const std::string& out = listed.out;
  // The spacing is part of the check: a pair value such as S5C 2.5 stands between the columns of
  // its two gears. The bytes C2 B7 are the middle dot in UTF-8. PRESSANG 0.34906584 is in radians,
  // and times 180 / pi gives the 20 degrees beside it.
  for (const char* expected : {
           "TOV.INT: 3 gears, 16 records\n",
           "record 6 \xC2\xB7 gear dimensions\n",
           "  PRESSANG        0.34906584  (20 degrees)\n",
           "  TIPDIA          46              84              64\n",
           "  S5C                     2.5             1\n",
           "  S8CODE          'P'             'L'             'P'\n",
           "  TITLE1          \"SAMPLE-TRAIN\"\n",
           "record 13 \xC2\xB7 pair section of gears 2 and 3\n"
           "  not written: S5C(2) = 1 is not above 2\n",
           "  RFILLET         0.37995082      0.38            0.38\n",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin\n" << out;
  }
}

TEST(Tovdump, FloatsReadBackBitForBit) {
  // Edge cases of the type: the smallest subnormal, negative zero, the largest finite value and
  // the next value above 1. The bits are compared rather than the numbers, because -0.0f == 0.0f
  // would hide a lost sign.
  for (const float value :
       {0.1f, 0.34906584f, 1e-45f, -0.0f, 3.4028235e38f, 84.00001f, std::nextafter(1.0f, 2.0f)}) {
    const std::string text = dump::format_real(value);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)),
              std::bit_cast<std::uint32_t>(value))
        << text;
  }
  // Distance is counted in representable steps. From -1e-45 to 1e-45 it is one step to zero and
  // one beyond, so 2; the two zeros count as the same point, although their bits differ.
  EXPECT_EQ(dump::ulp_distance(1.0f, std::nextafter(1.0f, 2.0f)), 1u);
  EXPECT_EQ(dump::ulp_distance(-1e-45f, 1e-45f), 2u);
  EXPECT_EQ(dump::ulp_distance(0.0f, -0.0f), 0u);
}

TEST(Tovdump, DiffNamesTheValueThatDiffersAndItsDistance) {
  TempDir dir;
  std::string changed = testing::sample_input();
  const std::size_t at = changed.find("46.0 84.0 64.0");
  ASSERT_NE(at, std::string::npos);
  // Between 64 and 128, neighbouring floats are 2^-17 or 7.62939e-06 apart, so 84.00001 is stored
  // as the very next float after 84. That gives the 1 ulp, the difference and, divided by 84, the
  // relative 9.08261e-08 expected below.
  changed.replace(at, 14, "46.0 84.00001 64.0");
  testing::write_file(dir / "a.int", convert(testing::sample_input()));
  testing::write_file(dir / "b.int", convert(changed));
  testing::write_file(dir / "c.int", convert(testing::sample_input()));

  const testing::ProcessResult differ =
      testing::run_program(dir.path(), TOVDUMP_BINARY, {"--diff", "a.int", "b.int"});
  EXPECT_EQ(differ.exit_status, 1) << differ.err;
  EXPECT_NE(
      differ.out.find("record 6 \xC2\xB7 gear dimensions: TIPDIA, gear 2: 84 vs 84.00001, 1 ulp "
                      "apart, difference 7.62939e-06, relative 9.08261e-08\n"),
      std::string::npos)
      << differ.out;
  // Only gear 2 changed in record 6.
  EXPECT_EQ(differ.out.find("gear dimensions: TIPDIA, gear 1"), std::string::npos);

  // The statuses follow the habit of diff: 0 for the same, 1 for a difference, 2 for trouble.
  // c.int is a second conversion of the same input, so this also needs the converter to give equal
  // bytes for equal input.
  const testing::ProcessResult same =
      testing::run_program(dir.path(), TOVDUMP_BINARY, {"--diff", "a.int", "c.int"});
  EXPECT_EQ(same.exit_status, 0) << same.err;
  EXPECT_EQ(same.out + same.err, "");

  const testing::ProcessResult broken =
      testing::run_program(dir.path(), TOVDUMP_BINARY, {"--diff", "a.int", "missing.int"});
  EXPECT_EQ(broken.exit_status, 2);
  EXPECT_NE(broken.err.find("missing.int"), std::string::npos);
}

// The sample with TIPDIA 84.00001 of gear 2: 7.6e-06 apart, 9.1e-08 of it,
// and the gear geometry figured from it up to 8.5e-06 of the figure.
TEST(Tovdump, DiffCountsNumbersWithinTheToleranceAsTheSame) {
  TempDir dir;
  std::string changed = testing::sample_input();
  changed.replace(changed.find("46.0 84.0 64.0"), 14, "46.0 84.00001 64.0");
  testing::write_file(dir / "a.int", convert(testing::sample_input()));
  testing::write_file(dir / "b.int", convert(changed));
  const std::string tipdia = "TIPDIA, gear 2: 84 vs 84.00001";
  const std::string figure = "geometry \xC2\xB7 pair 1-2: tip_clearance (2)";
  // Absolute limits: 4e-6 is below the 7.6e-06 of TIPDIA but covers the change in the figure, so
  // only TIPDIA is shown. Relative limits turn this round: 1e-7 covers the 9.1e-08 of TIPDIA but
  // not the figure, whose value is small against its change. With both given, passing one of them
  // is enough, as 1e-9 alone would hide neither.
  const struct Case {
    std::vector<std::string> options;
    int status;
    std::vector<std::string> shown;
  } cases[] = {
      {{}, 1, {tipdia, figure}},
      {{"--tolerance", "1e-5"}, 0, {}},
      {{"--tolerance=4e-6"}, 1, {tipdia}},
      {{"--tolerance", "0"}, 1, {tipdia, figure}},  // 0 compares the bits
      {{"--relative", "1e-5"}, 0, {}},
      {{"--relative", "1e-7"}, 1, {figure}},
      {{"--relative", "1e-9", "--tolerance", "1e-5"}, 0, {}},  // within either
      {{"--partial", "--tolerance", "1e-5"}, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--diff", "a.int", "b.int"});
    SCOPED_TRACE(args.front());
    const testing::ProcessResult run = testing::run_program(dir.path(), TOVDUMP_BINARY, args);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_EQ(run.err, "");
    // Both lines are looked for in each case, so a line that should have been hidden fails the
    // test as well as one that is missing.
    for (const std::string& line : {tipdia, figure}) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), line) != c.shown.end();
      EXPECT_EQ(run.out.find(line) != std::string::npos, expected) << line << "\n" << run.out;
    }
  }
}

TEST(Tovdump, DiffShowsAPairRecordWrittenInOnlyOneFile) {
  std::string changed = testing::sample_input();
  const std::size_t at = changed.find("2.5 1.0");
  ASSERT_NE(at, std::string::npos);
  changed.replace(at, 7, "2.5 2.5");
  // With S5C(2) raised from 1 to 2.5, above the limit of 2, the converter writes a record for pair
  // 2 and needs its section 13, which the sample input does not have to supply. The section may
  // stand at the end of the text.
  changed += "[rec=13]\n0.0 0.0\n";
  const dump::DecodedFile a = dump::decode_records("a", convert(testing::sample_input()));
  const dump::DecodedFile b = dump::decode_records("b", convert(changed));
  const std::string diff = dump::render_diff(a, b);
  EXPECT_NE(diff.find("S5C, pair 2-3: 1 vs 2.5, "), std::string::npos) << diff;
  EXPECT_NE(diff.find("record 13 \xC2\xB7 pair section of gears 2 and 3: written in b, not in a\n"),
            std::string::npos)
      << diff;
}

// Works on its own copy of the bytes. Records count from 1, so record 16 begins at 15 * 300 =
// 4500. Taking bits instead of a float puts an exact NaN or infinity pattern into the file without
// any conversion on the way.
std::string with_float(std::string bytes, int record, std::size_t offset, std::uint32_t bits) {
  std::memcpy(bytes.data() + (record - 1) * 300 + offset, &bits, sizeof bits);
  return bytes;
}

// The count is the first two bytes of record 2, which begins at byte 300. Nothing else changes, so
// the number of records no longer fits the count unless n is the old one.
std::string with_gear_count(std::string bytes, std::int16_t n) {
  std::memcpy(bytes.data() + 300, &n, sizeof n);
  return bytes;
}

TEST(Tovdump, RefusesFilesThatAreNotRecordFiles) {
  const std::string good = convert(testing::sample_input());
  const std::int16_t n = 3;
  // Record 6: TIPDIA(2); record 16: RFILLET(1).
  const std::size_t tipdia = field_offset(fixed_section(6).record, 3, n) + 4;
  // Fields of the record are indexed from 0, and the offset is that of the first gear's value. The
  // 4 added for TIPDIA above moves on by one float, to gear 2.
  const std::size_t rfillet = field_offset(final_section().record, 3, n);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // The sample has 3 gears and so 3 + 13 = 16 records or 4800 bytes. Changing only the count
  // shifts what is expected: -1 wants 12 records, so record 13 is the first too many; 5 wants 18,
  // so record 17 is the first missing. In the last two cases all exponent bits are set, with a
  // nonzero fraction for the NaN and a zero one for the infinity.
  const Case cases[] = {
      {"empty", "", "record 2 (the gear count) is missing: the file holds 0 records"},
      {"one record", good.substr(0, 300), "record 2 (the gear count) is missing"},
      {"size", good + "x",
       "size of 4801 bytes is not a whole number of 300-byte records (record 17"},
      {"cut record", good.substr(0, 450), "(record 2 is cut short)"},
      {"N = 7", with_gear_count(good, 7), "record 2: the gear count NGEAR is 7, outside -8 to 6"},
      // From N = -9 on a run writes over record 2: no complete run leaves -9 there.
      {"N = -9", with_gear_count(good, -9), "record 2: the gear count NGEAR is -9, outside -8"},
      {"N = -1", with_gear_count(good, -1), "record 13 is one too many: a file for -1 gears"},
      {"N = 0 in 11 records", with_gear_count(good.substr(0, 11 * 300), 0),
       "NGEAR is 0, but the file holds 11 records, not 13"},
      {"short", good.substr(0, 15 * 300), "record 16 is missing: the file holds 15 records"},
      {"N too large for the file", with_gear_count(good, 5), "record 17 is missing"},
      {"long", good + std::string(300, '\0'), "record 17 is one too many"},
      {"NaN", with_float(good, 6, tipdia, 0x7FC00001u),
       "record 6: TIPDIA, gear 2 holds a NaN bit pattern"},
      {"infinity", with_float(good, 16, rfillet, 0xFF800000u),
       "record 16: RFILLET, gear 1 holds an infinity bit pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file is refused alike for each view, with nothing on the output side: no half listing or
    // picture may come before the error.
    for (const dump::View view : {dump::View::Text, dump::View::Json, dump::View::Svg}) {
      const dump::Outcome outcome = dump::dump_bytes("some/TOV.INT", c.bytes, view);
      EXPECT_EQ(outcome.exit_status, 2);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err.rfind("tovdump: some/TOV.INT: ", 0), 0u) << outcome.err;
      EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
  }
}

TEST(Tovdump, ProgramReportsBadFilesAndUsageWithStatus2) {
  TempDir dir;
  // One whole record and one byte over, so the file fails on its size before anything in it is
  // read as a gear count.
  testing::write_file(dir / "TOV.INT", std::string(301, '\0'));
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Cases that name no input fall back on TOV.INT in the current folder, which is why the empty
  // argument list and "--svg out.svg" both report its size.
  const Case cases[] = {
      {{}, "tovdump: TOV.INT: size of 301 bytes"},
      {{"--json", "nothing.int"}, "tovdump: nothing.int: cannot open"},
      {{"folder"}, "tovdump: folder: not a regular file"},
      {{"--svg", "out.svg"}, "tovdump: TOV.INT: size of 301 bytes"},
      {{"--diff", "TOV.INT"}, "--diff needs two files"},
      {{"--svg"}, "--svg needs the name of its output"},
      {{"--jsn"}, "unexpected option '--jsn'"},
      {{"a", "b"}, "more than one file given"},
      {{"TOV.INT", "--svg", "x.svg", "--json"}, "--svg and --json exclude each other"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--svg="}, "--svg needs the name of its output"},
      {{"--tolerance", "1"}, "--tolerance goes with --diff only"},
      {{"--diff", "--relative", "x", "a", "b"}, "--relative needs a number of 0 or more, not 'x'"},
      {{"--diff", "--tolerance=inf", "a", "b"}, "--tolerance needs a number of 0 or more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const testing::ProcessResult run = testing::run_program(dir.path(), TOVDUMP_BINARY, c.args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The input is refused before an output file is made, so a failed run leaves no empty or partial
  // picture.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.svg"));
}

// Tags open and close in order, and every attribute value is quoted.
bool well_formed(const std::string& xml) {
  // Names of the elements still open, innermost last; a closing tag must name the last one.
  std::vector<std::string> open;
  // Group 1 is the slash of a closing tag, 2 the name, 3 the attributes and 4 the slash of an
  // element closed at once. The second alternative takes the XML declaration and leaves group 2
  // empty. Attribute values may hold neither a quote nor '<'.
  const std::regex tag(R"(<(/?)([A-Za-z][\w:-]*)((?:\s+[\w:-]+="[^"<]*")*)\s*(/?)>|<\?[^>]*\?>)");
  std::size_t pos = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    // The iterator silently skips what does not match, so the text between the last tag and this
    // one is searched for a '<' that was passed over, such as the one in "a < b".
    if (xml.substr(pos, static_cast<std::size_t>(m.position()) - pos).find('<') !=
        std::string::npos)
      return false;  // a '<' that starts no well-formed tag
    pos = static_cast<std::size_t>(m.position() + m.length());
    if (m[2].length() == 0) continue;  // the XML declaration
    if (m[1] == "/") {
      if (open.empty() || open.back() != m[2]) return false;
      open.pop_back();
    } else if (m[4] != "/") {
      open.push_back(m[2]);
    }
  }
  // Elements left open fail, and so does a stray '<' after the last tag, which the loop never gets
  // to see.
  return open.empty() && xml.find('<', pos) == std::string::npos;
}

std::vector<double> numbers_in(const std::string& text) {
  std::vector<double> out;
  // Path letters, blanks and commas fall between the matches. Exponents are not understood: 1e-5
  // would come out as 1 and -5, so this relies on numbers written in plain decimals, as svg_number
  // writes them.
  const std::regex number(R"(-?\d+(\.\d+)?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it)
    out.push_back(std::stod(it->str()));
  return out;
}

// Searches forward from the id, so the attribute must be written after the id in its element; an
// unknown id gives an empty string. The blank before the name keeps it from matching the end of a
// longer name, and the 3 stands for that blank, the equals sign and the quote.
std::string attribute(const std::string& svg, const std::string& id, const std::string& name) {
  const std::string key = "id=\"" + id + "\"";
  const std::size_t at = svg.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = svg.find(" " + name + "=\"", at + key.size()) + name.size() + 3;
  return svg.substr(begin, svg.find('"', begin) - begin);
}

TEST(Tovdump, SvgDrawsTheRackToothOfTheCoefficients) {
  const dump::Outcome drawn =
      dump::dump_bytes("TOV.INT", convert(testing::sample_input()), dump::View::Svg);
  ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
  const std::string& svg = drawn.out;
  EXPECT_TRUE(well_formed(svg));
  // Shows that the checker itself can say no: wrongly nested tags and a bare '<' in text are both
  // turned down.
  EXPECT_FALSE(well_formed("<svg><g></svg></g>"));
  EXPECT_FALSE(well_formed("<svg><text>a < b</text></svg>"));

  // Gear 1 of the sample: ADDEND 1, DEDEND 1.25, RFILLET 0.37995082 (the
  // clearance limit), 20 degrees.
  const double alpha = 0.34906584, ha = 1.0, hf = 1.25, rho = 0.37995082;
  const double reference = std::stod(attribute(svg, "gear-1-reference", "y1"));
  const std::vector<double> d = numbers_in(attribute(svg, "gear-1-profile", "d"));
  // M, then per tooth: L, A (7 numbers), L, L, L, A; then the closing L.
  ASSERT_EQ(d.size(), 2u + 2 * (2 + 7 + 2 + 2 + 2 + 7) + 2)
      << attribute(svg, "gear-1-profile", "d");
  // Numbers per tooth. After the two of M, a tooth holds, counted from 0: the root point at 0 and
  // 1, the arc at 2 to 8 with its radius at 2 and its end at 7 and 8, then the two tip points at 9
  // to 12. The same place in the next tooth is 22 further on.
  const std::size_t tooth = 22;
  const double tip_left = d[2 + 9], tip_right = d[2 + 11];
  const double centre = (tip_left + tip_right) / 2;
  // Pixels per module: neighbouring teeth of a rack are pi modules apart, so the distance between
  // two tip centres divided by pi gives the scale without trusting any constant of the drawing.
  const double scale = ((d[tooth + 11] + d[tooth + 13]) / 2 - centre) / std::numbers::pi;
  ASSERT_GT(scale, 0);
  // SVG counts y downwards, so the subtraction makes heights above the reference line positive and
  // those below it negative.
  const auto module_y = [&](double y) { return (reference - y) / scale; };

  EXPECT_NEAR(module_y(std::stod(attribute(svg, "gear-1-tip", "y1"))), ha, 1e-3);
  EXPECT_NEAR(module_y(std::stod(attribute(svg, "gear-1-root", "y1"))), -hf, 1e-3);
  // Tooth thickness pi/2 on the reference line, less 2 h_a tan(alpha) at the tip.
  EXPECT_NEAR((tip_right - tip_left) / scale, std::numbers::pi / 2 - 2 * ha * std::tan(alpha),
              1e-3);
  EXPECT_NEAR(module_y(d[2 + 10]), ha, 1e-3);
  // The fillet arc: radius RFILLET; it leaves the root line where its centre
  // stands over it and meets the flank at the depth of the mate's tip, -h_a,
  // since RFILLET is the largest radius the clearance h_f - h_a leaves.
  EXPECT_NEAR(d[2 + 2] / scale, rho, 1e-3);
  // Half the tooth width at the root, measured from the tooth's centre. The expected value is pi/4
  // + 1.25 * 0.36397 + 0.26605, about 1.506, just under the pi/2 at which the next tooth's fillet
  // would begin.
  const double root_x = (centre - d[2 + 0]) / scale;
  EXPECT_NEAR(module_y(d[2 + 1]), -hf, 1e-3);
  EXPECT_NEAR(
      root_x,
      std::numbers::pi / 4 + hf * std::tan(alpha) + rho * (1 - std::sin(alpha)) / std::cos(alpha),
      1e-3);
  // The arc rises rho * (1 - sin(alpha)) above the root line before it touches the flank: 0.37995
  // * 0.65798 is 0.25, which takes it from -1.25 to -1, the height checked here.
  const double flank_x = (centre - d[2 + 7]) / scale, flank_y = module_y(d[2 + 8]);
  EXPECT_NEAR(flank_y, -ha, 1e-3);
  // That point lies on the flank through the pitch point at the pressure angle.
  EXPECT_NEAR(flank_x, std::numbers::pi / 4 - flank_y * std::tan(alpha), 1e-3);
}

TEST(Tovdump, TeethThatCannotBeDrawnAreNamedInstead) {
  struct Case {
    float addendum, dedendum, fillet, angle;
    const char* problem;  // empty: drawable
  };
  const float a20 = 0.34906584f;
  // Worked for 20 degrees, tan 0.364: a fillet of 0.7 needs 0.785 + 0.455 + 0.490 = 1.730 of half
  // width, more than the pi/2 = 1.571 there is. An addendum of 2.5 narrows each side by 0.910,
  // more than the 0.785 at the reference line, and a dedendum of 2.5 closes the space likewise. At
  // angle 0, a fillet of 0.5 rises 0.5, above the whole height of 0.3. An angle of 1.6 is just
  // over pi/2.
  const Case cases[] = {
      {1.0f, 1.25f, 0.38f, a20, ""},
      {1.0f, 1.25f, 0.0f, a20, ""},
      {-0.5f, 1.25f, 0.38f, a20, "the addendum coefficient is negative"},
      {1.0f, -1.0f, 0.38f, a20, "the dedendum coefficient is negative"},
      {1.0f, 1.25f, -0.1f, a20, "the root fillet radius is negative"},
      {1.0f, 1.25f, 0.7f, a20, "a root fillet of radius 0.7 does not fit the tooth space"},
      {0.1f, 0.2f, 0.5f, 0.0f, "a root fillet of radius 0.5 reaches above the tip"},
      {2.5f, 1.25f, 0.38f, a20, "the flanks meet below the tip line"},
      {1.0f, 2.5f, 0.1f, a20, "the tooth spaces close above the root line"},
      {1.0f, 1.25f, 0.38f, 1.6f, "outside 0 to 90 degrees"},
      {0.0f, 0.0f, 0.0f, a20, "no height"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const dump::RackTooth tooth = dump::rack_tooth(c.addendum, c.dedendum, c.fillet, c.angle);
    EXPECT_EQ(tooth.drawable, std::string(c.problem).empty());
    EXPECT_NE(tooth.problem.find(c.problem), std::string::npos) << tooth.problem;
  }
  // A radius of 999 is not refused as too large for the tooth space, unlike the 0.7 above: the
  // tooth is drawn without a fillet and the note carries the number.
  const dump::RackTooth unlimited = dump::rack_tooth(1.0f, 1.25f, 999.0f, a20);
  EXPECT_TRUE(unlimited.drawable);
  EXPECT_FALSE(unlimited.has_fillet);
  EXPECT_NE(unlimited.note.find("999"), std::string::npos);

  // In the picture: gear 1 made internal (no fillet limit), gear 2 given a
  // negative addendum in the final section.
  std::string input = testing::sample_input();
  // A negative first number makes gear 1 internal. In the final section, 1.0 and -1.0 are the
  // addenda of gears 1 and 2. The checks below then want a drawn tooth with a note, a problem in
  // place of a tooth, and an untouched gear 3 in one picture.
  input.replace(input.find("20.0 40.0 30.0"), 14, "-20.0 40.0 30.0");
  input.replace(input.find("[rec=16]\n/"), 10, "[rec=16]\n1.0 -1.0 /");
  const dump::Outcome drawn = dump::dump_bytes("TOV.INT", convert(input), dump::View::Svg);
  ASSERT_EQ(drawn.exit_status, 0);
  EXPECT_NE(drawn.out.find("id=\"gear-1-profile\""), std::string::npos);
  EXPECT_NE(drawn.out.find("RFILLET 999: no fillet limit computed"), std::string::npos);
  EXPECT_NE(drawn.out.find("id=\"gear-2-problem\""), std::string::npos);
  EXPECT_NE(drawn.out.find("no tooth drawn: the addendum coefficient is negative"),
            std::string::npos);
  EXPECT_EQ(drawn.out.find("id=\"gear-2-profile\""), std::string::npos);
  EXPECT_NE(drawn.out.find("id=\"gear-3-profile\""), std::string::npos);
  EXPECT_TRUE(well_formed(drawn.out));
}

}  // namespace
}  // namespace tov

namespace tov {
namespace {

TEST(Tovdump, NamesAreShownWithoutControlCharactersOrInvalidUtf8) {
  // How each byte is shown is the escaper's (escape_test.cpp); here, that
  // the listing, the picture and a message show the name so.
  TempDir dir;
  // The name holds an escape, a bell and a byte that never occurs in UTF-8. Printed raw, the first
  // two could change the title of a terminal window.
  const std::string name = "odd\x1B]0;title\x07\xFF.int";
  const std::string records = convert(testing::sample_input());
  testing::write_file(dir / name, records);
  testing::write_file(dir / "short.int", records.substr(0, 8 * 300));
  // Covers the name as listing title, in the picture, in an error for the name with a slash after
  // it, as wrong input for --sqn, and in a comparison with a file of only eight records.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{name},
                                             {"--svg", "-", name},
                                             {name + "/"},
                                             {"--sqn", name},
                                             {"--partial", "--diff", name, "short.int"}}) {
    SCOPED_TRACE(args.front());
    const testing::ProcessResult run = testing::run_program(dir.path(), TOVDUMP_BINARY, args);
    const std::string all = run.out + run.err;
    EXPECT_NE(all.find("odd\\x1B]0;title\\x07\\xFF.int"), std::string::npos) << all;
    // The newline is the one control character let through. The cast matters where char is signed:
    // 0xFF would be negative there and the comparisons would not mean what they say.
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && c != '\n') || byte == 0x7F || byte == 0xFF;
    }));
  }
}

// A complete run for a gear count of 0 or less: sections N+11 to N+13 are
// records of sections 1 to 11 (N <= -2: the final record is one of them).
TEST(Tovdump, ListsEveryGearCountARunCompletes) {
  for (std::int16_t n = 0; n >= kMinGears; --n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const std::string records = convert(generate(n).text);
    // The file never shrinks below the 11 fixed sections: 13 records for N = 0, 12 for -1, and 11
    // from -2 down, where the final record N+13 falls on one of them.
    const int count = std::max(11, n + 13);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(count) * 300);
    const dump::Outcome json = dump::dump_bytes("TOV.INT", records, dump::View::Json);
    const dump::Outcome text = dump::dump_bytes("TOV.INT", records, dump::View::Text);
    const dump::Outcome svg = dump::dump_bytes("TOV.INT", records, dump::View::Svg);
    ASSERT_EQ(json.exit_status, 0) << json.err;
    ASSERT_EQ(text.exit_status, 0) << text.err;
    ASSERT_EQ(svg.exit_status, 0) << svg.err;
    EXPECT_NE(json.out.find("\"gears\": " + std::to_string(n) + ","), std::string::npos);
    // At N = -9 section N+11 is section 2, so it lands on the record that held the count. From
    // there on the count has to be worked out from the other records, and the outputs say so.
    const bool recorded = n >= kMinRecordedGears;
    EXPECT_NE(json.out.find(std::string("\"gears_recorded\": ") + (recorded ? "true" : "false")),
              std::string::npos);
    if (recorded) {
      EXPECT_NE(json_record(json.out, 2).find("\"NGEAR\": " + std::to_string(n) + ","),
                std::string::npos);
      EXPECT_NE(text.out.find(" records\n\n"), std::string::npos);
    } else {
      EXPECT_NE(json.out.find("\"gears_possible\": [" + std::to_string(n) + "]"), std::string::npos)
          << json.out.substr(0, 400);
      EXPECT_NE(text.out.find("TOV.INT: gear count not recorded (" + std::to_string(n) +
                              " by the records), 11 records\n"),
                std::string::npos)
          << text.out.substr(0, 400);
    }
    // The records of sections N+11 to N+13 are where the run wrote them last.
    const char* titles[] = {"pair values (section N+11)", "tooth-profile definition (section N+12)",
                            "tooth-profile coefficients (final section N+13)"};
    // For N = 0 only section 11 is overwritten, and 12 and 13 are records of their own; for N = -3
    // the three land on 8, 9 and 10. The heading must name the overwritten section in the first
    // kind of case only.
    for (int k = 0; k < 3; ++k) {
      const int number = n + 11 + k;
      const std::string heading =
          "record " + std::to_string(number) + " \xC2\xB7 " + titles[k] +
          (number <= 11 ? ", written over section " + std::to_string(number) + "\n"
                        : std::string("\n"));
      EXPECT_NE(text.out.find(heading), std::string::npos) << heading;
    }
    EXPECT_NE(svg.out.find("no gears in the file (N = " + std::to_string(n)), std::string::npos);
  }

  // Records 1 to 4 all zero fit both -9 and -10: the count cannot be told.
  std::string blank = convert(generate(-9).text);
  // Clears record 1 alone. For N = -9 the last sections go to records 2 to 4 and for -10 to
  // records 1 to 3, so what record 1 holds is what told the two apart in the loop above.
  std::fill_n(blank.begin(), 300, '\0');
  const dump::Outcome both = dump::dump_bytes("TOV.INT", blank, dump::View::Json);
  ASSERT_EQ(both.exit_status, 0) << both.err;
  EXPECT_NE(both.out.find("\"gears_possible\": [-9, -10]"), std::string::npos);
  EXPECT_NE(both.out.find("so the count cannot be told: listed as for N = -9"), std::string::npos);

  // --diff compares files of such counts too.
  const dump::DecodedFile a = dump::decode_records("a", convert(generate(-3).text));
  std::string changed = generate(-3).text;
  // The 8 is the length of the marker line. A value put in right behind it becomes the first one
  // read, which is PRESSANG.
  changed.replace(changed.find("[rec=6]\n") + 8, 0, "0.5\n");
  const dump::DecodedFile b = dump::decode_records("b", convert(changed));
  EXPECT_EQ(dump::render_diff(a, a), "");
  EXPECT_NE(dump::render_diff(a, b).find("record 6 \xC2\xB7 gear dimensions: PRESSANG: "),
            std::string::npos)
      << dump::render_diff(a, b);
  // Different counts place the last sections in different records, so comparing value by value
  // would set unrelated fields against each other; one line about the counts is all that may
  // appear.
  EXPECT_EQ(dump::render_diff(dump::decode_records("a", convert(generate(-9).text)),
                              dump::decode_records("b", convert(generate(-10).text))),
            "gear count: -9 (not recorded) vs -10 (not recorded) (the records of the two files are "
            "laid out differently; nothing further is compared)\n");
}

TEST(Tovdump, OptionsMayFollowTheFile) {
  TempDir dir;
  testing::write_file(dir / "TOV.INT", convert(testing::sample_input()));
  // A file whose name looks like an option. It also shows that "--json" before any "--" is taken
  // as the option even when such a file exists.
  testing::write_file(dir / "--json", convert(testing::sample_input()));
  const testing::ProcessResult before =
      testing::run_program(dir.path(), TOVDUMP_BINARY, {"--json", "TOV.INT"});
  const testing::ProcessResult after =
      testing::run_program(dir.path(), TOVDUMP_BINARY, {"TOV.INT", "--json"});
  EXPECT_EQ(after.exit_status, 0) << after.err;
  EXPECT_EQ(after.out, before.out);
  EXPECT_EQ(after.out.rfind("{\n  \"file\": \"TOV.INT\"", 0), 0u);
  // After "--" every argument is a file.
  const testing::ProcessResult named =
      testing::run_program(dir.path(), TOVDUMP_BINARY, {"--", "--json"});
  EXPECT_EQ(named.exit_status, 0) << named.err;
  EXPECT_EQ(named.out.rfind("--json: 3 gears, 16 records\n", 0), 0u);
  const testing::ProcessResult help =
      testing::run_program(dir.path(), TOVDUMP_BINARY, {"TOV.INT", "--help"});
  EXPECT_EQ(help.out, std::string(dump::help_text()));
}

TEST(SvgText, NumbersKeepFourDecimalsAndDropWhatSaysNothing) {
  // The steps happen in order: 0.99996 is first rounded to 1.0000 and only then loses its zeros
  // and point. The sign is settled after rounding as well, so -0.00004 becomes a plain 0. The long
  // number is the exact value of the double nearest to 1e40, without an exponent.
  const std::pair<double, const char*> cases[] = {
      {700, "700"},    // zeros before the point stay
      {12.5, "12.5"},  // trailing zeros go
      {-2.25, "-2.25"},
      {1.23456, "1.2346"},  // rounded at the fourth decimal
      {0.99996, "1"},       // up to a whole number
      {0.00005, "0.0001"},
      {-0.0, "0"},      // no sign on a zero
      {-0.00004, "0"},  // nor on what rounds to one
      {-0.00005001, "-0.0001"},
      {1e40, "10000000000000000303786028427003666890752"},  // every digit
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(dump::svg_number(value), text) << value;
}

TEST(SvgText, ALetterOutsideAsciiCountsOnceHoweverManyBytes) {
  // Serves as the unit for the cases below, which expect whole multiples of it. Counting bytes
  // instead would make three Greek letters as wide as six.
  const double one = dump::text_width("\xC3\xA9", 12);  // U+00E9, two bytes
  // Not narrower than any ASCII character: a name in another script must
  // not be cut.
  for (char c = ' '; c <= '~'; ++c)
    EXPECT_GE(one, dump::text_width(std::string(1, c), 12)) << c;
  const std::pair<const char*, int> cases[] = {
      {"\xCE\xB1\xCE\xB2\xCE\xB3", 3},  // three Greek letters, six bytes
      {"\xE9\xBD\xBF\xE8\xBD\xAE", 2},  // two CJK letters, six bytes
      {"\xF0\x9D\x84\x9E", 1},          // one letter of four bytes
      {"\xC2\xB0", 1},                  // the degree sign
  };
  for (const auto& [text, letters] : cases)
    EXPECT_DOUBLE_EQ(dump::text_width(text, 12), letters * one) << text;
}

TEST(Tovdump, SvgTextFitsAndLabelsStayApart) {
  // Small addenda and coefficients with many digits.
  std::string input = testing::sample_input();
  // Gear 2 gets an addendum of 0 and a dedendum of 0.05, so its tip, reference and root lines
  // nearly coincide and labels placed right at the lines would overlap. The long decimals of gears
  // 1 and 3 make the captions wide.
  input.replace(input.find("[rec=16]\n/"), 10,
                "[rec=16]\n0.2 0.0 0.98765433\n1.2345679 0.05 1.2345678\n3*0.0\n"
                "0.12345679 0.01 0.12345679 /");
  const dump::Outcome drawn = dump::dump_bytes("TOV.INT", convert(input), dump::View::Svg);
  ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
  const std::string& svg = drawn.out;
  // The first width attribute in the text is taken as that of the whole picture; stod stops at the
  // closing quote.
  const double width = std::stod(svg.substr(svg.find("width=\"") + 7));
  for (int gear = 1; gear <= 3; ++gear) {
    SCOPED_TRACE("gear " + std::to_string(gear));
    const std::string id = "gear-" + std::to_string(gear);
    const std::size_t at = svg.find("id=\"" + id + "-caption\"");
    ASSERT_NE(at, std::string::npos);
    const std::size_t begin = svg.find('>', at) + 1;
    const std::string caption = svg.substr(begin, svg.find('<', begin) - begin);
    // 6.5 pixels a character is less than any sans-serif font takes at 12px
    // for such text.
    EXPECT_GE(width, std::stod(attribute(svg, id + "-caption", "x")) + 6.5 * caption.size())
        << caption;
    // With y counted downwards, the tip label has the smallest value and the root label the
    // largest, so both differences below are positive when the order is right.
    const double tip = std::stod(attribute(svg, id + "-tip-label", "y"));
    const double reference = std::stod(attribute(svg, id + "-reference-label", "y"));
    const double root = std::stod(attribute(svg, id + "-root-label", "y"));
    // A line height (1.2 times the 11px font of the labels) at least.
    EXPECT_GE(reference - tip, 13.2);
    EXPECT_GE(root - reference, 13.2);
  }
  EXPECT_NE(svg.find("gear 1: ADDEND 0.2, DEDEND 1.2345679, RFILLET 0.12345679,"),
            std::string::npos);
}

}  // namespace
}  // namespace tov
