#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build folder, replays every saved regression input and the seed corpus, then fuzzes
# each target for a bounded time. Fails on any crash, hang, leak, sanitizer report or broken
# property.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# With VELLUMNOTE_FUZZ_RUNS=N each target instead tries N inputs from a fixed random seed, so
# the run is the same on every machine (the test command uses this: a fault found only by
# chance must not fail one build and pass the next).
# SECONDS_PER_TARGET defaults to 60; TARGET names such as fuzz_textcodec limit the run to those.
# The build folder is build-fuzz under the repository (or $VELLUMNOTE_FUZZ_BUILD_DIR); inputs found
# on the way go to its corpus/ and a failing input to its artifacts/. Targets run side by side,
# $VELLUMNOTE_FUZZ_JOBS at a time (default: the number of cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELLUMNOTE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
jobs="${VELLUMNOTE_FUZZ_JOBS:-$(nproc)}"

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz.sh: seconds per target must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed for libFuzzer (scripts/setup-debian.sh installs it)" >&2
  exit 2
fi

# Only the fuzz targets are built: the tests and the programs are not needed here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVELLUMNOTE_BUILD_FUZZ=ON -DVELLUMNOTE_BUILD_TESTS=OFF \
  -DVELLUMNOTE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target vellumnote_fuzz -j "$(nproc)"

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$root"/fuzz/*.cpp; do
    targets+=("fuzz_$(basename "$source" .cpp)")
  done
fi

# Leaks count as failures too: a target frees what it allocates, and what Qt keeps in its one-time
# caches is still reachable at exit, which LeakSanitizer does not report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

logs="$build/logs"
mkdir -p "$logs"

# One target: the saved regressions and the seeds once each, then fuzzing for the given time.
run_target() {
  local target="$1"
  local name="${target#fuzz_}"
  local binary="$build/fuzz/$target"
  local log="$logs/$target.log"
  local work="$build/corpus/$name"
  local artifacts="$build/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  : >"$log"
  if [ ! -x "$binary" ]; then
    echo "no such fuzz target: $target" >>"$log"
    return 1
  fi
  local replay=()
  for folder in "$root/fuzz/regressions/$name" "$root/fuzz/corpus/$name"; do
    if [ -d "$folder" ] && [ -n "$(ls -A "$folder")" ]; then
      replay+=("$folder"/*)
    fi
  done
  if [ "${#replay[@]}" -gt 0 ]; then
    echo "== replaying ${#replay[@]} saved inputs" >>"$log"
    "$binary" -timeout=10 -rss_limit_mb=2560 "${replay[@]}" >>"$log" 2>&1 || return 1
  fi
  echo "== fuzzing" >>"$log"
  # New inputs go to the build folder's corpus, never into the repository's seeds.
  local seeds=()
  if [ -d "$root/fuzz/corpus/$name" ]; then
    seeds=("$root/fuzz/corpus/$name")
  fi
  local limit=(-max_total_time="$seconds")
  if [ -n "${VELLUMNOTE_FUZZ_RUNS:-}" ]; then
    limit=(-runs="$VELLUMNOTE_FUZZ_RUNS" -seed=1)
    rm -rf "$work" && mkdir -p "$work"
  fi
  "$binary" "${limit[@]}" -timeout=10 -rss_limit_mb=2560 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "${seeds[@]}" >>"$log" 2>&1
}

failed=()
running=()
declare -A started_for=()

wait_one() {
  local pid="${running[0]}"
  running=("${running[@]:1}")
  local target="${started_for[$pid]}"
  if wait "$pid"; then
    local runs
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$target.log" | grep -o '[0-9]*$' || true)"
    echo "passed  $target (${runs:-?} runs)"
  else
    echo "FAILED  $target: see $logs/$target.log"
    { grep -E 'ERROR:|SUMMARY:|property does not hold|runtime error|Test unit written|no such' \
      "$logs/$target.log" || true; } | head -n 20 | sed 's/^/    /'
    failed+=("$target")
  fi
}

if [ -n "${VELLUMNOTE_FUZZ_RUNS:-}" ]; then
  echo "Fuzzing ${#targets[@]} targets, ${VELLUMNOTE_FUZZ_RUNS} inputs each from a fixed seed, $jobs at a time"
else
  echo "Fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
fi
for target in "${targets[@]}"; do
  if [ "${#running[@]}" -ge "$jobs" ]; then
    wait_one
  fi
  run_target "$target" &
  started_for[$!]="$target"
  running+=("$!")
done
while [ "${#running[@]}" -gt 0 ]; do
  wait_one
done

passed=$((${#targets[@]} - ${#failed[@]}))
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Failed: ${failed[*]}"
  echo "The log names the input that failed: a saved one after 'Running:', a new one after"
  echo "'Test unit written to' (in $build/artifacts/<name>/); once fixed, keep a new one in"
  echo "fuzz/regressions/<name>/ so every later run replays it."
  echo "fuzz: $passed passed, ${#failed[@]} failed"
  exit 1
fi
echo "fuzz: $passed passed, 0 failed"
