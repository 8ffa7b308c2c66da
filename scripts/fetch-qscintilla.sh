#!/usr/bin/env bash
# Puts the patched QScintilla sources into a folder of the build:
#
#   scripts/fetch-qscintilla.sh DEST
#
# Downloads Debian's own source package of the pinned version with apt-get's
# source download, through a sources list and state folders of its own under
# DEST (the machine's apt setup is left alone; apt checks the archive's
# signature with the machine's Debian keyring, and the files' sums), unpacks it
# with dpkg-source into DEST/source and applies the patches listed in
# third_party/qscintilla-patches/series. DEST/stamp records what was applied.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="${1:?usage: fetch-qscintilla.sh DEST}"
package=qscintilla2
version=2.13.3+dfsg-3
suite=bookworm
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
patches="$root/third_party/qscintilla-patches"

# The same Debian mirror the machine installs its packages from.
mirror=""
for list in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$list" ]] || continue
  mirror="$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$list")"
  [[ -n "$mirror" ]] && break
done
if [[ -z "$mirror" ]]; then
  mirror="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }')"
fi
mirror="${mirror:-http://deb.debian.org/debian}"

mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"
apt_dir="$dest/apt"
rm -rf "$apt_dir" "$dest/new" "$dest/download" "$dest/stamp"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dest/download"
touch "$apt_dir/status"
echo "deb-src [signed-by=$keyring] $mirror $suite main" >"$apt_dir/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=-"
  -o "Dir::State=$apt_dir"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::State::status=$apt_dir/status"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
  # Downloads stay with the calling user: apt's own download user could not
  # write into a build folder.
  -o "APT::Sandbox::User=$(id -un)"
)
echo "QScintilla: downloading Debian's source package $package=$version" >&2
apt-get -qq "${apt_options[@]}" update
(cd "$dest/download" && apt-get -qq "${apt_options[@]}" source --download-only "$package=$version")
# The .dsc's own signature is the uploader's, whose key is in debian-keyring
# (not installed); apt has already checked every file's sum against the
# signed archive index, so dpkg-source's warning about it is kept in a log.
if ! dpkg-source --no-copy -x "$dest/download/${package}_${version}.dsc" "$dest/new" \
  >"$dest/dpkg-source.log" 2>&1; then
  cat "$dest/dpkg-source.log" >&2
  exit 1
fi

while read -r name; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  echo "QScintilla: applying $name" >&2
  patch -d "$dest/new" -p1 --forward --no-backup-if-mismatch -s <"$patches/$name"
done <"$patches/series"
rm -rf "$dest/download" "$apt_dir"

# Only files whose text changed replace those of an earlier fetch, so a
# changed patch rebuilds only what it touches.
if [[ -d "$dest/source" ]]; then
  (cd "$dest/new" && find . -type f) | while read -r file; do
    if ! cmp -s "$dest/new/$file" "$dest/source/$file"; then
      mkdir -p "$(dirname "$dest/source/$file")"
      cp -p "$dest/new/$file" "$dest/source/$file"
      touch "$dest/source/$file"
    fi
  done
  rm -rf "$dest/new"
else
  mv "$dest/new" "$dest/source"
fi
shopt -s nullglob
cat "$patches/series" "$patches"/*.patch | sha256sum | cut -d' ' -f1 >"$dest/stamp"
