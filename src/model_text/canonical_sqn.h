// TOV.SQN written from a model: the canonical, commented text of a record
// file that converts back to the same bytes, and the skeleton of a new model.
// The layout follows the section reads of sections/records.h, so no list of
// names exists here of its own.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "../core/workspace.h"
#include "../sections/record_decoder.h"

namespace tov {

/// A record file that no complete run of tovconv leaves (or one whose values
/// no TOV.SQN can give); the message says why.
class NotARecordFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A model as a complete record file holds it.
struct RecordedModel {
  Workspace values;       ///< every record unpacked, in the order of a run
  GearList section3_S3E;  ///< S3E of record 3; values.S3E holds section 5's
};

/// The model of a complete record file of 0 to 6 gears, as the one decoder
/// gave it. Raises NotARecordFile for anything a complete run does not
/// leave beyond what the decoder refuses: a gear count outside 0 to 6,
/// bytes that are not zero after a record's data or in an unwritten pair
/// record, and gear codes after gear N.
RecordedModel recorded_model(const DecodedRecordFile& file);

/// decode_record_bytes of a complete file, then recorded_model; the
/// decoder's refusal is a NotARecordFile too.
RecordedModel decode_record_file(std::string_view bytes);

/// The canonical TOV.SQN of `model`: one marker per section in the order of
/// the run, one name per line, a comment after the last value of each read,
/// floats in the shortest form the reader takes back to the same bits, and in
/// the final section a null wherever the stored coefficient is the computed
/// one. `heading` goes before the first marker, one comment line each.
/// Raises NotARecordFile where no text reproduces the model.
std::string canonical_sqn(const RecordedModel& model, std::string_view heading = {});

/// decode_record_file, then canonical_sqn.
std::string canonical_sqn_of_records(std::string_view bytes, std::string_view heading = {});

/// A commented model of `gears` gears (1 to 6) in the canonical layout, with
/// plausible values: module 1, 20 teeth, 20 degrees, a standard basic rack.
std::string template_sqn(int gears);

/// The shortest decimal text that the free-format reader reads back to
/// exactly `value`, sign of zero included; more digits where the shortest
/// form does not read back. Raises NotARecordFile for NaN and infinities.
std::string reader_float_text(float value);

}  // namespace tov
