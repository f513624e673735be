/*
 * Builds the protocol's JSON for check diagnostics. diagnostics_json takes the document's check
 * result and passes each entry through diagnostic_json, keeping the check's order. Code, link and
 * related notes are optional members, added only when there is something to put in them.
 */
#include "lsp/diagnostics.h"

namespace tov::lsp {
namespace {

// A note goes out as 3, the protocol's information level, and so does a value outside the enum.
int severity_number(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return 1;
    case Severity::Warning:
      return 2;
    case Severity::Note:
      return 3;
  }
  return 3;
}

// The README's section on a rule: the table of warnings, or of failures.
std::string rule_link(std::string_view code) {
  const RuleInfo* rule = find_rule(code);
  // A code that find_rule does not know gives an empty link, and diagnostic_json then leaves
  // codeDescription out.
  if (rule == nullptr) return {};
  return std::string(TOVCONV_README_URL) +
         (rule->severity == Severity::Warning ? "#warnings" : "#failures");
}

}  // namespace

Json diagnostic_json(const Document& document, const Diagnostic& d, const std::string& uri,
                     PositionEncoding encoding) {
  Json item = {{"range", range_of(document, d.where, encoding)},
               {"severity", severity_number(d.severity)},
               {"source", "tovconv"},
               {"message", d.hint.empty() ? d.message : d.message + "\nhint: " + d.hint}};
  if (!d.code.empty()) {
    item["code"] = d.code;
    if (const std::string link = rule_link(d.code); !link.empty())
      item["codeDescription"] = {{"href", link}};
  }
  if (!d.notes.empty()) {
    Json related = Json::array();
    // A note's span is taken to lie in the same document as its diagnostic.
    for (const DiagnosticNote& note : d.notes)
      related.push_back(
          {{"location", {{"uri", uri}, {"range", range_of(document, note.where, encoding)}}},
           {"message", note.message}});
    item["relatedInformation"] = std::move(related);
  }
  return item;
}

Json diagnostics_json(Document& document, const std::string& uri, PositionEncoding encoding) {
  Json list = Json::array();
  for (const Diagnostic& d : document.check_result().diagnostics)
    list.push_back(diagnostic_json(document, d, uri, encoding));
  return list;
}

}  // namespace tov::lsp
