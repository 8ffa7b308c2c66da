#!/usr/bin/env bash
# Installs what building, running and testing Vellumnote needs on Debian 12.
# Safe to run again: it only calls apt-get when a package is missing.
#
#   scripts/setup-debian.sh          installs what is missing
#   scripts/setup-debian.sh --list   names the packages, one a line, and installs nothing
set -euo pipefail

# Installed without recommended packages, so everything used is named here:
# clang alone does not bring the sanitizer and libFuzzer runtimes
# (libclang-rt-14-dev), which the sanitizer and fuzz builds link.
packages=(
  at-spi2-core python3-pyatspi orca speech-dispatcher
  g++ cmake ninja-build pkg-config dpkg-dev patch
  qt6-base-dev qt6-svg-dev libqscintilla2-qt6-dev libsodium-dev libicu-dev libuchardet-dev libxcb1-dev clang clang-format
  xvfb xauth xdotool dbus xdg-utils poppler-utils fonts-dejavu-core fonts-liberation2 trayer
  haskell-gtk-sni-tray-utils weston qt6-wayland
  file lintian desktop-file-utils appstream acl
  libclang-rt-14-dev
  libcups2-dev cups-daemon cups-client printer-driver-cups-pdf ghostscript libsm-dev libice-dev
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
