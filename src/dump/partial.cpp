// tovdump --partial: the output of a failed run, which keeps every record
// written before the failure. The one decoder gives the whole records, laid
// out as in a complete file, and where the file ends.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/escape.h"
#include "dump/decode.h"
#include "dump/render.h"
#include "dump/sqn.h"
#include "sections/records.h"
#include "sections/run_plan.h"

namespace tov::dump {
namespace {

// What the summary, the JSON member and the diff need to know about one incomplete or complete
// file. `next` is text for people, while `next_number` holds the bare number for the JSON.
struct PartialFile {
  DecodedFile file;       ///< the whole records only
  std::size_t size = 0;   ///< bytes of the file
  std::size_t cut = 0;    ///< bytes of a record cut short after them
  bool complete = false;  ///< all N+13 records are there
  std::string next;       ///< the record a run would have written next
  std::optional<int> next_number;
};

std::string records_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " whole record" : " whole records");
}

// Decodes the bytes once and turns the decoder's account of where the file ends into words. The
// branches run from the most certain case to the least, so their order matters.
PartialFile decode_partial(const std::string& name, const std::string& bytes) {
  const DecodedRecordFile decoded = decode_named(name, bytes, RecordsExpected::Partial);
  PartialFile partial;
  partial.file = rows_of(name, decoded);
  partial.size = decoded.file_bytes;
  partial.cut = decoded.cut_bytes;
  partial.complete = decoded.complete;
  partial.next_number = decoded.next_record;
  const std::size_t whole = decoded.records.size();
  const std::int16_t n = decoded.gears;
  if (partial.complete) {
    partial.next = "none: the file holds all its records";
  } else if (whole < 2) {
    // With 0 or 1 whole records the next is record 1 or 2, and its title comes from the fixed
    // sections, without using the gear count.
    partial.next = "record " + std::to_string(whole + 1) + " (" +
                   std::string(fixed_section(static_cast<int>(whole) + 1).title) + ")";
  } else if (partial.next_number) {
    // The role depends on the gear count as well as the number. Without a role the text gives the
    // number alone.
    const std::optional<RecordRole> role = record_role(*partial.next_number, n);
    partial.next = "record " + std::to_string(*partial.next_number);
    if (role) partial.next += " (" + std::string(role->spec->title) + ")";
  } else if (decoded.stops_at) {
    partial.next = "none: the run stops at section " + std::to_string(*decoded.stops_at) +
                   ", which has no record number (0 or less)";
  } else {
    partial.next = "none: with " + std::to_string(n) + " gears a run numbers its last sections " +
                   std::to_string(n11_section_number(n)) + " to " +
                   std::to_string(final_section_number(n)) + " and writes nothing after record " +
                   std::to_string(whole);
  }
  return partial;
}

std::string summary(const PartialFile& partial) {
  const std::size_t whole = partial.file.records.size();
  std::string out = partial.file.name + ": " + records_text(whole) + ", the file ends at byte " +
                    std::to_string(partial.size);
  // Left out for an empty file, which would otherwise read "after record 0".
  if (whole > 0) out += " after record " + std::to_string(whole);
  if (partial.cut > 0) {
    // With 4 whole records and 120 further bytes, this says that record 5 is cut short after 120
    // of its 300 bytes.
    out += "; record " + std::to_string(whole + 1) + " is cut short after " +
           std::to_string(partial.cut) + " of its 300 bytes";
  }
  return out + "\nnext: " + partial.next + "\n";
}

// Gives a fragment, not a document: the trailing comma and newline require another member to
// follow where partial_command inserts it. `next_record` is null for a complete file even if a
// number is set.
std::string json_member(const PartialFile& partial) {
  std::string out =
      "  \"partial\": {\"whole_records\": " + std::to_string(partial.file.records.size()) +
      ", \"file_bytes\": " + std::to_string(partial.size) +
      ", \"cut_bytes\": " + std::to_string(partial.cut) +
      ", \"complete\": " + (partial.complete ? "true" : "false") + ", \"next_record\": " +
      (partial.next_number && !partial.complete ? std::to_string(*partial.next_number)
                                                : std::string("null")) +
      "},\n";
  return out;
}

// The differences of the records both files hold, then the records only one
// of them holds.
std::string partial_diff(const PartialFile& a, const PartialFile& b, const Tolerance& tolerance) {
  // Copies, because both are cut down to their common records while the originals are still needed
  // for the rest.
  DecodedFile x = a.file;
  DecodedFile y = b.file;
  const std::size_t common = std::min(x.records.size(), y.records.size());
  x.records.resize(common);
  y.records.resize(common);
  // Contents are compared only from two common records on; below that, the result lists just what
  // one file has and the other lacks.
  std::string out = common >= 2 ? render_diff(x, y, tolerance) : "";
  // Starts at the common count, so of the two calls below at most one prints: the one for the
  // longer file.
  const auto only = [&](const PartialFile& in, const PartialFile& other) {
    for (std::size_t r = common; r < in.file.records.size(); ++r) {
      out += record_heading(in.file.records[r]) + ": in " +
             escaped(in.file.name, Escape::TerminalText) + " only, " +
             escaped(other.file.name, Escape::TerminalText) + " ends before it\n";
    }
  };
  only(a, b);
  only(b, a);
  // The trailing bytes are compared by their number, and the tolerance plays no part.
  if (a.cut != b.cut) {
    out += "bytes after the whole records: " + std::to_string(a.cut) + " vs " +
           std::to_string(b.cut) + "\n";
  }
  return out;
}

}  // namespace

// The outcome's code is 0 for success or no differences, 1 for differences, and 2 for wrong usage
// or a DecodeError, which leaves the normal output empty. With both flags set, diff wins over
// json.
Outcome partial_command(std::span<const std::string> paths, bool json, bool diff,
                        const Tolerance& tolerance) {
  const auto usage = [](const std::string& problem) {
    return Outcome{2, "",
                   std::string(kProgramName) + ": " + problem +
                       "\nUsage: " + std::string(kProgramName) +
                       " --partial [--json] [FILE] | --partial --diff A B\n"};
  };
  std::vector<std::string> files(paths.begin(), paths.end());
  if (diff && files.size() != 2) return usage("--partial --diff needs two files");
  if (!diff && files.size() > 1) return usage("more than one file given");
  // The default name is filled in after the count checks, so a diff without files is still
  // refused.
  if (files.empty()) files.emplace_back("TOV.INT");
  try {
    std::vector<PartialFile> partials;
    for (const std::string& path : files)
      partials.push_back(decode_partial(path, read_record_bytes(path)));
    if (diff) {
      std::string differences = partial_diff(partials[0], partials[1], tolerance);
      // A braced list is evaluated left to right, so the code is taken from the text before it is
      // moved away.
      return {differences.empty() ? 0 : 1, std::move(differences), ""};
    }
    const PartialFile& partial = partials.front();
    if (json) {
      std::string out = render_json(partial.file);
      out.insert(2, json_member(partial));  // after the opening "{\n"
      return {0, std::move(out), ""};
    }
    return {0, summary(partial) + "\n" + render_text(partial.file), ""};
  } catch (const DecodeError& error) {
    return {2, "", std::string(kProgramName) + ": " + error.what() + "\n"};
  }
}

}  // namespace tov::dump
