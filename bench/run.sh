#!/usr/bin/env bash
# Times the built converter on large generated inputs side by side with
# `wc -l` on the same file (a floor for touching every byte), measures its
# peak resident memory, and times the shipped sample against an empty
# program built with the same compiler and flags. Writes build/bench/RESULTS.md
# and exits with status 1 when a target is missed.
#
#   bench/run.sh            build the "bench" preset, generate, measure
#   bench/run.sh --update   the same, then copy the results to bench/RESULTS.md
#
# The inputs go to build/bench/inputs (about 450 MB; never committed).
# Environment: TOVCONV_BENCH_DIR overrides that folder, TOVCONV_BENCH_RUNS
# the least number of timed runs per command (default 50).
set -euo pipefail

update=false
case ${1-} in
  "") ;;
  --update) update=true ;;
  *)
    echo "usage: bench/run.sh [--update]" >&2
    exit 2
    ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
work=${TOVCONV_BENCH_DIR:-$build/inputs}
runs=${TOVCONV_BENCH_RUNS:-50}
sample=$root/examples/TOV.SQN
results=$build/RESULTS.md

need_tools() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  [[ -x /usr/bin/time ]] || missing+=(time)
  ((${#missing[@]} == 0)) && return
  echo "installing ${missing[*]}" >&2
  local sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# make_input OUT BYTES FILLER_LINE ORDER
# Writes the sample with its sections in ORDER ("forward" or "reverse"),
# each marker preceded by copies of FILLER_LINE (a comment line, its line
# feed included) so that the file grows to about BYTES bytes, or ("tail")
# in order with all the copies after the last section; a "#" in it
# stands for a number that counts up from 20 (markers of many sections that
# no run reads). FILLER_LINE "single" instead puts all the filler into one
# line before the first marker, "blanks" the same as blanks ended by an
# indented marker.
make_input() {
  local out=$1 bytes=$2 filler=$3 order=$4
  LC_ALL=C awk -v bytes="$bytes" -v filler="$filler" -v order="$order" '
    /^\[rec=/ { n++ }
    { if (n == 0) head = head $0 "\n"; else section[n] = section[n] $0 "\n" }
    END {
      printf "%s", head
      size = length(head)
      for (i = 1; i <= n; i++) size += length(section[i])
      gap = (bytes - size) / n
      if (filler == "single" || filler == "blanks") {
        chunk = ""
        word = filler == "single" ? " comment text that no read takes;" : "                "
        while (length(chunk) < 65536) chunk = chunk word
        for (written = 0; written < bytes - size; written += length(chunk)) printf "%s", chunk
        printf "%s", filler == "single" ? "\n" : "[rec=6]\n"
        gap = 0
      }
      if (order == "tail") {
        for (i = 1; i <= n; i++) printf "%s", section[i]
        for (written = 0; written < bytes - size; written += length(filler)) printf "%s", filler
        exit
      }
      counted = index(filler, "#") > 0
      for (k = 1; k <= n; k++) {
        i = order == "reverse" ? n + 1 - k : k
        if (counted) {
          for (written = 0; written < gap; written += length(line)) {
            line = filler
            sub("#", 20 + number++ % 9000, line)
            printf "%s", line
          }
        } else {
          for (written = 0; written < gap; written += length(filler)) printf "%s", filler
        }
        printf "%s", section[i]
      }
    }' "$sample" >"$out"
}

# A median in milliseconds from a hyperfine CSV export; $2 is the row (1, 2).
median_ms() {
  awk -F, -v row="$2" 'NR == row + 1 { printf "%.3f", $4 * 1000 }' "$1"
}

# The fastest run, the same way.
min_ms() {
  awk -F, -v row="$2" 'NR == row + 1 { printf "%.3f", $7 * 1000 }' "$1"
}

peak_rss_kib() {
  /usr/bin/time -v -o "$1.time" "${@:2}" >/dev/null 2>&1
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$1.time"
}

need_tools
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
tovconv=$build/tovconv
empty=$build/bench/empty_program

mkdir -p "$work"
# Filler lines as awk reads them (\n is the line feed).
comment='  comment line: text that no read of any section takes, kept to make the file long\n'
declare -A inputs=(
  [1MB]="1000000|$comment|reverse"
  [10MB]="10000000|$comment|reverse"
  [100MB]="100000000|$comment|reverse"
  [one-line-200MB]="200000000|single|forward"
  [10M-short-lines]="40000000|  *\\n|reverse"
  [10MB-bracket-lines]="10000000| [\\n|reverse"
  [10MB-near-miss-lines]="10000000| [rec=6]\\n|reverse"
)
names=(sample 1MB 10MB 100MB one-line-200MB 10M-short-lines 10MB-bracket-lines
  10MB-near-miss-lines)

# Makes $work/NAME/TOV.SQN from SPEC ("bytes|filler|order") unless it is
# newer than this script; a third argument edits the made file in place.
generate_input() {
  local name=$1 bytes filler order
  IFS='|' read -r bytes filler order <<<"$2"
  mkdir -p "$work/$name"
  [[ -s $work/$name/TOV.SQN && ! $work/$name/TOV.SQN -ot $0 ]] && return 0
  echo "generating $name" >&2
  make_input "$work/$name/TOV.SQN.new" "$bytes" "$filler" "$order"
  [[ -z ${3-} ]] || "$3" "$work/$name/TOV.SQN.new"
  mv "$work/$name/TOV.SQN.new" "$work/$name/TOV.SQN"
}

mkdir -p "$work/sample"
cp "$sample" "$work/sample/TOV.SQN"
for name in "${names[@]:1}"; do
  generate_input "$name" "${inputs[$name]}"
done

# Every input converts, and to the very bytes of the plain sample.
for name in "${names[@]}"; do
  (cd "$work/$name" && "$tovconv") || {
    echo "tovconv failed on $name (exit $?)" >&2
    exit 1
  }
  cmp "$work/sample/TOV.INT" "$work/$name/TOV.INT" || {
    echo "TOV.INT from $name differs from the sample's" >&2
    exit 1
  }
done
echo "every input converts with exit 0 to the sample's TOV.INT" >&2

# The machine's load when the timing begins: other work moves every figure.
load=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A size lines tov wc ratio rss
for name in "${names[@]}"; do
  dir=$work/$name
  size[$name]=$(stat -c %s "$dir/TOV.SQN")
  lines[$name]=$(wc -l <"$dir/TOV.SQN")
  cat "$dir/TOV.SQN" >/dev/null  # warm the page cache
  (cd "$dir" && hyperfine -N --style none --warmup 3 --min-runs "$runs" \
    --export-csv "$dir/times.csv" "$tovconv" "wc -l TOV.SQN" >"$dir/hyperfine.txt" 2>&1)
  tov[$name]=$(median_ms "$dir/times.csv" 1)
  wc[$name]=$(median_ms "$dir/times.csv" 2)
  ratio[$name]=$(awk -v a="${tov[$name]}" -v b="${wc[$name]}" 'BEGIN { printf "%.2f", a / b }')
  rss[$name]=$(cd "$dir" && peak_rss_kib "$dir/tovconv" "$tovconv")
done

(cd "$work/sample" && hyperfine -N --style none --warmup 50 --min-runs 300 \
  --export-csv "$work/sample/startup.csv" "$tovconv" "$empty" >"$work/sample/startup.txt" 2>&1)
sample_ms=$(median_ms "$work/sample/startup.csv" 1)
empty_ms=$(median_ms "$work/sample/startup.csv" 2)
empty_rss=$(peak_rss_kib "$work/sample/empty" "$empty")

"$build/bench/tovconv_bench" --benchmark_min_time=0.5 >"$work/micro.txt" 2>&1

growth=$(awk -v a="${tov[100MB]}" -v b="${tov[10MB]}" 'BEGIN { printf "%.2f", a / b }')
wc_growth=$(awk -v a="${wc[100MB]}" -v b="${wc[10MB]}" 'BEGIN { printf "%.2f", a / b }')
# The same, less each command's time on the sample: what the extra bytes cost.
net() { awk -v a="$1" -v b="$2" -v s="$3" 'BEGIN { printf "%.2f", (a - s) / (b - s) }'; }
net_growth=$(net "${tov[100MB]}" "${tov[10MB]}" "${tov[sample]}")
wc_net_growth=$(net "${wc[100MB]}" "${wc[10MB]}" "${wc[sample]}")
ratio_of_min() {
  awk -v a="$(min_ms "$work/100MB/times.csv" "$1")" -v b="$(min_ms "$work/10MB/times.csv" "$1")" \
    'BEGIN { printf "%.2f", a / b }'
}
min_growth=$(ratio_of_min 1)
wc_min_growth=$(ratio_of_min 2)
startup=$(awk -v a="$sample_ms" -v b="$empty_ms" 'BEGIN { printf "%.2f", a / b }')
max_rss=0
for name in "${names[@]}"; do ((rss[$name] > max_rss)) && max_rss=${rss[$name]}; done
missed=0
# judge VAR VALUE LOW HIGH: sets VAR to "pass" when LOW <= VALUE < HIGH, else
# to "miss", and counts the misses.
judge() {
  local result
  result=$(awk -v v="$2" -v lo="$3" -v hi="$4" 'BEGIN { print (v >= lo && v < hi) ? "pass" : "miss" }')
  [[ $result == miss ]] && missed=$((missed + 1))
  printf -v "$1" '%s' "$result"
}
judge ratio_verdict "${ratio[100MB]}" 0 2
judge rss_verdict "$max_rss" 0 16384
judge startup_verdict "$startup" 0 2

{
  echo "# Benchmark results"
  echo
  echo "Produced by \`TOVCONV_BENCH_RUNS=$runs bench/run.sh\` (inputs in build/bench/inputs,"
  echo "not committed)."
  echo "Times are hyperfine medians with a warm page cache (\`hyperfine -N --warmup 3"
  echo "--min-runs $runs\`; the sample: \`--warmup 50 --min-runs 300\`); peak memory is"
  echo "the maximum resident set size from \`/usr/bin/time -v\`."
  echo
  echo "- Date: $(date -u +%Y-%m-%d)"
  echo "- Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "- System: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
  echo "- Compiler: $(c++ --version | head -1), CMake preset \"bench\" (Release, -O3)"
  echo "- Tools: $(hyperfine --version), $(wc --version | head -1)"
  echo "- Load average (1, 5 and 15 minutes) when the timing began: $load; after the" \
    "conversion's timing: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "| input | bytes | lines | tovconv ms | wc -l ms | ratio | peak RSS KiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for name in "${names[@]}"; do
    echo "| $name | ${size[$name]} | ${lines[$name]} | ${tov[$name]} | ${wc[$name]} |" \
      "${ratio[$name]} | ${rss[$name]} |"
  done
  echo
  echo "The 1MB, 10MB and 100MB inputs hold the sample's sections in reverse order, each"
  echo "after comment lines of $((${#comment} - 1)) bytes; 10M-short-lines has 4-byte comment lines;"
  echo "one-line-200MB has all its filler in one line before the first marker;"
  echo "10MB-bracket-lines has lines of a blank and a \"[\" (an indented bracket on every line);"
  echo "10MB-near-miss-lines has lines \" [rec=6]\" (an indented marker, a near miss, on every line). Each"
  echo "converts with exit 0 to the same TOV.INT bytes as the sample."
  echo
  echo "Sample against an empty program built the same way: tovconv $sample_ms ms," \
    "empty program $empty_ms ms (peak RSS ${rss[sample]} KiB against $empty_rss KiB)."
  echo
  echo "| target | measured | result |"
  echo "|---|---|---|"
  echo "| 100MB: tovconv within 2x of wc -l | ${ratio[100MB]}x | $ratio_verdict |"
  echo "| peak RSS under 16 MiB on every input | $max_rss KiB | $rss_verdict |"
  echo "| sample under 2x an empty program | ${startup}x | $startup_verdict |"
  echo
  echo "From 10MB to 100MB tovconv grows ${growth}x and \`wc -l\` ${wc_growth}x (a measurement, not"
  echo "a target: start-up is a large part of the 10MB run). Less each command's time on the"
  echo "sample (mostly start-up), tovconv grows ${net_growth}x and \`wc -l\` ${wc_net_growth}x. The 10MB"
  echo "run takes only a few milliseconds, so this ratio moves with the load of the machine;"
  echo "by the fastest run of each, tovconv grows ${min_growth}x and \`wc -l\` ${wc_min_growth}x."
  echo
  echo "Micro-benchmarks (\`build/bench/bench/tovconv_bench --benchmark_min_time=0.5\`;"
  echo "inputs in memory, so no system calls):"
  echo
  echo '```'
  grep -v '^\*\*\*WARNING' "$work/micro.txt"
  echo '```'
} >"$results"

# Inputs for the check's own passes over the text, each aimed at one of
# them (timed for the check only): near misses after a byte order mark,
# malformed markers, markers of thousands of sections that no run reads,
# one line of 10 MB of blanks, 10 MB of comment lines after the last section
# (which the conversion never reads, and the check reads for markers); and
# three that do not convert, where the check scans on to make its error: a
# missing section (its marker written "(rec=1)", so the check looks for lines
# like it), the same after lines that each begin like such a line (" (rec",
# no number), and CR-only line ends.
declare -A check_inputs=(
  [10MB-bom-near-miss-lines]=$'10000000|\xEF\xBB\xBF[rec=6]\\n|reverse'
  [10MB-malformed-marker-lines]="10000000|[rec 6]\\n|reverse"
  [10MB-unread-section-markers]="10000000|[rec=#]\\n|reverse"
  [one-line-10MB-of-blanks]="10000000|blanks|forward"
  [10MB-unread-tail]="10000000|$comment|tail"
  [10MB-missing-section]="10000000|$comment|reverse"
  [10MB-missing-section-paren-rec-lines]="10000000| (rec\\n|reverse"
  [10MB-cr-only]="10000000|$comment|reverse"
)
declare -A check_status=([10MB-missing-section]=1 [10MB-missing-section-paren-rec-lines]=1
  [10MB-cr-only]=1)
# The edits that make the inputs that do not convert.
hide_section_1_marker() { sed -i 's/^\[rec=1\]$/(rec=1)/' "$1"; }
cr_line_ends() { tr '\n' '\r' <"$1" >"$1.cr" && mv "$1.cr" "$1"; }
declare -A check_edit=([10MB-missing-section]=hide_section_1_marker
  [10MB-missing-section-paren-rec-lines]=hide_section_1_marker [10MB-cr-only]=cr_line_ends)
for name in "${!check_inputs[@]}"; do
  generate_input "$name" "${check_inputs[$name]}" "${check_edit[$name]-}"
  rss[$name]=$(cd "$work/$name" && peak_rss_kib "$work/$name/tovconv" "$tovconv")
done

# The model check (tovconv --check) beside the plain conversion of the same
# file: its time, and its peak memory, which must not grow with the input.
check_names=(sample 100MB one-line-200MB 10M-short-lines 10MB-bracket-lines
  10MB-near-miss-lines 10MB-bom-near-miss-lines 10MB-malformed-marker-lines
  10MB-unread-section-markers one-line-10MB-of-blanks 10MB-missing-section
  10MB-missing-section-paren-rec-lines 10MB-cr-only)
# Measured, not judged: the check reads 10 MB that the conversion never
# reads, so no ratio holds for it; what grows is the time of that read.
measured_names=(10MB-unread-tail)
declare -A check_ms check_rss check_ratio
check_rounds=5
runs_per_round=$(((runs + check_rounds - 1) / check_rounds))
# The median of the numbers given as arguments.
median_of() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for name in "${check_names[@]}" "${measured_names[@]}"; do
  dir=$work/$name
  expected=${check_status[$name]-0}
  status=0
  (cd "$dir" && "$tovconv" --check >/dev/null 2>&1) || status=$?
  if ((status != expected)); then
    echo "tovconv --check exits with $status on $name, not $expected" >&2
    exit 1
  fi
  # Rounds of both commands one after the other, so that a change in the
  # machine's load between all conversion runs and all check runs cannot
  # move the ratio: the medians over the rounds of the check's time and of
  # each round's ratio.
  round_ms=() round_ratio=()
  for ((round = 1; round <= check_rounds; round++)); do
    (cd "$dir" && hyperfine -N -i --style none --warmup 3 --min-runs "$runs_per_round" \
      --export-csv "$dir/check.$round.csv" "$tovconv" "$tovconv --check" \
      >"$dir/check.$round.txt" 2>&1)
    round_ms+=("$(median_ms "$dir/check.$round.csv" 2)")
    round_ratio+=("$(awk -v a="${round_ms[-1]}" -v b="$(median_ms "$dir/check.$round.csv" 1)" \
      'BEGIN { printf "%.4f", a / b }')")
  done
  check_ms[$name]=$(median_of "${round_ms[@]}" | awk '{ printf "%.3f", $1 }')
  check_ratio[$name]=$(median_of "${round_ratio[@]}" | awk '{ printf "%.2f", $1 }')
  check_rss[$name]=$(cd "$dir" && peak_rss_kib "$dir/check" "$tovconv" --check)
done
declare -A check_verdict
for name in "${check_names[@]}"; do
  judge "check_verdict[$name]" "${check_ratio[$name]}" 0 2
done
{
  echo
  echo "## The model check"
  echo
  echo "\`tovconv --check\` against the plain conversion of the same file, timed together"
  echo "in $check_rounds rounds (\`hyperfine -N --warmup 3 --min-runs $runs_per_round tovconv"
  echo "'tovconv --check'\` each); the check's median time and the median of the rounds'"
  echo "ratios of medians. Load average"
  echo "(1, 5 and 15 minutes) after this timing: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
  echo "| input | check ms | check / conversion | check peak RSS KiB | conversion peak RSS KiB |"
  echo "|---|---:|---:|---:|---:|"
  for name in "${check_names[@]}" "${measured_names[@]}"; do
    echo "| $name | ${check_ms[$name]} | ${check_ratio[$name]}x | ${check_rss[$name]} |" \
      "${rss[$name]} |"
  done
  echo
  echo "10MB-bom-near-miss-lines has lines of a byte order mark and \"[rec=6]\";"
  echo "10MB-malformed-marker-lines lines \"[rec 6]\"; 10MB-unread-section-markers markers"
  echo "\"[rec=20]\" to \"[rec=9019]\" over and over; one-line-10MB-of-blanks one line of"
  echo "blanks ended by \"[rec=6]\" before the sample; 10MB-missing-section the 10MB input"
  echo "with its marker of section 1 written \"(rec=1)\" (the check finds that line in what"
  echo "the conversion reads); 10MB-missing-section-paren-rec-lines the same with lines"
  echo "\" (rec\" (each begins like such a line, without a number) in place of the comment"
  echo "lines; 10MB-cr-only the 10MB input with CR line ends, whose error has a fix made"
  echo "from the text only when it is shown or applied. These three do not convert (exit"
  echo "status 1 for both programs). 10MB-unread-tail is the sample followed by 10 MB of"
  echo "comment lines, which the conversion never reads and the check reads for markers:"
  echo "measured, not judged (see docs/DEVELOPING.md)."
  echo
  echo "| target | measured | result |"
  echo "|---|---|---|"
  for name in "${check_names[@]}"; do
    echo "| $name: check within 2x of the conversion | ${check_ratio[$name]}x |" \
      "${check_verdict[$name]} |"
  done
} >>"$results"
cat "$results"
echo "results in $results" >&2
if $update; then
  cp "$results" "$root/bench/RESULTS.md"
  echo "copied to bench/RESULTS.md" >&2
fi
if ((missed > 0)); then
  echo "$missed target(s) missed" >&2
  exit 1
fi
