#include "model_text/canonical_sqn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/bit_cast.h"
#include "core/failure.h"
#include "core/float_text.h"
#include "geometry/sine_cosine.h"
#include "geometry/tooth_profile.h"
#include "input/free_format.h"
#include "input/section_locator.h"
#include "output/record_layout.h"
#include "sections/record_decoder.h"
#include "sections/records.h"
#include "sections/run_plan.h"

namespace tov {
namespace {

// The column where the comment after a read's last value starts.
constexpr std::size_t kCommentColumn = 36;
constexpr std::string_view kNotKept = "not kept in TOV.INT";

[[noreturn]] void refuse(const std::string& message) {
  throw NotARecordFile(message);
}

std::string record_name(int number) {
  return "record " + std::to_string(number);
}

bool same_bits(float a, float b) {
  return bit_cast<std::uint32_t>(a) == bit_cast<std::uint32_t>(b);
}

bool reads_back(const std::string& text, float value) {
  try {
    return same_bits(parse_float_value(text), value);
  } catch (const Failure&) {
    return false;  // out of range as a double, such as 3.4028235e+38
  }
}

// Every section a complete run reads, in the order it reads them; a number
// read twice (N of 0 or less) appears once.
std::vector<PlanStep> run_order(const Workspace& w) {
  std::vector<PlanStep> steps;
  for (const PlanStep& step : run_plan(w.NGEAR, w.S5C).steps) {
    const bool seen = std::any_of(steps.begin(), steps.end(),
                                  [&](const PlanStep& s) { return s.number == step.number; });
    if (!seen) steps.push_back(step);
  }
  return steps;
}

bool in_record(const SectionSpec& spec, const Field& field) {
  return std::any_of(spec.record.begin(), spec.record.end(),
                     [&](const Field& f) { return f.name == field.name; });
}

std::string value_text(const Workspace& w, const Field& field, int index) {
  if (field.kind == FieldKind::Int16) {
    std::int16_t value;
    std::memcpy(&value, field.element(w, index), sizeof value);
    return std::to_string(value);
  }
  float value;
  std::memcpy(&value, field.element(w, index), sizeof value);
  return reader_float_text(value);
}

std::string range(std::string_view what, int count, bool pairs) {
  const auto entry = [&](int i) {
    return pairs ? std::to_string(i) + "-" + std::to_string(i + 1) : std::to_string(i);
  };
  if (count == 1) return std::string(what) + " " + entry(1);
  return std::string(what) + "s " + entry(1) + " to " + entry(count);
}

// What one line of a read holds, for the comment after the read.
std::string describe(const SectionSpec& spec, const Field& field, std::int16_t n) {
  std::string text;
  if (field.parts.empty()) {
    text = std::string(field.name);
  } else {
    for (std::string_view part : field.parts)
      text += (text.empty() ? "" : " ") + std::string(part);
  }
  const int count = entries(field, n);
  std::vector<std::string> notes;
  if (field.extent == Extent::PerGear) notes.push_back(range("gear", count, false));
  if (field.extent == Extent::PerPair) {
    notes.push_back(range("pair", count, true) + (field.group > 1 ? ", a line each" : ""));
  }
  if (field.unit == Unit::Radians) notes.push_back("radians");
  if (!in_record(spec, field)) notes.push_back(std::string(kNotKept) + ": placeholder");
  for (std::size_t i = 0; i < notes.size(); ++i)
    text += (i == 0 ? " (" : ", ") + notes[i] + (i + 1 == notes.size() ? ")" : "");
  return text;
}

void end_line(std::string& out, std::string& line, const std::string& comment) {
  if (!comment.empty()) {
    line.append(line.size() < kCommentColumn ? kCommentColumn - line.size() : 2, ' ');
    line += "! " + comment;
  }
  out += line + "\n";
  line.clear();
}

class SqnWriter {
 public:
  explicit SqnWriter(const RecordedModel& model) : model_(model), n_(model.values.NGEAR) {
    // What a run computes before it reads the final section, from the
    // values the records hold; the final section writes only where its
    // stored value differs from this.
    computed_ = std::make_unique<Workspace>(model.values);
    for (GearList* list : {&computed_->ADDEND, &computed_->DEDEND, &computed_->CLEAR,
                           &computed_->RFILLET, &computed_->RES5, &computed_->RES6})
      list->fill(0.0f);
    try {
      compute_tooth_profiles(*computed_);
    } catch (const Failure& failure) {
      refuse("the tooth-profile computation fails on the values of this file (" +
             failure.message() + "), so no complete run of tovconv left it");
    }
    section3_ = std::make_unique<Workspace>(model.values);
    section3_->S3E = model.section3_S3E;
  }

