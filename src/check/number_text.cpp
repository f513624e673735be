/*
 * Tells numbers from comment text in what a read left behind, by a cheap character test first and
 * the free-format parser after it, and finds how far a run of such numbers reaches.
 */
#include "check/number_text.h"

#include "check/check_context.h"
#include "core/failure.h"
#include "input/free_format.h"
#include "input/input_observer.h"

namespace tov {

bool is_number(std::string_view token) {
  // Most text after a read is a comment: turn it away before the parse,
  // which reports a non-number by an exception.
  if (token.empty() || token.find_first_not_of("0123456789+-.eEdD*") != std::string_view::npos)
    return false;
  const auto star = token.find('*');
  if (star != std::string_view::npos) {
    // In 3*1.5 the count is 3 and 1.5 goes on to the parse; 3* alone passes as a repeated null,
    // while *5 and +3*1 fail for want of a plain count.
    const std::string_view count = token.substr(0, star);
    if (count.empty() || count.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    token = token.substr(star + 1);
    if (token.empty()) return true;
  }
  try {
    parse_float_value(token);
  } catch (const Failure&) {
    return false;
  }
  return true;
}

std::size_t leading_numbers(std::string_view text, bool cut) {
  std::size_t numbers_end = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && (is_blank(text[i]) || text[i] == ','))
      ++i;
    std::size_t end = i;
    while (end < text.size() && !is_blank(text[end]) && text[end] != ',' && text[end] != '/')
      ++end;
    // An empty token means the end of the text or a slash, and both end the values.
    if (end == i) return numbers_end;
    // A token that touches the end of a full window may go on beyond it: 12 could be the start of
    // 12th.
    if (cut && end == text.size() && text.size() == InputObserver::kObservedRest)
      return numbers_end;
    if (!is_number(text.substr(i, end - i))) return numbers_end;
    numbers_end = end;
    i = end;
  }
}

bool digits_only(std::string_view text, bool sign_allowed) {
  if (sign_allowed && !text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace tov
