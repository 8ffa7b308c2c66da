#!/usr/bin/env bash
# Installs what building, running and testing Vellumnote needs on Debian 12.
# Safe to run again: it only calls apt-get when a package is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config dpkg-dev patch
  qt6-base-dev qt6-svg-dev libqscintilla2-qt6-dev libsodium-dev libicu-dev libuchardet-dev clang clang-format
  xvfb xauth xdotool dbus xdg-utils poppler-utils fonts-dejavu-core fonts-liberation2 trayer
  file lintian desktop-file-utils appstream acl
)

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