  // The text of one section, from its marker line on. `free_line`, if not
  // empty, takes the place of the section's first line that is not read.
  std::string section(const PlanStep& step, std::string_view free_line = {}) {
    std::string out = "[rec=" + std::to_string(step.number) + "]\n";
    const Workspace& w = step.number == 3 ? *section3_ : model_.values;
    const bool final = step.spec == &final_section();
    for (std::size_t r = 0; r < step.spec->reads.size(); ++r) {
      const SectionRead& read = step.spec->reads[r];
      const bool last = r + 1 == step.spec->reads.size();
      switch (read.kind) {
        case SectionRead::Kind::Values:
          values(out, *step.spec, read, w, final, last && step.number == 11 ? left_out() : "");
          break;
        case SectionRead::Kind::Text:
          text_line(out, read, w);
          break;
        case SectionRead::Kind::Line:
          if (!free_line.empty()) {
            out += free_line;
            free_line = {};
          } else {
            out += "(free line, " + std::string(kNotKept) + ")\n";
          }
          break;
        case SectionRead::Kind::Codes:
          codes(out, read, w);
          break;
      }
    }
    return out;
  }

  // The line a Text read takes, as the locator would scan it.
  static std::string text_of(const SectionRead& read, const Workspace& w) {
    std::string line;
    for (const Field& field : read.fields) {
      const char* chars = static_cast<const char*>(field.element(w, 0));
      line.append(chars, field.text_width);
    }
    return line;
  }

 private:
  void values(std::string& out, const SectionSpec& spec, const SectionRead& read,
              const Workspace& w, bool final, const std::string& note) {
    std::string comment;
    std::size_t line_start = out.size();
    const auto new_line = [&] {
      out += '\n';
      line_start = out.size();
    };
    for (const Field& field : read.fields) {
      const int count = entries(field, n_);
      if (count == 0) continue;
      if (!comment.empty()) {
        new_line();
        comment += "; ";
      }
      comment += describe(spec, field, n_);
      for (int e = 0; e < count; ++e) {
        if (e > 0 && field.group > 1) new_line();  // a line per entry of a group
        for (int part = 0; part < field.group; ++part) {
          const int index = e * field.group + part;
          if (out.size() > line_start) out += ' ';
          if (final) {
            // A null (a lone comma) keeps what the computation gave.
            float stored, computed;
            std::memcpy(&stored, field.element(w, index), sizeof stored);
            std::memcpy(&computed, field.element(*computed_, index), sizeof computed);
            if (!same_bits(stored, computed)) out += reader_float_text(stored);
            out += ',';
          } else {
            out += value_text(w, field, index);
          }
        }
      }
    }
    if (comment.empty()) {
      // A read of no values still passes over one line.
      out += "(no values for " + std::to_string(n_) + (n_ == 1 ? " gear)" : " gears)");
    } else if (final) {
      comment += "; a lone comma keeps the computed value";
    }
    if (!note.empty()) comment += (comment.empty() ? "" : "; ") + note;
    std::string last_line = out.substr(line_start);
    out.resize(line_start);
    end_line(out, last_line, comment);
  }

