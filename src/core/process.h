// Start-up of both programs: standard descriptors that are never taken by a
// file the program opens, and an out-of-memory failure that always ends in a
// message and an exit status, never in an abort.
#pragma once

#include <string_view>

namespace tov {

/// Opens /dev/null (read-only, so that writing to it fails as writing to a
/// closed descriptor does) on each of the descriptors 0 to 2 that is closed, so
/// that no file opened later can take the place of a standard stream (and
/// receive a report meant for standard error). From then on an allocation
/// the system refuses (operator new, or an exception object that cannot be
/// made) writes `out_of_memory_text` to standard error and exits with
/// `out_of_memory_status`, files as they are. `out_of_memory_text` must outlive the program
/// (a literal), since memory may be exhausted when it is written. Returns
/// false when a closed descriptor could not be reopened.
bool prepare_process(std::string_view out_of_memory_text, int out_of_memory_status);

/// Replaces the out-of-memory text and status of prepare_process, for a
/// command that reports the failure in its own terms. `text` must outlive
/// the program (a literal).
void set_out_of_memory_report(std::string_view text, int status) noexcept;

/// Writes the out-of-memory text given to prepare_process to standard error,
/// without allocating, and returns the out-of-memory exit status.
int report_out_of_memory() noexcept;

}  // namespace tov
