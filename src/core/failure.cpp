/*
 * Turns a Failure into the report text and exit status of a run. A constant table holds one row
 * per error at the index of its enumerator, so a lookup is a plain array access, and a
 * compile-time check guards that order. The report takes code and operation from the row, but
 * place and message from the Failure, so the location has to be filled in before the report is
 * built. The out-of-memory report is fixed text that bypasses the table.
 */
#include "core/failure.h"

#include <array>

namespace tov {
namespace {

constexpr std::string_view kReadInput = "READ(TOV.SQN)";

// Rows follow the enumerators of Error, not the codes: EndOfFile has the value 8, so F2001 stands
// at index 8, while F1009 and F1010 come last. A new row goes at the position of its enumerator.
constexpr std::array kErrors{
    ErrorInfo{Error::OutputInquire, "F1001", "INQUIRE(TOV.INT)", 1,
              "the existence of an old TOV.INT could not be tested"},
    ErrorInfo{Error::OutputDelete, "F1002", "DELETE(TOV.INT)", 1,
              "the old TOV.INT could not be deleted (for example a directory)"},
    ErrorInfo{Error::OutputCreate, "F1003", "CREATE(TOV.INT)", 1, "TOV.INT could not be created"},
    ErrorInfo{Error::InputOpen, "F1004", "OPEN(TOV.SQN)", 1,
              "TOV.SQN could not be opened or created, or is not a regular file"},
    ErrorInfo{Error::InputRead, "F1005", kReadInput, 1, "the system refused to read TOV.SQN"},
    ErrorInfo{Error::OutputWrite, "F1006", "WRITE(TOV.INT)", 1,
              "a record could not be written in full (for example a full disk)"},
    ErrorInfo{Error::OutputClose, "F1007", "CLOSE(TOV.INT)", 1, "TOV.INT could not be closed"},
    ErrorInfo{Error::InputClose, "F1008", "CLOSE(TOV.SQN)", 1, "TOV.SQN could not be closed"},
    ErrorInfo{Error::EndOfFile, "F2001", kReadInput, 1,
              "TOV.SQN ended while a section was read (a missing section or too few lines)"},
    ErrorInfo{Error::BadMarker, "F2002", kReadInput, 1,
              "a marker line [rec=...] whose number field is not a number"},
    ErrorInfo{Error::BadInteger, "F2101", kReadInput, 1,
              "a value read into an integer is not an integer"},
    ErrorInfo{Error::IntegerRange, "F2102", kReadInput, 1,
              "an integer value lies outside -32768 to 32767"},
    ErrorInfo{Error::BadReal, "F2103", kReadInput, 1,
              "a value read into a real is not a real number (often: too few values, so the read "
              "ran into the next marker)"},
    ErrorInfo{Error::RealRange, "F2104", kReadInput, 1,
              "a real value is too large for a 32-bit float"},
    ErrorInfo{Error::BadRepeat, "F2105", kReadInput, 1,
              "a repeat r*v with a count of zero or none, or with a second star"},
    ErrorInfo{Error::NotANumber, "F2106", kReadInput, 1,
              "quoted text or a parenthesised pair where a number belongs"},
    ErrorInfo{Error::ValueTooLong, "F2107", kReadInput, 1, "a value longer than 100 characters"},
    ErrorInfo{Error::RecordNumber, "F3001", "RECORD", 1,
              "a section or record number of 0 or less (a negative gear count)"},
    ErrorInfo{Error::RecordTooLong, "F3002", "RECORD", 1,
              "a record list longer than 300 bytes; its first 300 bytes were written"},
    ErrorInfo{Error::GearCount, "F3003", "INDEX", 1,
              "the gear count is above 6, the capacity of every gear list"},
    ErrorInfo{Error::IntOverflow, "F3004", "OVERFLOW", 1,
              "a 16-bit count, section number or record number overflowed"},
    ErrorInfo{Error::FpInvalid, "M6101", "MATH", 129,
              "invalid floating-point operation (for example 0/0)"},
    ErrorInfo{Error::FpDivByZero, "M6103", "MATH", 131, "floating-point division by zero"},
    ErrorInfo{Error::FpOverflow, "M6104", "MATH", 132, "a result too large for a 32-bit float"},
    ErrorInfo{Error::MathArgument, "M6201", "MATH", 1,
              "sine or cosine of an angle too large to reduce"},
    ErrorInfo{Error::OutputReplaced, "F1009", "INQUIRE(TOV.INT)", 1,
              "TOV.INT was removed, replaced or changed by another program while the run wrote it"},
    ErrorInfo{Error::OutOfMemory, "F1010", "ALLOCATE", 1,
              "the system refused memory the run needed (for example a memory limit)"},
};

// Stops the build when a row is out of place, for example after two are swapped; otherwise a
// failure would be reported with another error's code and exit status.
static_assert([] {
  for (std::size_t i = 0; i < kErrors.size(); ++i)
    if (static_cast<std::size_t>(kErrors[i].error) != i) return false;
  return true;
}());

}  // namespace

std::span<const ErrorInfo> error_table() {
  return kErrors;
}

// The index is not range-checked, so `error` must be an enumerator that has a row.
const ErrorInfo& info(Error error) {
  return kErrors[static_cast<std::size_t>(error)];
}

std::string format_report(const Failure& failure) {
  const ErrorInfo& e = info(failure.error());
  const Location& where = failure.location();
  std::string report = "\ntovconv";
  if (!where.step.empty()) report += ": " + where.step;
  // A known line takes precedence over the end of the input. Step "section 6" with at_end_of_input
  // gives "tovconv: section 6, end of TOV.SQN"; without a step a colon replaces the comma, and
  // with no place at all " : run-time error" follows "tovconv" directly.
  if (where.line) {
    report += where.step.empty() ? ": " : ", ";
    report += "TOV.SQN line " + std::to_string(*where.line);
  } else if (where.at_end_of_input) {
    report += where.step.empty() ? ": " : ", ";
    report += "end of TOV.SQN";
  }
  report += " : run-time error ";
  report += e.code;
  report += ": ";
  report += e.operation;
  report += "\n- ";
  // The text of this one failure, not the general meaning from the table.
  report += failure.message();
  report += "\n";
  return report;
}

// Follows the layout of format_report with "allocating memory" as the step. Code and operation are
// spelled out, so a change to the OutOfMemory row must be repeated here.
std::string_view out_of_memory_report() {
  return "\ntovconv: allocating memory : run-time error F1010: ALLOCATE\n"
         "- the system refused memory the run needed\n";
}

int exit_status(const Failure& failure) {
  return info(failure.error()).exit_status;
}

}  // namespace tov