  void text_line(std::string& out, const SectionRead& read, const Workspace& w) {
    for (const Field& field : read.fields) {
      const char* chars = static_cast<const char*>(field.element(w, 0));
      if (std::find_if(chars, chars + field.text_width,
                       [](char c) { return c == '\n' || c == '\r'; }) != chars + field.text_width)
        refuse(std::string(field.name) + " holds a line end, which no line of TOV.SQN can hold");
    }
    // Everything after the fields' columns is not read.
    std::string comment;
    std::size_t column = 1;
    for (const Field& field : read.fields) {
      comment += (comment.empty() ? "" : ", ") + std::string(field.name) + " (columns " +
                 std::to_string(column) + "-" + std::to_string(column + field.text_width - 1) + ")";
      column += field.text_width;
    }
    std::string line = text_of(read, w);
    line += "  ! " + comment;
    out += line + "\n";
  }

  void codes(std::string& out, const SectionRead& read, const Workspace& w) {
    const Field& field = read.fields.front();
    const int count = entries(field, n_);
    if (count == 0) {
      out += "(no gear codes for " + std::to_string(n_) + " gears)\n";
      return;
    }
    for (int i = 0; i < count; ++i) {
      const char code = *static_cast<const char*>(field.element(w, i));
      if (code == '\n' || code == '\r')
        refuse(std::string(field.name) + " holds a line end, which no line of TOV.SQN can hold");
      std::string line(1, code);
      if (i + 1 < count) {
        out += line + "\n";
        continue;
      }
      line += "  ! " + std::string(field.name) + ": the code of " + range("gear", count, false) +
              ", one line each, its first character";
      out += line + "\n";
    }
  }

  // The pair sections a run does not read, said once after section 11.
  std::string left_out() const {
    std::string note;
    for (int pair : run_plan(n_, model_.values.S5C).pairs_left_out) {
      const float s5c = model_.values.S5C[pair - 1];
      note += (note.empty() ? "" : "; ") + std::string("section ") +
              std::to_string(pair_section_number(pair)) + " (pair " + std::to_string(pair) + "-" +
              std::to_string(pair + 1) + ") left out: S5C " + reader_float_text(s5c) +
              " is not above 2.0";
    }
    return note;
  }

