/*
 * Carries out the steps of a run plan: each finds its section, reads the values into the shared
 * workspace and writes a record from there. The opening sections supply NGEAR and S5C, from which
 * the remaining steps are planned, and the tooth profiles are computed just before the final
 * section. An observer, if given, follows the steps and may let the run go on after a failed one;
 * without it the first Failure ends the run.
 */
#include "sections/convert.h"

#include <array>
#include <span>
#include <string>

#include "core/failure.h"
#include "geometry/tooth_profile.h"
#include "input/free_format.h"
#include "input/section_locator.h"
#include "input/text_fields.h"
#include "sections/records.h"
#include "sections/run_plan.h"

namespace tov {
namespace {

// The longest free-format list of any section (section 7 at six gears).
constexpr std::size_t kMaxTargets = 10 * kCapacity + 2;

class Converter {
 public:
  Converter(TextInput& input, RecordSink& records, Workspace& workspace,
            ConversionObserver* observer = nullptr)
      : input_(input),
        locator_(input, observer),
        records_(records),
        w_(workspace),
        observer_(observer) {}

  void run() {
    // Sections 1 to 11 come first whatever N (section 2) and S5C (section
    // 5) hold; the rest of the plan follows from what they read.
    const PairList no_pairs{};
    const RunPlan opening = run_plan(0, no_pairs);
    for (const PlanStep& step : std::span(opening.steps).first(kFixedSections))
      section(step);
    // Must come after the opening steps, which this plan repeats and the loop skips. If an
    // observer let one of them fail, the plan rests on whatever the workspace then holds.
    const RunPlan plan = run_plan(w_.NGEAR, w_.S5C);
    for (const PlanStep& step : std::span(plan.steps).subspan(kFixedSections)) {
      // Specs are told apart by address, so the plan has to point at the very objects these
      // functions return.
      if (step.spec == &section_n11())
        w_.SN11.fill(0.0f);  // only entries a pair count covers are read
      if (step.spec == &final_section()) compute();
      section(step);
    }
    if (observer_ != nullptr) {
      observer_->steps_done();
      // All steps are over by now, so a bad marker further on is reported rather than thrown and
      // does not fail the finished run.
      try {
        locator_.scan_to_end();
      } catch (const Failure& failure) {
        observer_->late_failure(failure);
      }
    }
  }

 private:
  void compute() {
    if (observer_ == nullptr) {
      compute_tooth_profiles(w_);
      return;
    }
    observer_->computation_started();
    try {
      compute_tooth_profiles(w_);
    } catch (const Failure& failure) {
      // If the observer returns true, the final section still runs, on what the computation left
      // in the workspace.
      if (!observer_->step_failed(failure)) throw;
    }
  }

  // Every step has one shape, whatever its number: a number of 0 or less is
  // searched and read like any other, and only its record write fails.
  void section(const PlanStep& step) {
    const std::int16_t number = step.number;
    const SectionSpec& spec = *step.spec;
    try {
      if (observer_ == nullptr) {
        locator_.find(number);
      } else {
        observer_->section_started(number, spec);
        std::int16_t wanted = number;
        std::int16_t status = 0;
        locator_.find(wanted, status);
        // A missing marker does not end the step here: the observer is told, and the reads follow
        // from where the input stands.
        observer_->section_located(status == 0, input_.position());
      }
      for (const SectionRead& read : spec.reads)
        perform(read);
      // NGEAR is taken after the reads, so record 2 is laid out for the count that section 2 has
      // just read.
      write_record(records_, number, spec.record, w_, w_.NGEAR);
    } catch (Failure& failure) {
      // A step named further down is kept. The catch is by reference, so the rethrown failure
      // carries the name added here.
      if (failure.location().step.empty())
        failure.location().step = "section " + std::to_string(number);
      if (observer_ == nullptr || !observer_->step_failed(failure)) throw;
    }
  }

  void perform(const SectionRead& read) {
    // Codes are left out because the loop below announces each of their lines with its gear.
    if (observer_ != nullptr && read.kind != SectionRead::Kind::Codes)
      observer_->read_started(read, 0);
    switch (read.kind) {
      case SectionRead::Kind::Values:
        read_values(read.fields);
        break;
      case SectionRead::Kind::Text: {
        std::array<TextField, 2> fields;
        std::size_t count = 0;
        for (const Field& field : read.fields) {
          auto* chars = static_cast<char*>(element_ptr(field, w_, 0));
          fields.at(count++) = {field.text_width, {chars, field.text_width}};
        }
        read_text_line(input_, std::span(fields).first(count), observer_);
        break;
      }
      case SectionRead::Kind::Line:
        read_text_line(input_, {}, observer_);
        break;
      case SectionRead::Kind::Codes: {
        // One line per gear: a one-column field read again on each new line.
        const Field& codes = read.fields.front();
        const int count = entries(codes, w_.NGEAR);
        // With no gears one line is still read, into no field.
        if (count == 0) read_text_line(input_, {}, observer_);
        for (int i = 0; i < count; ++i) {
          if (observer_ != nullptr) observer_->read_started(read, i);
          const TextField field{1, {static_cast<char*>(element_ptr(codes, w_, i)), 1}};
          read_text_line(input_, std::span(&field, 1), observer_);
        }
        break;
      }
    }
  }

  // The targets are laid out before anything is read. A list read together with NGEAR would get
  // the length of the old count, so the count needs an earlier read of its own.
  void read_values(std::span<const Field> fields) {
    std::array<Target, kMaxTargets> targets;
    std::size_t count = 0;
    for (const Field& field : fields) {
      const int n = elements(field, w_.NGEAR);
      for (int i = 0; i < n; ++i) {
        void* element = element_ptr(field, w_, i);
        // Every kind but Int16 is taken as a float, so a Values read must not hold Text fields.
        targets.at(count++) = field.kind == FieldKind::Int16
                                  ? Target(*static_cast<std::int16_t*>(element))
                                  : Target(*static_cast<float*>(element));
      }
    }
    read_free_format(input_, std::span(targets).first(count), observer_);
    check_gear_count();
  }

  // Checked after every read, so that no later read fills a list past its room.
  void check_gear_count() const {
    // Only the upper bound is checked: zero and negative counts pass and make the lists empty.
    if (w_.NGEAR > kCapacity) {
      throw Failure(Error::GearCount, "gear count " + std::to_string(w_.NGEAR) +
                                          " is above 6, the most gears a train may have");
    }
  }

  TextInput& input_;
  SectionLocator locator_;
  RecordSink& records_;
  Workspace& w_;
  ConversionObserver* observer_;
};

}  // namespace

std::int16_t add16(std::int16_t a, std::int16_t b) {
  // The sum is formed in int, so it cannot wrap before the test: 32767 + 1 gives 32768 and raises.
  const int sum = a + b;
  if (sum < INT16_MIN || sum > INT16_MAX) {
    throw Failure(Error::IntOverflow,
                  "16-bit overflow computing " + std::to_string(a) + " + " + std::to_string(b));
  }
  return static_cast<std::int16_t>(sum);
}

void convert(TextInput& input, RecordSink& records, Workspace& workspace) {
  Converter(input, records, workspace).run();
}

void convert(TextInput& input, RecordSink& records, Workspace& workspace,
             ConversionObserver& observer) {
  Converter(input, records, workspace, &observer).run();
}

}  // namespace tov
