// The one failure rule of the converter: every failure is raised where it
// happens as a `Failure` and turned into the report and exit status in one
// place (`format_report`, `exit_status`).
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tov {

/// Every failure the converter can report. The codes are stable: scripts and
/// users rely on them, so a code is never renumbered or reused.
enum class Error : std::uint8_t {
  OutputInquire,   ///< F1001 the existence test of TOV.INT failed
  OutputDelete,    ///< F1002 the old TOV.INT could not be deleted
  OutputCreate,    ///< F1003 TOV.INT could not be created
  InputOpen,       ///< F1004 TOV.SQN could not be opened or created
  InputRead,       ///< F1005 the system refused to read TOV.SQN
  OutputWrite,     ///< F1006 a record could not be written in full
  OutputClose,     ///< F1007 closing TOV.INT failed
  InputClose,      ///< F1008 closing TOV.SQN failed
  EndOfFile,       ///< F2001 TOV.SQN ended while a section was being read
  BadMarker,       ///< F2002 a marker line whose number field is not a number
  BadInteger,      ///< F2101 a value that is not a 16-bit integer
  IntegerRange,    ///< F2102 an integer outside -32768 to 32767
  BadReal,         ///< F2103 a value that is not a real number
  RealRange,       ///< F2104 a real too large for a 32-bit float
  BadRepeat,       ///< F2105 a repeat count of zero, none, or a second star
  NotANumber,      ///< F2106 quoted text or a parenthesised pair
  ValueTooLong,    ///< F2107 a value longer than 100 characters
  RecordNumber,    ///< F3001 a section or record number of 0 or less
  RecordTooLong,   ///< F3002 a record list longer than 300 bytes
  GearCount,       ///< F3003 a gear count above the capacity of 6
  IntOverflow,     ///< F3004 a 16-bit count or number overflowed
  FpInvalid,       ///< M6101 invalid floating-point operation (exit 129)
  FpDivByZero,     ///< M6103 floating-point division by zero (exit 131)
  FpOverflow,      ///< M6104 floating-point overflow (exit 132)
  MathArgument,    ///< M6201 sine or cosine of an angle too large to reduce
  OutputReplaced,  ///< F1009 TOV.INT was removed, replaced or changed during the run
  OutOfMemory,     ///< F1010 the system refused memory the run needed
};

/// What the report and the README say about one error code.
struct ErrorInfo {
  Error error;
  std::string_view code;       ///< "F2001"
  std::string_view operation;  ///< "READ(TOV.SQN)", or the tag of a check
  int exit_status;
  std::string_view meaning;  ///< one line for the documentation
};

/// The table of every error, in the order of `Error` (codes added later last).
std::span<const ErrorInfo> error_table();
const ErrorInfo& info(Error error);

/// What the tooth-profile computation was computing when it failed.
enum class ProfileQuantity : std::uint8_t {
  None,
  AddendumFromTipDiameter,  ///< ADDEND from TIPDIA
  AddendumFromSn12a,        ///< ADDEND from SN12A as the tip diameter
  AddendumFromMate,         ///< ADDEND from the mate's SN12B
  Clearance,                ///< CLEAR, DEDEND less ADDEND
  AddendumHeight,           ///< the addendum h_a from the diameters
  DedendumHeight,           ///< the dedendum h_f from the diameters
  Dedendum,                 ///< DEDEND, h_f in units of the module
  Fillet,                   ///< RFILLET from h_f, h_a and PRESSANG
  FilletLimit,              ///< RFILLET's tooth-space limit
};

/// Where a failure happened, as far as it is known. Filled in as the failure
/// passes up: the input layer knows the line, the driver knows the step.
struct Location {
  std::string step;                   ///< "section 6", "replacing TOV.INT"
  std::optional<std::uint64_t> line;  ///< TOV.SQN line, counted from 1
  bool at_end_of_input = false;       ///< the input was exhausted
  /// For a failure of the tooth-profile computation: the gear (from 1), the
  /// mate whose values limit it (from 1, 0 when none) and the quantity.
  int gear = 0;
  int mate = 0;
  ProfileQuantity quantity = ProfileQuantity::None;
};

class Failure : public std::exception {
 public:
  Failure(Error error, std::string message) : error_(error), message_(std::move(message)) {}

  Error error() const { return error_; }
  const std::string& message() const { return message_; }
  Location& location() { return location_; }
  const Location& location() const { return location_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Error error_;
  std::string message_;
  Location location_;
};

/// The report written to standard error:
///   (empty line)
///   tovconv: section 6, TOV.SQN line 42 : run-time error F2103: READ(TOV.SQN)
///   - bad real number "1.5x"
std::string format_report(const Failure& failure);

/// The report of a run that ran out of memory (F1010), as static text, so
/// that it can be written when nothing more can be allocated.
std::string_view out_of_memory_report();

/// 1 for every failure except the three floating-point ones (129, 131, 132).
int exit_status(const Failure& failure);

}  // namespace tov
