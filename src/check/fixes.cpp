#include "check/fixes.h"

#include <algorithm>
#include <cstdint>
#include <deque>

namespace tov {
namespace {

// Where each line starts, and where its content ends (before its line
// feed), as byte offsets. Lines end at a line feed only, as the check
// counts them.
struct LineIndex {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;

  explicit LineIndex(std::string_view text) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = text.find('\n', start);
      starts.push_back(start);
      ends.push_back(end == std::string_view::npos ? text.size() : end);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
};

struct ByteEdit {
  std::size_t from = 0;  // first byte replaced
  std::size_t to = 0;    // one past the last
  const std::string* text = nullptr;
};

bool to_bytes(const LineIndex& lines, const TextEdit& edit, ByteEdit& out) {
  if (edit.line == 0 || edit.line > lines.starts.size() || edit.column == 0 ||
      edit.end_column + 1 < edit.column)
    return false;
  const std::size_t start = lines.starts[edit.line - 1];
  const std::size_t length = lines.ends[edit.line - 1] - start;
  if (edit.end_column > length) return false;
  // Columns are 64-bit; byte offsets are size_t, 32 bits in the web build.
  out = {start + static_cast<std::size_t>(edit.column) - 1,
         start + static_cast<std::size_t>(edit.end_column), &edit.text};
  return true;
}

// Whether `edit` can stand beside the edits taken so far: ranges that do
// not overlap, and no two insertions at one place (their order would be a
// guess).
bool fits(const std::vector<ByteEdit>& taken, const ByteEdit& edit) {
  for (const ByteEdit& other : taken) {
    if (edit.from == edit.to && other.from == other.to) {
      if (edit.from == other.from) return false;
      continue;
    }
    if (edit.from < other.to && other.from < edit.to) return false;
    if (edit.from == edit.to && other.from < edit.from && edit.from < other.to) return false;
    if (other.from == other.to && edit.from < other.from && other.from < edit.to) return false;
  }
  return true;
}

// --- the diff ---

enum class Op : std::uint8_t { Same, Removed, Added };

struct Step {
  Op op;
  std::size_t line;  // in `before` for Same and Removed, in `after` for Added
};

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

// Myers' shortest edit script between a[lo_a, hi_a) and b[lo_b, hi_b). Past
// `kMaxDistance` differences it gives up and replaces the whole range,
// which is still a correct diff.
constexpr long kMaxDistance = 4000;

void shortest_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                     std::size_t lo_a, std::size_t hi_a, std::size_t lo_b, std::size_t hi_b,
                     std::vector<Step>& steps) {
  const long n = static_cast<long>(hi_a - lo_a);
  const long m = static_cast<long>(hi_b - lo_b);
  const long max = std::min(n + m, kMaxDistance);
  const auto same = [&](long x, long y) {
    return a[lo_a + static_cast<std::size_t>(x)] == b[lo_b + static_cast<std::size_t>(y)];
  };
  // trace[d] holds v[k] for k = -d .. d of the round d.
  std::vector<std::vector<long>> trace;
  std::vector<long> v(static_cast<std::size_t>(2 * max + 3), 0);
  const long offset = max + 1;
  long found = -1;
  for (long d = 0; d <= max && found < 0; ++d) {
    for (long k = -d; k <= d; k += 2) {
      long x = 0;
      if (k == -d || (k != d && v[static_cast<std::size_t>(offset + k - 1)] <
                                    v[static_cast<std::size_t>(offset + k + 1)]))
        x = v[static_cast<std::size_t>(offset + k + 1)];
      else
        x = v[static_cast<std::size_t>(offset + k - 1)] + 1;
      long y = x - k;
      while (x < n && y < m && same(x, y)) {
        ++x;
        ++y;
      }
      v[static_cast<std::size_t>(offset + k)] = x;
      if (x >= n && y >= m) found = d;
    }
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
  }
  if (found < 0) {
    for (std::size_t i = lo_a; i < hi_a; ++i)
      steps.push_back({Op::Removed, i});
    for (std::size_t j = lo_b; j < hi_b; ++j)
      steps.push_back({Op::Added, j});
    return;
  }
  std::vector<Step> reversed;
  long x = n;
  long y = m;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& prev = trace[static_cast<std::size_t>(d - 1)];
    const auto at = [&](long k) { return prev[static_cast<std::size_t>(k + d - 1)]; };
    const long k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const long prev_k = down ? k + 1 : k - 1;
    const long prev_x = at(prev_k);
    const long prev_y = prev_x - prev_k;
    while (x > prev_x + (down ? 0 : 1) && y > prev_y + (down ? 1 : 0)) {
      --x;
      --y;
      reversed.push_back({Op::Same, lo_a + static_cast<std::size_t>(x)});
    }
    if (down) {
      --y;
      reversed.push_back({Op::Added, lo_b + static_cast<std::size_t>(y)});
    } else {
      --x;
      reversed.push_back({Op::Removed, lo_a + static_cast<std::size_t>(x)});
    }
  }
  while (x > 0 && y > 0) {
    --x;
    --y;
    reversed.push_back({Op::Same, lo_a + static_cast<std::size_t>(x)});
  }
  steps.insert(steps.end(), reversed.rbegin(), reversed.rend());
}

