#include "check/failure_diagnostics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "core/escape.h"

namespace tov {
namespace {

// Whose value an input of the computation is.
enum class Of : std::uint8_t { Train, Gear, Mate };

struct BlamedInput {
  std::string_view name;
  int section;  // kSectionN12 for section N+12
  Of of;
};

constexpr int kSectionN12 = -12;

// The inputs of each quantity of the tooth-profile computation, the likeliest
// cause first: a failure points at the first input that was read from a
// place, with notes at the next ones. A MODULE of 0 goes first whatever the
// quantity.
struct Blame {
  ProfileQuantity quantity;
  std::array<BlamedInput, 6> inputs;
};

constexpr BlamedInput kModule{"MODULE", 3, Of::Train};
constexpr BlamedInput kRefdia{"REFDIA", 5, Of::Gear};
constexpr BlamedInput kShift{"SHIFT", 6, Of::Gear};
constexpr BlamedInput kTipdia{"TIPDIA", 6, Of::Gear};
constexpr BlamedInput kRootdia{"ROOTDIA", 6, Of::Gear};
constexpr BlamedInput kPressang{"PRESSANG", 6, Of::Train};
constexpr BlamedInput kSn12a{"SN12A", kSectionN12, Of::Gear};

constexpr std::array kBlames{
    Blame{ProfileQuantity::AddendumFromTipDiameter, {kTipdia, kModule, kRefdia, kShift}},
    Blame{ProfileQuantity::AddendumFromSn12a, {kSn12a, kModule, kRefdia, kShift}},
    Blame{ProfileQuantity::AddendumFromMate, {BlamedInput{"SN12B", kSectionN12, Of::Mate}, kSn12a}},
    Blame{ProfileQuantity::Clearance,
          {BlamedInput{"SN12B", kSectionN12, Of::Gear}, kSn12a, kModule, kRefdia, kShift}},
    Blame{ProfileQuantity::AddendumHeight, {kTipdia, kModule, kRefdia, kShift}},
    Blame{ProfileQuantity::DedendumHeight, {kRootdia, kModule, kRefdia, kShift}},
    Blame{ProfileQuantity::Dedendum, {kRootdia, kModule, kRefdia, kShift}},
    Blame{ProfileQuantity::Fillet, {kPressang, kTipdia, kRootdia, kModule, kRefdia, kShift}},
    Blame{ProfileQuantity::FilletLimit, {kPressang, kTipdia, kRootdia, kModule, kRefdia, kShift}},
};

std::vector<BlamedInput> blamed_inputs(ProfileQuantity quantity, bool module_zero) {
  std::vector<BlamedInput> inputs;
  for (const Blame& blame : kBlames) {
    if (blame.quantity != quantity) continue;
    for (const BlamedInput& input : blame.inputs)
      if (!input.name.empty()) inputs.push_back(input);
  }
  if (module_zero) {
    std::erase_if(inputs, [](const BlamedInput& i) { return i.name == kModule.name; });
    inputs.insert(inputs.begin(), kModule);
  }
  return inputs;
}

}  // namespace

FailureDiagnostics::FailureDiagnostics(CheckContext& context, CheckResult& result,
                                       Provenance& values, Diagnostics& diagnostics,
                                       const MarkerLint& markers)
    : context_(context),
      result_(result),
      values_(values),
      diagnostics_(diagnostics),
      markers_(markers) {}

void FailureDiagnostics::value_rejected(std::size_t target, const InputSpan& where,
                                        std::string_view text) {
  pending_reject_ = Rejected{target, where, std::string(text)};
}

bool FailureDiagnostics::step_failed(const Failure& failure) {
  const Error error = failure.error();
  Diagnostic d = diagnostics_.error(failure);
  const std::optional<std::uint64_t> line = failure.location().line;
  const std::int16_t number = context_.number;
  if (context_.computing && context_.spec == nullptr) {
    describe_computation_failure(failure, d);
  } else if (pending_reject_ && line && pending_reject_->where.line == *line) {
    describe_rejected(failure, d);
  } else if (error == Error::EndOfFile && !context_.located && context_.spec != nullptr) {
    d.message = context_.section_name() + " is missing: no line [rec=" + std::to_string(number) +
                "] in the file";
    for (const MarkerLint::NearMiss& miss : markers_.near_misses()) {
      if (miss.number == number && d.notes.size() < 4)
        d.notes.push_back(diagnostics_.note(miss.where, "this line is almost its marker"));
    }
  } else if (error == Error::EndOfFile && context_.read != nullptr &&
             context_.read->kind == SectionRead::Kind::Values) {
    d.message = context_.read_subject() + " needs " + context_.count_text() +
                " values; the read took " + std::to_string(context_.settled) +
                " and reached the end of the file";
    diagnostics_.note_gear_count(d);
  } else if (error == Error::EndOfFile) {
    d.message = context_.section_name() + " ends with the file: it needs more lines (" +
                failure.message() + ")";
  } else if (error == Error::GearCount || error == Error::RecordNumber ||
             error == Error::IntOverflow) {
    // The gear count is the cause: point at it.
    if (const ValueProvenance* n = values_.find(2, "NGEAR", {}); n != nullptr && n->where.line) {
      diagnostics_.place_at(d, *n);
      d.section = 2;
      d.name = "NGEAR";
    }
  } else if (line && context_.bracket && context_.bracket->line == *line) {
    diagnostics_.place(d, {context_.bracket->line, context_.bracket->offset, 1, 10});
    d.hint = std::string(find_rule(d.code)->hint);
  } else if (line) {
    diagnostics_.place(d, {*line, values_.line_offset_of(*line), 1, 1});
  }
  pending_reject_.reset();
  context_.section_failed = true;
  values_.section_failed();
  // A repeat of the same error (a bad marker that every later search meets
  // again) says nothing new.
  const bool repeated = line && seen_errors_.count({d.code, *line}) != 0;
  if (line) seen_errors_.insert({d.code, *line});
  ++context_.failed_sections[number];
  if (!repeated) diagnostics_.add(std::move(d));

  const bool gear_count_unknown =
      number == 2 && !values_.gear_count_read() && error != Error::GearCount;
  if (error == Error::GearCount || error == Error::IntOverflow || error == Error::RecordNumber ||
      error == Error::InputRead || gear_count_unknown) {
    result_.stopped = true;
    diagnostics_.add_note(error == Error::InputRead
                              ? "the check stops here: the file cannot be read"
                              : "the check stops here: the gear count sets the length of every "
                                "later list and the numbers of the last sections, so they cannot "
                                "be read");
    return false;
  }
  return true;
}

void FailureDiagnostics::describe_rejected(const Failure& failure, Diagnostic& d) {
  const Rejected& r = *pending_reject_;
  diagnostics_.place(d, r.where);
  const ValueProvenance target = values_.describe_target(r.target);
  d.name = target.name;
  d.index = target.index;
  const bool word = !r.text.empty() && std::isalpha(static_cast<unsigned char>(r.text[0]));
  const bool marker = r.text.starts_with("[rec=");
  if (marker || (word && r.target > 0)) {
    d.message = context_.read_subject() + " needs " + context_.count_text() +
                " values; the read took " + std::to_string(r.target) + " and ran into " +
                (marker ? "the marker on line " + std::to_string(r.where.line)
                        : "the text " + quoted(r.text, Escape::ReportText) + " on line " +
                              std::to_string(r.where.line));
    d.hint = "a value is missing before it (the next one would be " + target.label +
             "), or one line holds too many values";
    diagnostics_.note_gear_count(d);
    return;
  }
  d.message = target.label + ": " + failure.message();
  if (failure.error() == Error::BadReal && !word && r.text.find(',') == std::string::npos)
    d.hint = std::string(find_rule(d.code)->hint);
}

void FailureDiagnostics::describe_computation_failure(const Failure& failure, Diagnostic& d) {
  const Location& where = failure.location();
  const Workspace& w = context_.w;
  d.section = 0;
  d.message = where.step + ": " + failure.message();
  const int gear = where.gear > 0 ? where.gear : 1;
  bool placed = false;
  for (const BlamedInput& input : blamed_inputs(where.quantity, w.MODULE == 0.0f)) {
    const int section = input.section == kSectionN12 ? w.NGEAR + 12 : input.section;
    std::vector<int> index;
    if (input.of == Of::Gear) index = {gear};
    if (input.of == Of::Mate) index = {where.mate};
    const ValueProvenance* value = values_.find(section, input.name, index);
    if (value == nullptr || value->where.line == 0) continue;
    if (!placed) {
      diagnostics_.place_at(d, *value);
      d.section = value->section;
      d.name = value->name;
      d.index = value->index;
      placed = true;
      continue;
    }
    if (d.notes.size() < 4)
      d.notes.push_back(diagnostics_.note(values_.span_of(*value),
                                          value->label + " is " + value->text + " here"));
  }
  if (w.MODULE == 0.0f) d.hint = "MODULE is 0: the coefficients are in units of the module";
}

}  // namespace tov
