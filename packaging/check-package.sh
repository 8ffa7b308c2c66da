#!/usr/bin/env bash
# Checks of the Debian package, each one a CTest test (packaging/CMakeLists.txt).
# None of them installs anything: the package is only built, inspected and
# unpacked into temporary folders.
#
#   check-package.sh build    <build folder>  builds the package into <build folder>/package-check
#   check-package.sh lintian  <build folder>  lintian finds no error
#   check-package.sh files    <build folder>  it holds what `cmake --install` puts in place
#   check-package.sh desktop  <build folder>  its desktop entry and icons are valid
#   check-package.sh metainfo <build folder>  its AppStream metainfo is valid
#   check-package.sh unpacked <build folder>  the unpacked program starts, registers itself
#                                             and exits cleanly; the unpacked Uninstall
#                                             takes the registration back
set -euo pipefail

step="$1"
build="$(cd "$2" && pwd)"
out="$build/package-check"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch="$(mktemp -d)"
helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

the_package() {
  local found=("$out"/*.deb)
  [ "${#found[@]}" -eq 1 ] && [ -f "${found[0]}" ] ||
    fail "expected one package in $out, found: ${found[*]}"
  echo "${found[0]}"
}

# Unpacks the package into the folder given; a space in the folder's name
# makes sure every path the program writes is quoted where it must be.
unpack() {
  dpkg-deb -x "$(the_package)" "$1"
}

case "$step" in
build)
  rm -rf "$out"
  mkdir -p "$out"
  (cd "$build" && "${CPACK:-cpack}" -G DEB -B "$out" --config "$build/CPackConfig.cmake") ||
    fail "cpack could not build the package"
  package="$(the_package)"
  dpkg-deb --info "$package"
  ;;

lintian)
  package="$(the_package)"
  # Warnings are shown, only errors fail.
  allow_root=()
  if [ "$(id -u)" -eq 0 ]; then allow_root=(--allow-root); fi
  lintian "${allow_root[@]}" --fail-on error --tag-display-limit 0 "$package" ||
    fail "lintian reports errors in $package"
  ;;

files)
  unpack "$scratch/package"
  cmake --install "$build" --prefix "$scratch/installed/usr" >/dev/null
  (cd "$scratch/package" && find . ! -type d | sort) >"$scratch/package.list"
  (cd "$scratch/installed" && find . ! -type d | sort) >"$scratch/installed.list"
  [ -s "$scratch/package.list" ] || fail "the package holds no files"
  diff -u "$scratch/installed.list" "$scratch/package.list" ||
    fail "the package's files differ from those of cmake --install (- installed, + package)"
  ;;

desktop)
  root="$scratch/un packed"
  unpack "$root"
  entries=("$root"/usr/share/applications/*.desktop)
  [ "${entries[*]}" = "$root/usr/share/applications/vellumnote.desktop" ] ||
    fail "expected the one desktop entry vellumnote.desktop, found: ${entries[*]}"
  desktop-file-validate "${entries[0]}" || fail "the installed desktop entry is not valid"
  icon="$(sed -n 's/^Icon=//p' "${entries[0]}")"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "no scalable icon $icon.svg"
  sizes=0
  for png in "$root"/usr/share/icons/hicolor/*x*/apps/"$icon".png; do
    folder="$(basename "$(dirname "$(dirname "$png")")")"
    # Width and height are the big-endian numbers at bytes 16 to 23.
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
    height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
    [ "${width}x${height}" = "$folder" ] || fail "$png is ${width}x${height}, not $folder"
    sizes=$((sizes + 1))
  done
  [ "$sizes" -ge 4 ] || fail "only $sizes bitmap sizes of the icon"
  ;;

metainfo)
  root="$scratch/package"
  unpack "$root"
  metainfos=("$root"/usr/share/metainfo/*.metainfo.xml)
  metainfo="${metainfos[0]}"
  [ "${#metainfos[@]}" -eq 1 ] && [ -f "$metainfo" ] ||
    fail "expected one metainfo file, found: ${metainfos[*]}"
  # The file is named after the component it describes.
  id="$(sed -n 's:.*<id>\([^<]*\)</id>.*:\1:p' "$metainfo")"
  [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] ||
    fail "$(basename "$metainfo") describes the component '$id'"
  appstreamcli validate --no-net --explain "$metainfo" || fail "the metainfo is not valid"
  launchable="$(sed -n 's:.*<launchable type="desktop-id">\([^<]*\)</launchable>.*:\1:p' "$metainfo")"
  [ -n "$launchable" ] && [ -f "$root/usr/share/applications/$launchable" ] ||
    fail "the metainfo launches '$launchable', which the package does not hold"
  released="$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo")"
  version="$(dpkg-deb -f "$(the_package)" Version)"
  [ "$released" = "${version%-*}" ] ||
    fail "the metainfo names version $released, the package $version"
  ;;

unpacked)
  root="$scratch/un packed"
  unpack "$root"
  program="$root/usr/bin/Vellumnote22"
  [ -x "$program" ] || fail "no program in the package"

  # A home of its own, so nothing of the machine's user is touched, and the
  # desktop's view of installed entries limited to the package's own.
  export HOME="$scratch/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_DIRS="$root/usr/share"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"

  # A private X server, so the program can be closed the way a user does it.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
  helpers+=("$!")
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
  done
  [ -s "$scratch/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$scratch/display")"
  export QT_QPA_PLATFORM=xcb

  printf 'opened from the package\n' >"$HOME/note.txt"
  "$program" "$HOME/note.txt" &
  pid=$!
  helpers+=("$pid")
  window="$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name 'Vellumnote' |
    head -n 1)" || true
  [ -n "$window" ] || fail "the program showed no window"

  # Registered at start-up: its own entry under the installed entry's name,
  # with the unpacked program's path, and the default for text/plain.
  written="$XDG_DATA_HOME/applications/vellumnote.desktop"
  [ -f "$written" ] || fail "the program wrote no desktop entry"
  [ -f "$root/usr/share/applications/$(basename "$written")" ] ||
    fail "the written entry's name differs from the installed entry's"
  cat "$written"
  desktop-file-validate "$written" || fail "the desktop entry written at start-up is not valid"
  exec_line="$(sed -n 's/^Exec=//p' "$written")"
  [ "$exec_line" = "\"$program\" %F" ] ||
    fail "the written entry runs [$exec_line], not the unpacked program"
  default="$(xdg-mime query default text/plain)"
  [ "$default" = "vellumnote.desktop" ] || fail "the default for text/plain is '$default'"

  # File, Exit.
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers --delay 200 alt+f x
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after File, Exit"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
  # Exit writes the settings, the file opened at start-up first in the
  # Reopen list.
  grep -q '^\[Window State\]' "$XDG_CONFIG_HOME/Vellumnote.ini" ||
    fail "the program ended without writing its settings"
  grep -qxF "File1=$HOME/note.txt" "$XDG_CONFIG_HOME/Vellumnote.ini" ||
    fail "the file named on the command line is not in the Reopen list"

  # The unpacked Uninstall takes the registration back.
  timeout 60 "$root/usr/bin/Uninstall" || fail "Uninstall ended with status $?"
  [ ! -e "$written" ] || fail "Uninstall left the written desktop entry"
  if grep -q 'vellumnote\.desktop' "$XDG_CONFIG_HOME/mimeapps.list"; then
    fail "Uninstall left the default for text/plain"
  fi
  ;;

*)
  fail "unknown step $step"
  ;;
esac
