#!/usr/bin/env bash
# Replace All against sed: 500,000 matches of "alpha" in 10 MiB, and 1,000,000 in 20 MiB.
# Builds bench/replaceall_bench.cpp with editing/FindReplace.cpp (no Qt needed), lets it make
# both texts and time replaceAll in-process (best of `runs`), times
# `sed 's/alpha/beta/g' file > /dev/null` on the same files (best of `runs`), checks that both
# give the same bytes, and prints the figures:
#   - replaceAll time / sed time, at each size   (bar: at most 2)
#   - replaceAll time at 20 MiB / at 10 MiB      (bar: linear, at most 2.2)
# sed runs in the C locale, its fastest. The two sizes take turns, run by run, so that a burst
# of load on the machine does not land on one of them alone.
#
#   bench/replaceall.sh [runs]        (default 3)
#
# CXX  compiler (default g++)
# Exit status: 0 when every bar is met, 1 when one is missed, 2 on an error.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-3}"
work="$(mktemp -d "${TMPDIR:-/tmp}/replaceall.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"${CXX:-g++}" -std=c++20 -O2 -I"$root" "$root/bench/replaceall_bench.cpp" \
  "$root/editing/FindReplace.cpp" -o "$work/replaceall_bench" || exit 2

small="$work/text-10.txt"
large="$work/text-20.txt"
figures="$("$work/replaceall_bench" "$runs" "$small:10485760:500000" \
  "$large:20971520:1000000")" || exit 2

for file in "$small" "$large"; do
  if ! LC_ALL=C sed 's/alpha/beta/g' "$file" | cmp -s - "$file.out"; then
    echo "replaceall: the result for $(basename "$file") differs from sed's" >&2
    exit 2
  fi
done

# Wall time of one sed run, in seconds.
time_sed() {
  local start=$EPOCHREALTIME
  LC_ALL=C sed 's/alpha/beta/g' "$1" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }'
}
sed_small=""
sed_large=""
for ((run = 0; run < runs; run++)); do
  t=$(time_sed "$small")
  sed_small=$(awk -v t="$t" -v b="$sed_small" 'BEGIN { print (b == "" || t < b) ? t : b }')
  t=$(time_sed "$large")
  sed_large=$(awk -v t="$t" -v b="$sed_large" 'BEGIN { print (b == "" || t < b) ? t : b }')
done

awk -v s10="$sed_small" -v s20="$sed_large" -v small="$small" -v large="$large" '
  $1 == small { o10 = $4; f10 = $5 }
  $1 == large { o20 = $4; f20 = $5 }
  END {
    if (o10 == "" || o20 == "") { print "replaceall: no figures" > "/dev/stderr"; exit 2 }
    printf "%-34s %10s %10s\n", "Replace All (alpha -> beta)", "10 MiB", "20 MiB"
    printf "%-34s %10d %10d\n", "matches", 500000, 1000000
    printf "%-34s %8.1fms %8.1fms\n", "replaceAll in memory", o10 * 1000, o20 * 1000
    printf "%-34s %8.1fms %8.1fms\n", "  reading the file, writing out", f10 * 1000, f20 * 1000
    printf "%-34s %8.1fms %8.1fms\n", "sed (C locale)", s10 * 1000, s20 * 1000
    r10 = o10 / s10; r20 = o20 / s20; lin = o20 / o10
    printf "%-34s %9.2fx %9.2fx   bar <= 2x\n", "replaceAll / sed", r10, r20
    printf "%-34s %20.2fx   bar <= 2.2x (linear)\n", "replaceAll, 20 MiB / 10 MiB", lin
    missed = (r10 > 2) + (r20 > 2) + (lin > 2.2)
    print (missed ? "bars: MISSED" : "bars: met")
    exit (missed ? 1 : 0)
  }' <<<"$figures"
