/*
 * Builds, at compile time, the constant tables that tie the reads and the record of a section to
 * members of Workspace. The templates at the top turn a member pointer into a Field with a name,
 * an element kind, an extent and a function that finds an element's address in a given workspace.
 * Arrays of Fields are then grouped into reads and records, and those into the SectionSpecs that
 * the accessors return by reference. Specs and reads hold spans, not copies, so the arrays behind
 * them must stay at namespace scope. Lookups by name walk the reads, so they also find values that
 * are read but not recorded.
 */
#include "sections/records.h"

#include <array>
#include <type_traits>
#include <utility>

#include "core/workspace.h"

namespace tov {
namespace {

// Whatever is neither std::int16_t nor float counts as text, so a new numeric element type needs
// its own branch here before a table may use it.
template <typename T>
constexpr FieldKind kind_of() {
  if constexpr (std::is_same_v<T, std::int16_t>)
    return FieldKind::Int16;
  else if constexpr (std::is_same_v<T, float>)
    return FieldKind::Float32;
  else
    return FieldKind::Text;
}

// The member is a template argument, not a function argument, so the lambda captures nothing and
// the whole Field can be a constant. One element means the index is ignored.
template <auto Member>
constexpr Field scalar(std::string_view name) {
  using T = std::remove_cvref_t<decltype(std::declval<Workspace>().*Member)>;
  // The values go by position: name, kind, extent, elements per entry of the extent, text width (0
  // for numbers), address function.
  return {name,        kind_of<T>(),
          Extent::One, 1,
          0,           [](const Workspace& w, int) -> const void* { return &(w.*Member); }};
}

// The index counts from 0 and goes straight to the member's operator[], so the caller must keep it
// inside the list. A list of characters gets width 1, one character per entry.
template <auto Member>
constexpr Field list(std::string_view name, Extent extent) {
  using T = typename std::remove_cvref_t<decltype(std::declval<Workspace>().*Member)>::value_type;
  constexpr FieldKind kind = kind_of<T>();
  return {name,
          kind,
          extent,
          1,
          kind == FieldKind::Text ? std::uint8_t{1} : std::uint8_t{0},
          [](const Workspace& w, int i) -> const void* { return &(w.*Member)[i]; }};
}

template <auto Member>
constexpr Field text(std::string_view name) {
  // The width follows the member's declared array type, so resizing that member changes the record
  // layout too. The Workspace here stands inside decltype and is never constructed.
  constexpr auto width = std::tuple_size_v<std::remove_cvref_t<decltype(Workspace{}.*Member)>>;
  return {name,        FieldKind::Text,
          Extent::One, 1,
          width,       [](const Workspace& w, int) -> const void* { return (w.*Member).data(); }};
}

// An angle in radians.
constexpr Field angle(Field field) {
  field.unit = Unit::Radians;
  return field;
}

// A text of one character per gear.
constexpr Field per_gear_chars(Field field) {
  field.shape = TextShape::CharPerGear;
  return field;
}

// The macros make the name from the member itself, so the two cannot drift apart:
// TOV_SCALAR(NGEAR) becomes scalar<&Workspace::NGEAR>("NGEAR"). A member of a nested struct, such
// as TEXTY.TITLE1, has no such pointer and needs a Field written out by hand.
#define TOV_SCALAR(NAME) scalar<&Workspace::NAME>(#NAME)
#define TOV_GEARS(NAME) list<&Workspace::NAME>(#NAME, Extent::PerGear)
#define TOV_PAIRS(NAME) list<&Workspace::NAME>(#NAME, Extent::PerPair)
#define TOV_TEXT(NAME) text<&Workspace::NAME>(#NAME)

using Kind = SectionRead::Kind;

// Section 1: the title line, then two lines passed over.
constexpr std::array kTitles{
    Field{"TITLE1", FieldKind::Text, Extent::One, 1, 12,
          [](const Workspace& w, int) -> const void* { return w.TEXTY.TITLE1.data(); }},
    Field{"TITLE2", FieldKind::Text, Extent::One, 1, 50,
          [](const Workspace& w, int) -> const void* { return w.TEXTY.TITLE2.data(); }},
};
// The title line is cut into 12 characters for TITLE1 and the next 50 for TITLE2; the record uses
// the same two fields.
constexpr std::array kReads1{SectionRead{Kind::Text, kTitles}, SectionRead{Kind::Line},
                             SectionRead{Kind::Line}};

// Section 2: the gear count, then one integer per gear.
constexpr std::array kGearCount{TOV_SCALAR(NGEAR)};
// The length of this list depends on NGEAR, so the count has to be read before it. The record
// holds both in one list.
constexpr std::array kGearIntegers{TOV_GEARS(S2A)};
constexpr std::array kRecord2{TOV_SCALAR(NGEAR), TOV_GEARS(S2A)};
constexpr std::array kReads2{SectionRead{Kind::Values, kGearCount},
                             SectionRead{Kind::Values, kGearIntegers}};

constexpr std::array kRecord3{TOV_SCALAR(MODULE), TOV_GEARS(TEETH), TOV_SCALAR(S3C), TOV_PAIRS(S3D),
                              TOV_GEARS(S3E)};
constexpr std::array kReads3{SectionRead{Kind::Values, kRecord3}};

constexpr std::array kRecord4{TOV_TEXT(S4TEXT)};
constexpr std::array kReads4{SectionRead{Kind::Text, kRecord4}};

// S3E stands here as well as in section 3, and both fields address the same workspace list.
constexpr std::array kRecord5{TOV_GEARS(S3E), TOV_GEARS(REFDIA), TOV_PAIRS(S5C), TOV_PAIRS(S5D)};
constexpr std::array kReads5{SectionRead{Kind::Values, kRecord5}};

// Section 6 ends with S6J, which is read and dropped.
constexpr std::array kValues6{angle(TOV_SCALAR(PRESSANG)),
                              TOV_GEARS(S6B),
                              TOV_GEARS(FILLET),
                              TOV_GEARS(TIPDIA),
                              TOV_GEARS(ROOTDIA),
                              TOV_PAIRS(S6F),
                              TOV_GEARS(SHIFT),
                              TOV_GEARS(S6H),
                              TOV_GEARS(S6I),
                              TOV_GEARS(S6J)};
// Drops the last of the ten values read, so the record has nine fields. S6J must stay last in
// kValues6: a field added after it would be dropped in its place, and S6J would be recorded.
constexpr std::span<const Field> kRecord6 = std::span(kValues6).first(kValues6.size() - 1);
constexpr std::array kReads6{SectionRead{Kind::Values, kValues6}};

constexpr std::array kRecord7{
    TOV_GEARS(BASEDIA), angle(TOV_SCALAR(S7B)), TOV_SCALAR(S7C), TOV_SCALAR(S7D), TOV_GEARS(S7E),
    TOV_GEARS(S7F),     TOV_PAIRS(S7G),         TOV_GEARS(S7H),  TOV_GEARS(S7I),  TOV_GEARS(S7J),
    TOV_GEARS(S7K),     TOV_GEARS(S7L),         TOV_GEARS(S7M)};
constexpr std::array kReads7{SectionRead{Kind::Values, kRecord7}};

// Section 8: nine lists, the gear codes one per line, then two reads of
// two lists each that are never recorded.
constexpr std::array kValues8{TOV_GEARS(S8A), TOV_GEARS(S8B), TOV_GEARS(S8C),
                              TOV_GEARS(S8D), TOV_GEARS(S8E), TOV_GEARS(S8F),
                              TOV_GEARS(S8G), TOV_GEARS(S8H), TOV_GEARS(S8I)};
// For reading, S8CODE is a list with one character per gear, taken from a line each; kRecord8
// describes the same member as a single text of its full width.
constexpr std::array kCodes8{per_gear_chars(list<&Workspace::S8CODE>("S8CODE", Extent::PerGear))};
constexpr std::array kValues8JK{TOV_GEARS(S8J), TOV_GEARS(S8K)};
constexpr std::array kValues8LM{TOV_GEARS(S8L), TOV_GEARS(S8M)};
constexpr std::array kRecord8{TOV_GEARS(S8A), TOV_GEARS(S8B),
                              TOV_GEARS(S8C), TOV_GEARS(S8D),
                              TOV_GEARS(S8E), TOV_GEARS(S8F),
                              TOV_GEARS(S8G), TOV_GEARS(S8H),
                              TOV_GEARS(S8I), per_gear_chars(TOV_TEXT(S8CODE))};
constexpr std::array kReads8{SectionRead{Kind::Values, kValues8}, SectionRead{Kind::Codes, kCodes8},
                             SectionRead{Kind::Values, kValues8JK},
                             SectionRead{Kind::Values, kValues8LM}};

// The entries of a pair table next to its diagonal, pair by pair.
constexpr std::array<std::string_view, 2> kS9PairParts{"S9PAIR(I,I+1)", "S9PAIR(I+1,I)"};
constexpr Field kS9Pair{"S9PAIR",
                        FieldKind::Float32,
                        Extent::PerPair,
                        2,
                        0,
                        [](const Workspace& w, int i) -> const void* {
                          // Two elements belong to each pair, in the order of kS9PairParts.
                          // Element 3 gives p = 1 and is odd, so it is S9PAIR[2][1], which is
                          // S9PAIR(3,2) counted from 1.
                          const int p = i / 2;
                          return i % 2 == 0 ? &w.S9PAIR[p][p + 1] : &w.S9PAIR[p + 1][p];
                        },
                        kS9PairParts};
constexpr std::array kRecord9{TOV_PAIRS(S9A), TOV_PAIRS(S9B), TOV_GEARS(S9C), TOV_GEARS(S9D),
                              TOV_PAIRS(S9E), kS9Pair,        TOV_PAIRS(S9F)};
constexpr std::array kReads9{SectionRead{Kind::Values, kRecord9}};

constexpr std::array kRecord10{TOV_GEARS(S10A), TOV_PAIRS(S10B), TOV_PAIRS(S10C), TOV_PAIRS(S10D),
                               TOV_PAIRS(S10E)};
constexpr std::array kReads10{SectionRead{Kind::Values, kRecord10}};

constexpr std::array<std::string_view, 4> kS11Parts{"S11A(I,I+1,I)", "S11A(I,I,I+1)",
                                                    "S11B(I,I+1,I)", "S11B(I,I,I+1)"};
constexpr std::array kRecord11{Field{"S11", FieldKind::Float32, Extent::PerPair, 4, 0,
                                     [](const Workspace& w, int i) -> const void* {
                                       // Four elements belong to each pair, two from S11A and then
                                       // two from S11B, in the order of kS11Parts. Element 6 gives
                                       // p = 1 and 6 % 4 = 2, so it is S11B[1][2][1], or
                                       // S11B(2,3,2) counted from 1.
                                       const int p = i / 4;
                                       const Table3& t = i % 4 < 2 ? w.S11A : w.S11B;
                                       return i % 2 == 0 ? &t[p][p + 1][p] : &t[p][p][p + 1];
                                     },
                                     kS11Parts}};
constexpr std::array kReads11{SectionRead{Kind::Values, kRecord11}};

constexpr std::array<std::string_view, 2> kSPairParts{"SPAIR(I,I+1,I)", "SPAIR(I,I,I+1)"};
// Every pair has a record of its own with two values, so the pair is fixed by P and the index
// picks the value. P = 1 gives SPAIR(2,3,2) and SPAIR(2,2,3) counted from 1.
template <int P>  // the pair's first gear, counted from 0
constexpr std::array kPairRecord{Field{"SPAIR", FieldKind::Float32, Extent::One, 2, 0,
                                       [](const Workspace& w, int i) -> const void* {
                                         return i == 0 ? &w.SPAIR[P][P + 1][P]
                                                       : &w.SPAIR[P][P][P + 1];
                                       },
                                       kSPairParts}};
template <int P>
constexpr std::array kPairReads{SectionRead{Kind::Values, kPairRecord<P>}};

constexpr std::array kRecordN11{TOV_PAIRS(SN11)};
constexpr std::array kReadsN11{SectionRead{Kind::Values, kRecordN11}};

constexpr std::array kRecordN12{TOV_GEARS(SN12A), TOV_GEARS(SN12B), TOV_GEARS(SN12C),
                                TOV_GEARS(SN12D), TOV_GEARS(SN12E), TOV_GEARS(SN12F)};
constexpr std::array kReadsN12{SectionRead{Kind::Values, kRecordN12}};

constexpr std::array kRecordFinal{TOV_GEARS(ADDEND),  TOV_GEARS(DEDEND), TOV_GEARS(CLEAR),
                                  TOV_GEARS(RFILLET), TOV_GEARS(RES5),   TOV_GEARS(RES6)};
constexpr std::array kReadsFinal{SectionRead{Kind::Values, kRecordFinal}};

// The empty entry 0 lets the section number serve as the index; having no reads, it never matches
// a lookup by name.
constexpr std::array<SectionSpec, 12> kFixed{{
    {},
    {"job titles", kReads1, kTitles},
    {"gear count and gear integers", kReads2, kRecord2},
    {"module and tooth numbers", kReads3, kRecord3},
    {"job text", kReads4, kRecord4},
    {"reference diameters", kReads5, kRecord5},
    {"gear dimensions", kReads6, kRecord6},
    {"base diameters and further gear data", kReads7, kRecord7},
    {"gear data and gear codes", kReads8, kRecord8},
    {"pair data", kReads9, kRecord9},
    {"further pair data", kReads10, kRecord10},
    {"pair tables", kReads11, kRecord11},
}};

// The entry at index k belongs to pair k + 1 and must use the templates with argument k. Raising
// kCapacity without adding rows would leave the new entries empty.
constexpr std::array<SectionSpec, kCapacity - 1> kPairs{{
    {"pair section of gears 1 and 2", kPairReads<0>, kPairRecord<0>},
    {"pair section of gears 2 and 3", kPairReads<1>, kPairRecord<1>},
    {"pair section of gears 3 and 4", kPairReads<2>, kPairRecord<2>},
    {"pair section of gears 4 and 5", kPairReads<3>, kPairRecord<3>},
    {"pair section of gears 5 and 6", kPairReads<4>, kPairRecord<4>},
}};

constexpr SectionSpec kN11{"pair values (section N+11)", kReadsN11, kRecordN11};
constexpr SectionSpec kN12{"tooth-profile definition (section N+12)", kReadsN12, kRecordN12};
constexpr SectionSpec kFinal{"tooth-profile coefficients (final section N+13)", kReadsFinal,
                             kRecordFinal};

}  // namespace

// Numbers outside 0 to 11 raise std::out_of_range; 0 gives the empty spec.
const SectionSpec& fixed_section(int number) {
  return kFixed.at(number);
}
// Pair 0 becomes index -1, which turns into a huge unsigned index, so at() throws for it as it
// does for pairs above 5.
const SectionSpec& pair_section(int pair) {
  return kPairs.at(pair - 1);
}
const SectionSpec& section_n11() {
  return kN11;
}
const SectionSpec& section_n12() {
  return kN12;
}
const SectionSpec& final_section() {
  return kFinal;
}

namespace {

// The pointer leads into the constant tables, so it stays valid for the whole run of the program.
const Field* field_in(const SectionSpec& spec, std::string_view name) {
  for (const SectionRead& read : spec.reads)
    for (const Field& field : read.fields)
      if (field.name == name) return &field;
  return nullptr;
}

}  // namespace

int section_reading(std::string_view name, std::int16_t n) {
  int number = 0;
  // The loop goes on after a match so that the later section wins: S3E sets 3 first and then 5.
  for (int s = 1; s < static_cast<int>(kFixed.size()); ++s)
    if (field_in(kFixed[s], name) != nullptr) number = s;
  const std::array<std::pair<const SectionSpec*, int>, 3> last{
      {{&kN11, n11_section_number(n)},
       {&kN12, n12_section_number(n)},
       {&kFinal, final_section_number(n)}}};
  // These numbers move with n: ADDEND gives 16 for 3 gears and 11 for n = -2.
  for (const auto& [spec, section] : last)
    if (field_in(*spec, name) != nullptr) number = section;
  return number;
}

// The first match in section order wins. S3E comes from section 3, with the same description as in
// section 5, and S8CODE comes in its one-per-gear form. All pair sections name their field SPAIR,
// so that name gives the field of pair 1.
const Field* field_named(std::string_view name) {
  for (const SectionSpec& spec : kFixed)
    if (const Field* field = field_in(spec, name)) return field;
  for (const SectionSpec& spec : kPairs)
    if (const Field* field = field_in(spec, name)) return field;
  for (const SectionSpec* spec : {&kN11, &kN12, &kFinal})
    if (const Field* field = field_in(*spec, name)) return field;
  return nullptr;
}

}  // namespace tov
