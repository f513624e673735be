// tovdump's views of the gear geometry: the "geometry" member of the JSON,
// the listing's blocks and the comparison of two files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "dump/cli.h"
#include "dump/decode.h"
#include "dump/geometry_view.h"
#include "dump/render.h"
#include "dump/sqn.h"
#include "model_text/canonical_sqn.h"
#include "sections/in_memory.h"
#include "support.h"

namespace tov {
namespace {

using testing::sample_input;

// Gives the bytes that a run would leave in TOV.INT, without touching the disk. A failed
// conversion is recorded with its report, but the records written so far are still returned.
std::string convert(const std::string& input) {
  std::string records;
  const RunResult result = convert_in_memory(input, records);
  EXPECT_EQ(result.exit_status, 0) << result.report;
  return records;
}

// Changes the first match only, so from must be long enough to hit the right place; some callers
// span a line break for that. If from is missing, the expectation fails and replace then throws
// std::out_of_range, so no test goes on with unchanged input.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The sample with gear 2 an internal gear of 40 teeth (its diameters
// negative), so that pair 1-2 and pair 2-3 are internal pairs.
std::string sample_with_internal_gear() {
  // The four rows are tooth numbers, reference, tip and root diameters, and they must change
  // together. With module 2 the teeth of a ring point inward: the tip goes from 80 + 4 = 84 to 80
  // - 4 = 76, the root from 80 - 5 = 75 to 80 + 5 = 85, each with a minus sign.
  std::string text = replaced(sample_input(), "20.0 40.0 30.0", "20.0 -40.0 30.0");
  text = replaced(text, "40.0 80.0 60.0", "40.0 -80.0 60.0");
  text = replaced(text, "46.0 84.0 64.0", "46.0 -76.0 64.0");
  return replaced(text, "37.0 75.0 55.0", "37.0 -85.0 55.0");
}

// at() throws when the member is absent, so a dump without geometry fails the calling test instead
// of yielding null.
nlohmann::json geometry_of(const std::string& records) {
  const dump::Outcome out = dump::dump_bytes("TOV.INT", records, dump::View::Json);
  EXPECT_EQ(out.exit_status, 0) << out.err;
  return nlohmann::json::parse(out.out).at("geometry");
}

// A set compares without regard to order, and against an expected set it shows missing and surplus
// keys alike.
std::set<std::string> keys_of(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items())
    keys.insert(item.key());
  return keys;
}

TEST(DumpGeometry, JsonHasExactlyTheFiguresOfEveryGearAndPair) {
  const std::string records = convert(sample_input());
  const nlohmann::json geometry = geometry_of(records);
  EXPECT_EQ(keys_of(geometry), (std::set<std::string>{"gears", "pairs"}));
  ASSERT_EQ(geometry["gears"].size(), 3u);
  ASSERT_EQ(geometry["pairs"].size(), 2u);
  // A figure added to or dropped from the JSON has to be changed here as well, since the sets must
  // be equal.
  const std::set<std::string> gear_keys{"gear",
                                        "internal",
                                        "helix_angle",
                                        "transverse_module",
                                        "transverse_pressure_angle",
                                        "base_diameter",
                                        "tip_diameter",
                                        "root_diameter",
                                        "tooth_thickness",
                                        "tip_thickness",
                                        "undercut_shift_limit",
                                        "root_form_diameter",
                                        "outline"};
  const std::set<std::string> pair_keys{
      "gears",         "working_pressure_angle", "reference_centre_distance", "centre_distance",
      "contact_ratio", "tip_clearance",          "active_profile_start"};
  for (const auto& gear : geometry["gears"])
    EXPECT_EQ(keys_of(gear), gear_keys);
  for (const auto& pair : geometry["pairs"])
    EXPECT_EQ(keys_of(pair), pair_keys);

  // The numbers are the library's, to the last bit.
  const TrainGeometry expected = *dump::file_geometry(dump::decode_records("TOV.INT", records));
  const auto& gear1 = geometry["gears"][0];
  EXPECT_EQ(gear1["gear"], 1);
  EXPECT_EQ(gear1["internal"], false);
  EXPECT_EQ(gear1["tip_diameter"].get<double>(), 46.0);                 // TIPDIA
  EXPECT_EQ(geometry["gears"][2]["tip_diameter"].get<double>(), 64.0);  // SN12A
  // Exact equality is meant: the JSON must carry enough digits for the parser to restore the same
  // double.
  EXPECT_EQ(gear1["tip_thickness"].get<double>(), *expected.gears[0].tip_thickness);
  EXPECT_EQ(gear1["root_form_diameter"].get<double>(), *expected.gears[0].root_form_diameter);
  ASSERT_EQ(gear1["outline"].size(), expected.gears[0].outline.size());
  // A point is an array of x and y; one point is sampled for the whole outline.
  EXPECT_EQ(gear1["outline"][5][0].get<double>(), expected.gears[0].outline[5].x);
  EXPECT_EQ(gear1["outline"][5][1].get<double>(), expected.gears[0].outline[5].y);
  const auto& pair1 = geometry["pairs"][0];
  EXPECT_EQ(pair1["gears"], nlohmann::json::parse("[1, 2]"));
  EXPECT_EQ(pair1["centre_distance"].get<double>(), *expected.pairs[0].centre_distance);
  EXPECT_EQ(pair1["tip_clearance"][1].get<double>(), *expected.pairs[0].tip_clearance[1]);
  // Half the sum of the reference diameters of gears 2 and 3: (80 + 60) / 2 = 70.
  EXPECT_EQ(geometry["pairs"][1]["reference_centre_distance"].get<double>(), 70.0);
}

TEST(DumpGeometry, FiguresAnInternalGearHasNotAreNull) {
  const nlohmann::json geometry = geometry_of(convert(sample_with_internal_gear()));
  const auto& ring = geometry["gears"][1];
  EXPECT_EQ(ring["internal"], true);
  EXPECT_TRUE(ring["undercut_shift_limit"].is_null());
  EXPECT_TRUE(ring["root_form_diameter"].is_null());
  // The base diameter keeps the negative sign that marks an internal gear.
  EXPECT_LT(ring["base_diameter"].get<double>(), 0);
  EXPECT_FALSE(ring["outline"].empty());
  // With the ring's diameter negative the sum becomes a difference, given without its sign: |40 -
  // 80| / 2 = 20 here, and |60 - 80| / 2 = 10 for the next pair.
  EXPECT_NEAR(geometry["pairs"][0]["reference_centre_distance"].get<double>(), 20, 1e-12);
  EXPECT_NEAR(geometry["pairs"][1]["reference_centre_distance"].get<double>(), 10, 1e-12);
}

TEST(DumpGeometry, FiguresOfNoGeometryAreNullAndAFailedRunHasNone) {
  // A reference diameter below m z: no helix angle, nor any figure from it.
  const nlohmann::json flat =
      geometry_of(convert(replaced(sample_input(), "40.0 80.0 60.0", "30.0 80.0 60.0")));
  // The cosine of the helix angle would be m z / d = 2 * 20 / 30 = 1.33, which no angle has. The
  // pair loses its centre distance although gear 2 is unchanged, since it needs both gears.
  EXPECT_TRUE(flat["gears"][0]["helix_angle"].is_null());
  EXPECT_TRUE(flat["gears"][0]["outline"].empty());
  EXPECT_TRUE(flat["pairs"][0]["centre_distance"].is_null());

  // What a failed run left: no geometry member.
  const std::string records = convert(sample_input()).substr(0, 8 * 300);
  // The eight records kept are half of the sample's 16. partial_command is given paths, so they
  // have to be written to a file first.
  testing::TempDir dir;
  const std::string path = (dir.path() / "TOV.INT").string();
  testing::write_file(path, records);
  const dump::Outcome out = dump::partial_command(std::vector<std::string>{path}, true, false);
  EXPECT_EQ(out.exit_status, 0) << out.err;
  EXPECT_FALSE(nlohmann::json::parse(out.out).contains("geometry"));
}

TEST(DumpGeometry, ListingHasABlockPerGearAndPair) {
  const std::string text =
      dump::render_text(dump::decode_records("TOV.INT", convert(sample_input())));
  // Lines are sought with their line ends, so that 600 cannot pass for 60. The clearance of pair
  // 2-3 follows from its centre distance 70: tip radius 42 and root radius 27.5 leave 0.5, and so
  // do 32 and 37.5.
  for (const char* line :
       {"geometry · gear 1, external (mm, radians)\n",
        "geometry · gear 3, external (mm, radians)\n", "geometry · pair 2-3 (mm, radians)\n",
        "  transverse_pressure_angle   0.34906584  (20 degrees)\n",
        "  reference_centre_distance   60\n",
        "  tip_clearance               tip of 2 to root of 3: 0.5   tip of 3 "
        "to root of 2: 0.5\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST(DumpGeometry, DiffNamesTheFiguresThatDiffer) {
  const dump::DecodedFile a = dump::decode_records("a", convert(sample_input()));
  // Equal files must give no text at all, not even a heading.
  EXPECT_EQ(dump::render_diff(a, a), "");
  // The shift of gear 1 changed, its diameters kept: the pair moves apart.
  const dump::DecodedFile b = dump::decode_records(
      "b",
      convert(replaced(sample_input(), "0.5 0.0 0.0\n3*0.0 3*0.0", "0.4 0.0 0.0\n3*0.0 3*0.0")));
  const std::string diff = dump::render_diff(a, b);
  // The thickness is m (pi / 2 + 2 x tan 20°): 3.8695 for x = 0.5 and 3.7239 for x = 0.4. Several
  // entries stop before a computed figure, leaving its digits open.
  for (const char* line : {"record 6 · gear dimensions: SHIFT, gear 1: 0.5 vs 0.4, ",
                           "geometry · gear 1: tooth_thickness: 3.8695331 vs 3.723945, difference ",
                           "geometry · gear 1: outline: points move by up to ",
                           "geometry · pair 1-2: centre_distance: 60.94651 vs ",
                           "geometry · pair 1-2: tip_clearance (2): "}) {
    EXPECT_NE(diff.find(line), std::string::npos) << line << "\n" << diff;
  }
  // Gear 2 and pair 2-3 do not depend on the shift of gear 1, so a line about either would report
  // a difference that is not there.
  EXPECT_EQ(diff.find("geometry · gear 2"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("geometry · pair 2-3"), std::string::npos) << diff;
}

}  // namespace
}  // namespace tov

namespace tov {
namespace {

// The search resumes one character after a hit, so overlapping matches count: "aa" is found twice
// in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Takes input text all the way to the drawing: conversion to records first, then the SVG view of
// them.
std::string svg_of(const std::string& input) {
  const dump::Outcome out = dump::dump_bytes("TOV.INT", convert(input), dump::View::Svg);
  EXPECT_EQ(out.exit_status, 0) << out.err;
  return out.out;
}

TEST(DumpGeometry, SvgDrawsEveryPairInMeshAndEveryToothAlone) {
  const std::string six = svg_of(template_sqn(6));
  EXPECT_LE(six.size(), 200'000u);
  // Neighbouring gears mesh, so six gears make five pairs.
  EXPECT_EQ(count_of(six, "<g id=\"pair-"), 5u);
  EXPECT_EQ(count_of(six, "<g id=\"tooth-view-"), 6u);
  // This prefix also matches the "tooth-view-" groups counted above, hence 12 and not 6.
  EXPECT_EQ(count_of(six, "<g id=\"tooth-"), 6u + 6u);  // the teeth in defs, and alone
  EXPECT_EQ(count_of(six, "class=\"mark\""), 0u);
  EXPECT_EQ(count_of(six, "contact lost"), 0u);

  // A 10-tooth pinion without shift: undercut on both flanks, marked in
  // red on the tooth in mesh and on the tooth alone, and named.
  const std::string undercut = svg_of(replaced(
      replaced(replaced(replaced(testing::sample_input(), "20.0 40.0 30.0", "10.0 40.0 30.0"),
                        "40.0 80.0 60.0", "20.0 80.0 60.0"),
               "46.0 84.0 64.0", "24.0 84.0 64.0"),
      "37.0 75.0 55.0\n2*0.0\n0.5", "15.0 75.0 55.0\n2*0.0\n0.0"));
  // For 10 teeth at 20 degrees the least shift without undercut is about 1 - 10 sin²(20°) / 2 =
  // 0.42, and the pinion has 0. Its diameters follow from the module: 20 for reference, 24 for
  // tip, 15 for root. Two flanks in two drawings make at least four marks.
  EXPECT_GE(count_of(undercut, "class=\"mark\""), 4u);
  EXPECT_NE(undercut.find("gear 1 undercut"), std::string::npos);

  // Tips a module short: contact is lost, the path of contact is red.
  const std::string short_tips =
      svg_of(replaced(testing::sample_input(), "46.0 84.0 64.0", "44.0 80.0 64.0"));
  // Gear 2's tip now lies on its reference circle of 80. The contact ratio of pair 1-2 falls to
  // about 0.33; below 1, one pair of teeth parts before the next one meets.
  EXPECT_NE(short_tips.find("contact lost"), std::string::npos);
}

}  // namespace
}  // namespace tov
