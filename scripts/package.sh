#!/usr/bin/env bash
# Installs what is missing, builds Vellumnote in ./build (or $VELLUMNOTE_BUILD_DIR) and makes
# the Debian package there: build/vellumnote_<version>-<revision>_<architecture>.deb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELLUMNOTE_BUILD_DIR:-$root/build}"
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh"
cd "$build"
cpack -G DEB --config "$build/CPackConfig.cmake"
