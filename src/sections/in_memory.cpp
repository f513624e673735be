/*
 * Runs a conversion from one string to another and turns a Failure into an exit status and a
 * report; other exceptions pass to the caller.
 */
#include "sections/in_memory.h"

#include <memory>

#include "core/failure.h"
#include "core/workspace.h"
#include "input/text_input.h"
#include "output/record_file.h"
#include "sections/convert.h"

namespace tov {

RunResult convert_in_memory(std::string_view input, std::string& output) {
  MemorySource source(input);
  TextInput text(source);
  MemoryRecords records;
  auto workspace = std::make_unique<Workspace>();
  RunResult result;
  try {
    convert(text, records, *workspace);
  } catch (const Failure& failure) {
    result = {exit_status(failure), format_report(failure)};
  }
  // Stands after the catch so that records written before a failure are kept.
  output.assign(reinterpret_cast<const char*>(records.bytes().data()), records.bytes().size());
  return result;
}

}  // namespace tov
