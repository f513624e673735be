/*
 * Writes the diagnostics of a list of checked files as one JSON log with a single run. The run
 * holds the rule table, the list of files, the outcome of the invocation and then the results.
 * Results point back to rules and files by position, so both arrays must be written in the order
 * that the indices are taken from. Each diagnostic passes through result_object, which nests
 * messages, places and edits under it, and byte columns become character columns on the way
 * through one Columns per file.
 */
#include "check/sarif.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "check/fixes.h"
#include "core/escape.h"
#include "core/json_writer.h"

namespace tov {
namespace {

constexpr std::string_view kSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

// A file name as a URI reference: relative names stay relative, absolute
// ones become file: URIs; every byte but the unreserved ones and "/" is
// percent-encoded.
std::string file_uri(std::string_view name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = name.starts_with("/") ? "file://" : "";
  for (const char c : name) {
    // Where char is signed, a byte above 127 would be negative and index outside kHex; as unsigned
    // char, both halves stay within 0 to 15.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~/").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// Byte columns of the check to the character columns of the log.
class Columns {
 public:
  explicit Columns(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts_.push_back(i + 1);
  }

  // The character column of byte column `column` (from 1) of `line`; past
  // the end of the line each byte counts as one more. A place further on
  // the line of the last one is counted on from there: the many edits of
  // one long line cost one walk over it.
  std::uint64_t of(std::uint64_t line, std::uint64_t column) const {
    // A line outside the text, or column 0, comes back unchanged; without this the lookup would
    // leave starts_ and column - 1 would wrap around.
    if (line == 0 || line > starts_.size() || column == 0) return column;
    const std::size_t start = starts_[line - 1];
    // The end is the start of the next line, so the newline itself still counts as a character of
    // this line.
    const std::size_t end = line < starts_.size() ? starts_[line] : text_.size();
    const std::size_t target = start + (column - 1);
    std::uint64_t characters = 1;
    std::size_t at = start;
    if (last_.line == line && last_.at <= target) characters = last_.characters, at = last_.at;
    while (at < target && at < end) {
      // A step of at least one byte keeps the loop moving, and the cap at the end keeps a
      // character cut short from running into the next line. In "aé b" the space is byte column 4:
      // the walk goes from byte 0 to 1 to 3 and gives character column 3.
      at = std::min(at + std::max<std::size_t>(1, utf8_character_length(text_, at)), end);
      ++characters;
    }
    last_ = {line, at, characters};
    return characters + (target > at ? target - at : 0);
  }

 private:
  struct Counted {
    std::uint64_t line = 0;
    std::size_t at = 0;  // a byte where a character starts, or the line's end
    std::uint64_t characters = 0;
  };
  // Only a view is kept, so the text must outlive this object.
  std::string_view text_;
  std::vector<std::size_t> starts_;
  // Changed by the const of(), so one object must not be used from several threads at once.
  mutable Counted last_;
};

void message(JsonWriter& json, std::string_view text) {
  json.key("message").begin_object().key("text").text(text).end_object();
}

void artifact(JsonWriter& json, std::string_view name, std::size_t index) {
  json.key("artifactLocation").begin_object();
  json.key("uri").text(file_uri(name)).key("index").integer(static_cast<std::int64_t>(index));
  json.end_object();
}

// `end_column` is the last byte covered, so bytes 3 to 5 of an ASCII line give startColumn 3 and
// endColumn 6.
void region(JsonWriter& json, const Columns& columns, std::uint64_t line, std::uint64_t column,
            std::uint64_t end_column) {
  // The log's end column is the one after the last character.
  json.begin_object()
      .key("startLine")
      .integer(static_cast<std::int64_t>(line))
      .key("startColumn")
      .integer(static_cast<std::int64_t>(columns.of(line, column)))
      .key("endColumn")
      .integer(static_cast<std::int64_t>(columns.of(line, end_column + 1)))
      .end_object();
}

// The file a place belongs to. `index` is its position in the run's artifacts array, and `columns`
// is a reference that must stay alive during the call.
struct Place {
  std::string_view name;
  std::size_t index;
  const Columns& columns;
  std::string_view text;
};

void physical(JsonWriter& json, const Place& file, const SourceSpan& where) {
  json.key("physicalLocation").begin_object();
  artifact(json, file.name, file.index);
  if (where.line != 0) {
    json.key("region");
    region(json, file.columns, where.line, where.column, where.end_column);
  }
  json.end_object();
}

void result_object(JsonWriter& json, const Diagnostic& d, std::span<const RuleInfo> table,
                   const Place& file) {
  json.line_break(3).begin_object();
  // The offset found here serves as ruleIndex, which holds only because check_sarif writes the
  // same table in the same order. A diagnostic with an empty or unknown code gets neither ruleId
  // nor ruleIndex.
  const auto rule = std::find_if(table.begin(), table.end(), [&](const RuleInfo& r) {
    return !d.code.empty() && r.code == d.code;
  });
  if (rule != table.end())
    json.key("ruleId").text(d.code).key("ruleIndex").integer(rule - table.begin());
  json.key("level").text(severity_name(d.severity));
  message(json, d.hint.empty() ? d.message : d.message + "\nhint: " + d.hint);
  json.key("locations").begin_array().begin_object();
  physical(json, file, d.where);
  json.end_object().end_array();
  if (!d.notes.empty()) {
    json.key("relatedLocations").begin_array();
    for (std::size_t i = 0; i < d.notes.size(); ++i) {
      json.begin_object().key("id").integer(static_cast<std::int64_t>(i + 1));
      physical(json, file, d.notes[i].where);
      message(json, d.notes[i].message);
      json.end_object();
    }
    json.end_array();
  }
  if (!d.fixes.empty()) {
    json.key("fixes").begin_array();
    // Every edit of a fix goes into a single change, since all of them apply to the file of the
    // diagnostic.
    for (const Fix& fix : d.fixes) {
      json.begin_object().key("description").begin_object().key("text").text(fix.title);
      json.end_object().key("artifactChanges").begin_array().begin_object();
      artifact(json, file.name, file.index);
      json.key("replacements").begin_array();
      for (const TextEdit& edit : edits_of(fix, file.text)) {
        json.begin_object().key("deletedRegion");
        region(json, file.columns, edit.line, edit.column, edit.end_column);
        json.key("insertedContent").begin_object().key("text").text(edit.text).end_object();
        json.end_object();
      }
      json.end_array().end_object().end_array().end_object();
    }
    json.end_array();
  }
  json.end_object();
}

}  // namespace

std::string check_sarif(std::span<const SarifFile> files) {
  const std::span<const RuleInfo> table = rule_table();
  std::string out;
  JsonWriter json(out);
  json.begin_object().key("$schema").text(kSchema);
  json.line_break(1).key("version").text("2.1.0");
  json.line_break(1).key("runs").begin_array().begin_object();
  json.line_break(2).key("tool").begin_object().key("driver").begin_object();
  json.key("name").text("tovconv").key("version").text(TOVCONV_VERSION);
  json.key("rules").begin_array();
  for (const RuleInfo& r : table) {
    json.line_break(3).begin_object().key("id").text(r.code);
    json.key("name").text(r.name.empty() ? r.code : r.name);
    json.key("shortDescription").begin_object().key("text").text(r.summary).end_object();
    if (!r.explanation.empty())
      json.key("fullDescription").begin_object().key("text").text(r.explanation).end_object();
    json.key("defaultConfiguration").begin_object().key("level").text(severity_name(r.severity));
    json.end_object().end_object();
  }
  json.end_array().end_object().end_object();
  // Must agree with how Columns counts: one for each character, whatever its length in bytes.
  json.line_break(2).key("columnKind").text("unicodeCodePoints");
  json.line_break(2).key("artifacts").begin_array();
  // Files without a result are listed too, so that a file's position in `files` is also its
  // artifact index.
  for (const SarifFile& file : files)
    json.begin_object()
        .key("location")
        .begin_object()
        .key("uri")
        .text(file_uri(file.name))
        .end_object()
        .end_object();
  json.end_array();
  // An empty list counts as complete.
  const bool complete = std::all_of(files.begin(), files.end(),
                                    [](const SarifFile& file) { return file.result != nullptr; });
  json.line_break(2).key("invocations").begin_array().begin_object();
  json.key("executionSuccessful").boolean(complete);
  if (!complete) {
    json.key("toolExecutionNotifications").begin_array();
    // Place needs a Columns to refer to even where there is no text to count in.
    const Columns none("");
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].result != nullptr) continue;
      json.begin_object().key("level").text("error");
      message(json, files[i].failure);
      json.key("locations").begin_array().begin_object();
      physical(json, {files[i].name, i, none, {}}, {});
      json.end_object().end_array().end_object();
    }
    json.end_array();
  }
  json.end_object().end_array();
  json.line_break(2).key("results").begin_array();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].result == nullptr) continue;
    // Built once per file, so the scan for line starts is not repeated and the last counted place
    // carries over between diagnostics.
    const Columns columns(files[i].text);
    for (const Diagnostic& d : files[i].result->diagnostics)
      result_object(json, d, table, {files[i].name, i, columns, files[i].text});
  }
  json.end_array().line_break(1).end_object().end_array().end_object();
  out += "\n";
  return out;
}

}  // namespace tov
