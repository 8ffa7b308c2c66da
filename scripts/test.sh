#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELLUMNOTE_BUILD_DIR:-$root/build}"
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh"
# Tests never need a display: every Qt process gets the offscreen platform
# and its own private runtime folder.
export QT_QPA_PLATFORM=offscreen
runtime="$(mktemp -d)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
trap 'rm -rf "$runtime"' EXIT
status=0
# Every source of ours follows .clang-format.
"$root/scripts/check-format.sh" || status=1
(cd "$build" && ctest --output-on-failure -j 2) || status=1
# The same suite again built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short run of every fuzz target over its seeds and saved regressions.
"$root/scripts/sanitize.sh" || status=1
VELLUMNOTE_FUZZ_RUNS=20000 "$root/scripts/fuzz.sh" || status=1
exit "$status"
