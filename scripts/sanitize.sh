#!/usr/bin/env bash
# Builds the programs and the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (the "asan" preset of CMakePresets.json) and runs every test under them. Any memory error,
# undefined behaviour or leak of our own fails the test it happens in.
#
#   scripts/sanitize.sh [CTEST ARGUMENTS...]      e.g. -R texttools/ to run some tests only
#
# The build folder is build-asan under the repository (or $VELLUMNOTE_ASAN_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELLUMNOTE_ASAN_BUILD_DIR:-$root/build-asan}"
"$root/scripts/setup-debian.sh"
cd "$root"
cmake --preset asan -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

# The same environment as the preset's test step (CMakePresets.json, test preset "asan"; keep the
# two in step). ctest --preset cannot be pointed at another build folder, hence the copy here.
# Leaks are reported; tests/lsan.supp is for leaks of libraries that are not ours, should one
# appear. No strict_string_checks: libxkbcommon-x11 (the xcb platform, in the tests under Xvfb)
# hands strndup a name that is not NUL-terminated, which that option reports.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Every test isolates its own home and runtime folders.
ctest --test-dir "$build" --output-on-failure -j 2 --no-tests=error "$@"
