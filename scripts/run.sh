#!/usr/bin/env bash
# Installs what is missing, builds and starts the editor; a file path may follow.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh"
exec "${VELLUMNOTE_BUILD_DIR:-$root/build}/Vellumnote22" "$@"
