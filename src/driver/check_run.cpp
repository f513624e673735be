/*
 * Checks the named models in turn and makes messages, a standard output text and one exit status
 * of them. check_one reads and checks a file, works out or writes its fixes when asked, and leaves
 * the outcome in a Checked record. run_check prints the messages of a record at once, but collects
 * standard output in one string, which it writes last because that write closes the stream.
 */
#include "driver/check_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "check/check.h"
#include "check/fixes.h"
#include "check/sarif.h"
#include "core/escape.h"
#include "core/failure.h"
#include "core/standard_output.h"
#include "input/file_source.h"
#include "output/replace_file.h"

namespace tov {
namespace {

// One file's part of the run.
struct Checked {
  std::string name;
  // Set once the check itself has succeeded. A later failure, such as one in replacing the file,
  // leaves it true, so the diagnostics are still printed beside the failure.
  bool read = false;
  std::string failure;     // why it was not checked or not fixed
  CheckResult result;      // of the fixed text when fixes were applied
  std::string text;        // the whole text, where the form or the fixes need it
  std::string fixed_text;  // the text after the fixes (Diff, Fix)
  std::vector<AppliedFix> applied;
  int status = 0;
};

// The length so far is the next offset, so a short read loses nothing and only a read of 0 ends
// the loop: 100000 bytes in full blocks come as 65536, 34464, 0.
std::string whole_text(ByteSource& source) {
  std::string text;
  char block[65536];
  for (;;) {
    const std::size_t n = source.read_at(text.size(), block);
    if (n == 0) return text;
    text.append(block, n);
  }
}

bool has_fixes(const CheckResult& result) {
  return std::any_of(result.diagnostics.begin(), result.diagnostics.end(),
                     [](const Diagnostic& d) { return !d.fixes.empty(); });
}

// A fix whose edits are made from the text when they are shown.
bool has_line_end_fix(const CheckResult& result) {
  return std::any_of(result.diagnostics.begin(), result.diagnostics.end(), [](const Diagnostic& d) {
    return std::any_of(d.fixes.begin(), d.fixes.end(), [](const Fix& f) { return f.line_ends; });
  });
}

std::string fixes_text(const Checked& file) {
  const std::string shown = escaped(file.name, Escape::TerminalText);
  std::string out;
  for (const AppliedFix& fix : file.applied) {
    out += shown;
    if (fix.where.line != 0)
      out += ":" + std::to_string(fix.where.line) + ":" + std::to_string(fix.where.column);
    out += ": fixed: " + fix.title + (fix.code.empty() ? "" : " [" + fix.code + "]") + "\n";
  }
  out += shown + ": " + std::to_string(file.applied.size()) +
         (file.applied.size() == 1 ? " fix" : " fixes") + " applied\n";
  return out;
}

Checked check_one(const std::string& name, const CheckOptions& options) {
  Checked file;
  file.name = name;
  try {
    struct stat before {};
    const bool writing = options.fix == FixMode::Fix;
    // --fix replaces the file, so it must be the file itself, not a link.
    if (writing && ::lstat(name.c_str(), &before) == 0 && S_ISLNK(before.st_mode)) {
      file.failure = escaped(name, Escape::TerminalText) +
                     " is a symbolic link: --fix writes no file through a link";
      file.status = 2;
      return file;
    }
    ReadOnlyFile source(name);
    file.result = check(source);
    // Ignored warnings go before fixes are looked for, so a fix that belongs only to them does not
    // start the fixing; fix_text gets the same list.
    ignore_warnings(file.result, options.ignored);
    file.read = true;
    const bool fixing = options.fix != FixMode::Check && has_fixes(file.result);
    if (fixing || options.format == CheckFormat::Sarif ||
        (options.format == CheckFormat::Json && has_line_end_fix(file.result)))
      file.text = whole_text(source);
    if (fixing) {
      FixedText fixed = fix_text(file.text, options.ignored);
      file.fixed_text = std::move(fixed.text);
      file.applied = std::move(fixed.applied);
      std::optional<std::string> problem;
      // A text that the fixes leave unchanged is not written. The device and inode come from the
      // lstat made before the file was opened for the check.
      if (writing && file.fixed_text != file.text)
        problem = replace_file(name, file.fixed_text,
                               {FileId{before.st_dev, before.st_ino}, std::nullopt},
                               escaped(name, Escape::TerminalText));
      if (problem) {
        // The file is as it was, and so is what the check says of it.
        file.failure = *problem;
        file.applied.clear();
        file.status = 2;
      } else if (writing) {
        // --diff changes no file: what it reports is the file as it is.
        file.result = std::move(fixed.result);
        // JSON and SARIF are built from result and text together, so the text must follow once the
        // result describes the fixed file.
        if (options.format != CheckFormat::Text) file.text = file.fixed_text;
      }
    }
  } catch (const Failure& failure) {
    file.failure = failure.message();
    file.status = 2;
    return file;
  }
  // A 2 from a failed replacement stands; otherwise errors give 1, and warnings alone leave 0.
  if (file.status == 0) file.status = file.result.errors > 0 ? 1 : 0;
  return file;
}

bool write_all(const std::string& text, std::FILE* stream) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

}  // namespace

int run_check(const CheckOptions& options, std::FILE* out, std::FILE* err) {
  std::vector<std::string> names = options.files;
  if (names.empty()) names.push_back("TOV.SQN");
  std::vector<Checked> files;
  int status = 0;
  std::string standard_output;
  bool streams_ok = true;
  for (const std::string& name : names) {
    files.push_back(check_one(name, options));
    // The reference holds for this round only, since the next push_back may move the records.
    Checked& file = files.back();
    status = std::max(status, file.status);
    std::string messages;
    if (!file.failure.empty()) messages += "tovconv: " + file.failure + "\n";
    if (options.fix == FixMode::Fix && !file.applied.empty()) messages += fixes_text(file);
    if (options.fix == FixMode::Diff && file.read)
      standard_output +=
          unified_diff(file.text, file.fixed_text.empty() ? file.text : file.fixed_text, file.name);
    if (file.read && options.format == CheckFormat::Text)
      messages += names.size() == 1 ? format_diagnostics(file.result, file.name)
                                    : diagnostic_lines(file.result, file.name, TextForm::Full);
    if (file.read && options.format == CheckFormat::Gcc)
      messages += diagnostic_lines(file.result, file.name, TextForm::Gcc);
    if (file.read && options.format == CheckFormat::Json) {
      // Several files make one JSON array: the first object opens it, later ones follow a comma,
      // and an unread file adds nothing. If only the second of two is read, the array holds one
      // object.
      if (names.size() > 1) standard_output += standard_output.empty() ? "[" : ",\n";
      standard_output += check_json(file.result, file.name, file.text);
    }
    // The write stands before && so that it is made even after an earlier one failed.
    streams_ok = write_all(messages, err) && streams_ok;
  }
  // When no file was read the array was never opened, so it is written whole here.
  if (options.format == CheckFormat::Json && names.size() > 1)
    standard_output += standard_output.empty() ? "[]\n" : "]\n";
  if (options.format == CheckFormat::Text && names.size() > 1) {
    std::string summaries;
    for (const Checked& file : files)
      if (file.read) summaries += check_summary(file.result, file.name);
    streams_ok = write_all(summaries, err) && streams_ok;
  }
  if (options.format == CheckFormat::Sarif) {
    // The pointers lead into files, which no longer grows at this point. An unread file is logged
    // too, with a null result and its failure text.
    std::vector<SarifFile> logged;
    for (const Checked& file : files)
      logged.push_back({file.name, file.read ? &file.result : nullptr, file.text, file.failure});
    standard_output += check_sarif(logged);
  }
  // A result that cannot be written must not pass for a clean model.
  if (!write_standard_output(standard_output, out, err, "tovconv")) return 2;
  return streams_ok ? status : 2;
}

}  // namespace tov