  const RecordedModel& model_;
  std::int16_t n_;
  std::unique_ptr<Workspace> computed_;
  std::unique_ptr<Workspace> section3_;
};

// What the locator makes of a text line that begins like a marker line: the
// number it reads, or nothing when the line would stop every scan that
// passes it.
std::optional<int> marker_reading(const std::string& line) {
  char scan[10];
  std::memset(scan, ' ', sizeof scan);
  std::memcpy(scan, line.data(), std::min(line.size(), sizeof scan));
  try {
    return marker_number(scan).value();
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

std::string reader_float_text(float value) {
  if (!std::isfinite(value)) refuse("a value is a NaN or an infinity, which no TOV.SQN can give");
  if (value == 0.0f && std::signbit(value)) {
    // A written -0 reads as +0.0; only an underflow gives -0.0.
    return "-1e-50";
  }
  std::string text = shortest_float(value);
  if (reads_back(text, value)) return text;
  // The reader rounds through a double and tests the magnitude there: add
  // digits until the double lies on the right side.
  for (int precision = 1; precision <= 17; ++precision) {
    text = fmt::format("{:.{}e}", static_cast<double>(value), precision);
    if (reads_back(text, value)) return text;
  }
  refuse("no decimal text reads back as the float " + shortest_float(value));
}

RecordedModel recorded_model(const DecodedRecordFile& file) {
  // Record 2 holds zero bytes where the count is not recorded.
  const std::int16_t n = file.gears_recorded ? file.gears : 0;
  if (n < 0 || n > kCapacity)
    refuse("the gear count NGEAR is " + std::to_string(n) + ", outside 0 to 6");
  if (file.records.size() != static_cast<std::size_t>(final_section_number(n))) {
    refuse("the file holds " + std::to_string(file.records.size()) + " records, a file for " +
           std::to_string(n) + " gears holds " + std::to_string(final_section_number(n)));
  }
  for (const DecodedRecord& record : file.records) {
    if (record.nonzero_fill == 0) continue;
    refuse(record_name(record.number) + (record.written
                                             ? " has bytes that are not zero after its data"
                                             : " is a pair record that no run writes (its S5C is "
                                               "not above 2.0) but holds bytes that are not zero"));
  }
  auto model = std::make_unique<RecordedModel>();
  model->values = *file.values;
  model->section3_S3E = file.record(3).values->S3E;
  // Gear codes after gear N stay 0x00 in every run.
  for (int i = gear_entries(n); i < kCapacity; ++i)
    if (model->values.S8CODE[i] != '\0')
      refuse(record_name(8) + ": a gear code after gear N is not 0x00");
  return std::move(*model);
}

RecordedModel decode_record_file(std::string_view bytes) {
  try {
    return recorded_model(decode_record_bytes(bytes, RecordsExpected::Complete));
  } catch (const RecordFileError& error) {
    refuse(error.what());
  }
}

std::string canonical_sqn(const RecordedModel& model, std::string_view heading) {
  SqnWriter writer(model);
  std::string out;
  std::size_t start = 0;
  while (start < heading.size()) {
    const std::size_t end = std::min(heading.find('\n', start), heading.size());
    std::string_view line = heading.substr(start, end - start);
    if (line.starts_with("[rec=")) out += ' ';  // never a marker
    out += std::string(line) + "\n";
    start = end + 1;
  }

  // A text line that begins like a marker line is passed over by every
  // search for a marker below it, so its section goes after all others. Of
  // two such sections, the first must read as a good marker of another
  // number, or the run could not find the second.
  std::string body;
  struct Deferred {
    PlanStep step;
    std::optional<int> reading;
    std::string text;
  };
  std::vector<Deferred> deferred;
  for (const PlanStep& step : run_order(model.values)) {
    std::string text = writer.section(step);
    std::optional<std::string> marker_like;
    for (const SectionRead& read : step.spec->reads) {
      if (read.kind != SectionRead::Kind::Text) continue;
      const std::string line = SqnWriter::text_of(read, model.values);
      if (line.starts_with("[rec=")) marker_like = line;
    }
    if (marker_like) {
      deferred.push_back({step, marker_reading(*marker_like), std::move(text)});
    } else {
      body += text;
    }
  }
  const auto by_number = [](const Deferred& a, const Deferred& b) {
    return a.step.number < b.step.number;
  };
  std::sort(deferred.begin(), deferred.end(), by_number);
  const auto findable = [&] {
    for (std::size_t j = 0; j < deferred.size(); ++j)
      for (std::size_t i = 0; i < j; ++i)
        if (!deferred[i].reading || *deferred[i].reading == deferred[j].step.number) return false;
    return true;
  };
  bool placed = findable();
  while (!placed && std::next_permutation(deferred.begin(), deferred.end(), by_number))
    placed = findable();
  std::string note;
  if (placed) {
    for (const Deferred& d : deferred)
      body += d.text;
  } else {
    // Two texts, each passed by the search for the other's section. A run
    // can still have found both if one text line was the other's marker:
    // the marked section's line then follows it directly, as a line the
    // first section does not read, or as its own next line.
    std::sort(deferred.begin(), deferred.end(), by_number);
    for (int k = 0; k < 2 && !placed; ++k) {
      const Deferred& marker = deferred[k];
      const Deferred& marked = deferred[1 - k];
      if (marker.reading != marked.step.number) continue;
      const std::string marked_lines = marked.text.substr(marked.text.find('\n') + 1);
      const auto& reads = marker.step.spec->reads;
      const auto text_read = std::find_if(reads.begin(), reads.end(), [](const SectionRead& r) {
        return r.kind == SectionRead::Kind::Text;
      });
      if (text_read + 1 == reads.end()) {
        body += marker.text + marked_lines;
      } else if ((text_read + 1)->kind == SectionRead::Kind::Line) {
        body += writer.section(marker.step, marked_lines);
      } else {
        continue;
      }
      note = "Section " + std::to_string(marked.step.number) +
             " has no marker line of its own: the text line of section " +
             std::to_string(marker.step.number) + " reads as its marker.\n";
      placed = true;
    }
  }
  if (!placed) {
    refuse("the texts of sections " + std::to_string(deferred.front().step.number) + " and " +
           std::to_string(deferred.back().step.number) +
           " both begin like marker lines that stop a search passing them, so no run finds both");
  }
  if (!deferred.empty()) {
    out += "Section";
    for (std::size_t i = 0; i < deferred.size(); ++i)
      out += (i == 0 ? " " : " and ") + std::to_string(deferred[i].step.number);
    out += " stands last: its text line begins like a marker line.\n" + note;
  }
  return out + body;
}

std::string canonical_sqn_of_records(std::string_view bytes, std::string_view heading) {
  const auto model = std::make_unique<RecordedModel>(decode_record_file(bytes));
  return canonical_sqn(*model, heading);
}

std::string template_sqn(int gears) {
  if (gears < 1 || gears > kCapacity) refuse("a template has 1 to 6 gears");
  auto model = std::make_unique<RecordedModel>();
  Workspace& w = model->values;
  const auto text = [](auto& field, std::string_view value) {
    std::fill(field.begin(), field.end(), ' ');
    std::copy_n(value.begin(), std::min(value.size(), field.size()), field.begin());
  };
  const int n = gears;
  text(w.TEXTY.TITLE1, "MODEL");
  text(w.TEXTY.TITLE2,
       "Train of " + std::to_string(n) + (n == 1 ? " spur gear" : " spur gears") + ", module 1");
  text(w.S4TEXT, "MATERIAL");
  w.NGEAR = static_cast<std::int16_t>(n);
  constexpr float kModule = 1.0f;
  constexpr float kTeeth = 20.0f;
  constexpr float kPressureAngle = 0.34906584f;  // 20 degrees
  const double reference = kModule * kTeeth;
  w.MODULE = kModule;
  for (int g = 0; g < n; ++g) {
    w.S2A[g] = 1;
    w.TEETH[g] = kTeeth;
    w.REFDIA[g] = static_cast<float>(reference);
    // A standard basic rack: addendum 1, dedendum 1.25, root fillet 0.38.
    w.TIPDIA[g] = static_cast<float>(reference + 2.0 * kModule);
    w.ROOTDIA[g] = static_cast<float>(reference - 2.5 * kModule);
    w.FILLET[g] = 0.38f;
    w.BASEDIA[g] = static_cast<float>(reference * sine_cosine(kPressureAngle).cosine);
    w.S8CODE[g] = 'P';
    // The standard basic rack by its coefficients (flag 0): SN12A below 1.0
    // is the clearance and SN12B the dedendum, so the profile holds no
    // second tip diameter that editing TIPDIA could leave behind. A single
    // gear has no mate to take its addendum from: it keeps its tip diameter
    // in SN12A, which the check compares with TIPDIA.
    w.SN12A[g] = n == 1 ? w.TIPDIA[g] : 0.25f;
    w.SN12B[g] = 1.25f;
  }
  for (int p = 0; p + 1 < n; ++p)
    w.S5C[p] = 1.0f;  // above 2.0 would call for the pair's section
  w.PRESSANG = kPressureAngle;
  w.S7B = kPressureAngle;
  model->section3_S3E = w.S3E;
  compute_tooth_profiles(w);
  return canonical_sqn(*model, "Model of " + std::to_string(n) + (n == 1 ? " gear" : " gears") +
                                   " from tovconv --template " + std::to_string(n) +
                                   ". It converts as it stands; edit the values.\n"
                                   "Each read ends at its line with a \"!\": what follows the "
                                   "last value of a read is not read.");
}

}  // namespace tov
