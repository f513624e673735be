/*
 * Puts into words where the checked conversion stands and how many values a read takes. The
 * methods change nothing: they work from the number, spec, read and targets that Checker sets in
 * its callbacks, so their answers hold for the moment of the call. Reads are told apart by
 * address, so `read` must point into `spec->reads`.
 */
#include "check/check_context.h"

#include <algorithm>

namespace tov {
namespace {

std::string describe_count(int per_n, int constant, int n) {
  // "9N = 18", "4N-2 = 10", "2"
  const int total = per_n * std::max(n, 0) + constant;
  if (per_n == 0) return std::to_string(total);
  std::string formula = (per_n == 1 ? "" : std::to_string(per_n)) + "N";
  if (constant > 0) formula += "+" + std::to_string(constant);
  // The number brings its own minus sign: 4 and -2 give "4N-2".
  if (constant < 0) formula += std::to_string(constant);
  return formula + " = " + std::to_string(total);
}

}  // namespace

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string CheckContext::section_name() const {
  return "section " + std::to_string(number);
}

std::string CheckContext::read_subject() const {
  if (spec != nullptr && spec->reads.size() == 1) return section_name();
  return read_name();
}

std::string CheckContext::read_name() const {
  if (spec == nullptr) return "read";
  if (spec->reads.size() == 1) return "read of " + section_name();
  // A null `read` matches no entry and gets the name without a position.
  for (std::size_t i = 0; i < spec->reads.size(); ++i)
    if (&spec->reads[i] == read) return "read " + std::to_string(i + 1) + " of " + section_name();
  return "read of " + section_name();
}

std::string CheckContext::count_text() const {
  if (read == nullptr) return "?";
  int per_n = 0;
  int constant = 0;
  for (const Field& field : read->fields) {
    switch (field.extent) {
      case Extent::One:
        constant += field.group;
        break;
      case Extent::PerGear:
        per_n += field.group;
        break;
      case Extent::PerPair:
        per_n += field.group;
        // N gears make N-1 pairs, so a group of 2 adds 2N-2.
        constant -= field.group;
        break;
    }
  }
  if (w.NGEAR < 1 || static_cast<std::size_t>(per_n * w.NGEAR + constant) != targets)
    return std::to_string(targets);  // a small N, where the formula does not hold
  return describe_count(per_n, constant, w.NGEAR);
}

bool CheckContext::later_read_in_section() const {
  // Also true while `read` is still null, before the section's first read starts.
  return spec != nullptr && !spec->reads.empty() && &spec->reads.back() != read;
}

bool CheckContext::section_holds_codes() const {
  if (spec == nullptr) return false;
  bool after = false;
  for (const SectionRead& r : spec->reads) {
    // Set before the kind is tested, so the current read counts too.
    if (&r == read) after = true;
    if (after && r.kind == SectionRead::Kind::Codes) return true;
  }
  return false;
}

}  // namespace tov
