#!/usr/bin/env bash
# The text tools against the command-line tools that do the same work, on the
# generated 100 MiB text of bench/run.sh:
#   - each word count and the lines-of-code count / `wc -w`     (bar: at most 0.5x)
#   - Sort Alphabetically of 1,000,000 lines / `sort -f`         (bar: at most 1x)
#   - cleanup and web-ready code, 2,000,000 lines / 1,000,000    (bar: linear, at most 2.2x)
# Both sides run in the same locale: BENCH_LOCALE, default C.UTF-8.
#
#   bench/texttools.sh [runs]        (default 3)
#
# Exit status: 0 when every bar is met, 1 when one is missed, 2 on an error.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-3}"
build="${VELLUMNOTE_BUILD_DIR:-$root/build-bench}"
cache="${VELLUMNOTE_BENCH_CACHE:-$root/.cache/bench}"
export LC_ALL="${BENCH_LOCALE:-C.UTF-8}"
work="$(mktemp -d "${TMPDIR:-/tmp}/texttools.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELLUMNOTE_BUILD_BENCH=ON -DVELLUMNOTE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vn_bench_generate vn_bench_texttools -j2 >/dev/null

bytes=104857600
lines=1500000
data="$cache/text-$bytes-$lines.txt"
mkdir -p "$cache"
if [[ ! -f "$data" || "$(stat -c %s "$data")" != "$bytes" ]]; then
  "$build/bench/vn_bench_generate" "$data" "$bytes" "$lines" >/dev/null
fi

figures="$("$build/bench/vn_bench_texttools" "$data" "$work/sort-input.txt" "$runs")" || exit 2

# Best wall time of `runs` runs of a command, in seconds.
best_time() {
  local best="" start t
  for ((run = 0; run < runs; run++)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null
    t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }')
    best=$(awk -v t="$t" -v b="$best" 'BEGIN { print (b == "" || t < b) ? t : b }')
  done
  echo "$best"
}
wc_time=$(best_time wc -w "$data")
sort_time=$(best_time sort -f "$work/sort-input.txt")

awk -v wc="$wc_time" -v sortf="$sort_time" -v locale="$LC_ALL" '
  { t[$1] = $2 }
  END {
    printf "Text tools (locale %s)            ours        reference    ratio   bar\n", locale
    missed = 0
    split("count5 countwords countcode", counts, " ")
    names["count5"] = "Word count, 5 characters"
    names["countwords"] = "Word count, each word"
    names["countcode"] = "Lines-of-code count"
    for (i = 1; i <= 3; i++) {
      k = counts[i]; r = t[k] / wc
      printf "%-34s %8.3fs  wc -w %7.3fs  %6.2fx  <= 0.5x\n", names[k] " (100 MiB)", t[k], wc, r
      missed += (r > 0.5)
    }
    r = t["sort1m"] / sortf
    printf "%-34s %8.3fs  sort -f %5.3fs  %6.2fx  <= 1x\n", "Sort, 1M lines", t["sort1m"], sortf, r
    missed += (r > 1)
    split("cleanup webready", tools, " ")
    names["cleanup"] = "E-mail cleanup"; names["webready"] = "Web-ready code"
    for (i = 1; i <= 2; i++) {
      k = tools[i]; a = t[k "1m"]; b = t[k "2m"]; r = b / a
      printf "%-34s %8.3fs / %.3fs (1M / 2M) %6.2fx  <= 2.2x\n", names[k], a, b, r
      missed += (r > 2.2)
    }
    print (missed ? "bars: MISSED" : "bars: met")
    exit (missed ? 1 : 0)
  }' <<<"$figures"