std::string range(std::size_t first, std::size_t count) {
  // GNU diff's form: "5" for one line, "4,0" for none after line 4.
  if (count == 1) return std::to_string(first + 1);
  return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

void append_line(std::string& out, char prefix, std::string_view line) {
  out += prefix;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::vector<TextEdit> edits_of(const Fix& fix, std::string_view text) {
  if (!fix.line_ends) return fix.edits;
  // The text is one line as the check counts them: every edit is on line 1.
  std::vector<TextEdit> edits;
  if (text.find('\n') != std::string_view::npos) return edits;
  constexpr std::size_t kRun = 65536;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.rfind('\r', std::min(text.size(), start + kRun) - 1);
    if (end == std::string_view::npos || end < start) end = text.find('\r', start + kRun);
    if (end == std::string_view::npos) break;
    std::string run(text.substr(start, end + 1 - start));
    // A select over a plain pointer, not std::replace: vector code.
    char* const data = run.data();
    for (std::size_t i = 0, size = run.size(); i < size; ++i)
      data[i] = data[i] == '\r' ? '\n' : data[i];
    edits.push_back({1, start + 1, end + 1, std::move(run)});
    start = end + 1;
  }
  return edits;
}

std::string apply_fixes(std::string_view text, std::span<const Diagnostic> diagnostics,
                        std::vector<AppliedFix>& applied) {
  const LineIndex lines(text);
  std::vector<ByteEdit> taken;
  std::deque<std::vector<TextEdit>> made;  // what `taken` points at for fixes of line ends
  for (const Diagnostic& d : diagnostics) {
    for (const Fix& fix : d.fixes) {
      const std::vector<TextEdit>& fix_edits =
          fix.line_ends ? made.emplace_back(edits_of(fix, text)) : fix.edits;
      std::vector<ByteEdit> edits;
      bool usable = !fix_edits.empty();
      for (const TextEdit& edit : fix_edits) {
        ByteEdit bytes;
        if (!usable || !to_bytes(lines, edit, bytes) || !fits(taken, bytes) || !fits(edits, bytes))
          usable = false;
        else
          edits.push_back(bytes);
      }
      if (!usable) continue;
      taken.insert(taken.end(), edits.begin(), edits.end());
      applied.push_back({d.where, d.code, fix.title});
      break;  // one fix of a diagnostic
    }
  }
  std::sort(taken.begin(), taken.end(),
            [](const ByteEdit& x, const ByteEdit& y) { return x.from < y.from; });
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const ByteEdit& edit : taken) {
    out.append(text.substr(at, edit.from - at));
    out += *edit.text;
    at = edit.to;
  }
  out.append(text.substr(at));
  return out;
}

FixedText fix_text(std::string_view text, std::span<const std::string> ignored) {
  FixedText fixed;
  fixed.text = std::string(text);
  // Each round takes the fixes that do not overlap; one that did is found
  // again by the next check, so a few rounds leave none.
  constexpr int kRounds = 8;
  for (int round = 0;; ++round) {
    fixed.result = check(fixed.text);
    ignore_warnings(fixed.result, ignored);
    if (round == kRounds) break;
    const std::size_t before = fixed.applied.size();
    std::string next = apply_fixes(fixed.text, fixed.result.diagnostics, fixed.applied);
    if (fixed.applied.size() == before || next == fixed.text) break;
    fixed.text = std::move(next);
  }
  return fixed;
}

std::string unified_diff(std::string_view before, std::string_view after,
                         std::string_view file_name) {
  if (before == after) return {};
  const std::vector<std::string_view> a = split_lines(before);
  const std::vector<std::string_view> b = split_lines(after);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head])
    ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  std::vector<Step> steps;
  for (std::size_t i = 0; i < head; ++i)
    steps.push_back({Op::Same, i});
  shortest_script(a, b, head, a.size() - tail, head, b.size() - tail, steps);
  for (std::size_t i = a.size() - tail; i < a.size(); ++i)
    steps.push_back({Op::Same, i});

  // Positions in both texts before each step, for the hunk headers.
  std::vector<std::size_t> pos_a(steps.size() + 1);
  std::vector<std::size_t> pos_b(steps.size() + 1);
  for (std::size_t s = 0; s < steps.size(); ++s) {
    pos_a[s + 1] = pos_a[s] + (steps[s].op != Op::Added ? 1 : 0);
    pos_b[s + 1] = pos_b[s] + (steps[s].op != Op::Removed ? 1 : 0);
  }
  constexpr std::size_t kContext = 3;
  std::string out = "--- " + std::string(file_name) + "\n+++ " + std::string(file_name) + "\n";
  std::size_t s = 0;
  while (s < steps.size()) {
    if (steps[s].op == Op::Same) {
      ++s;
      continue;
    }
    // A hunk: from kContext steps before this change to kContext after the
    // last change that is no more than 2 * kContext unchanged lines away.
    const std::size_t first = s >= kContext ? s - kContext : 0;
    std::size_t last = s;  // one past the last change
    std::size_t scan = s;
    while (scan < steps.size()) {
      if (steps[scan].op != Op::Same) {
        last = ++scan;
        continue;
      }
      std::size_t run = scan;
      while (run < steps.size() && steps[run].op == Op::Same)
        ++run;
      if (run == steps.size() || run - scan > 2 * kContext) break;
      scan = run;
    }
    const std::size_t end = std::min(steps.size(), last + kContext);
    out += "@@ -" + range(pos_a[first], pos_a[end] - pos_a[first]) + " +" +
           range(pos_b[first], pos_b[end] - pos_b[first]) + " @@\n";
    for (std::size_t k = first; k < end; ++k) {
      const Step& step = steps[k];
      if (step.op == Op::Added)
        append_line(out, '+', b[step.line]);
      else
        append_line(out, step.op == Op::Same ? ' ' : '-', a[step.line]);
    }
    s = end;
  }
  return out;
}

}  // namespace tov
