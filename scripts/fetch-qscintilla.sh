#!/usr/bin/env bash
# Puts the patched QScintilla sources into a folder of the build:
#
#   scripts/fetch-qscintilla.sh DEST
#
# Debian's own source package of the pinned version is downloaded once per
# checkout into .cache/qscintilla (see scripts/qscintilla-source.sh), and the
# patches listed in third_party/qscintilla-patches/series are applied there,
# exactly and in order, once per change of the series. DEST/source then gets
# that tree, and DEST/stamp the sum of the series it was made from.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/qscintilla-source.sh
source "$root/scripts/qscintilla-source.sh"
dest="${1:?usage: fetch-qscintilla.sh DEST}"
# The version built (Debian 12's).
suite=bookworm
version=2.13.3+dfsg-3
patches="$root/third_party/qscintilla-patches"

# The patched tree in the cache, made again when the series changed.
patch_cache() {
  qsci_fetch_pristine_unlocked "$suite" "$version"
  local dir stamp
  dir="$(qsci_cache_root)/$version"
  stamp="$(qsci_series_stamp "$patches")"
  if [[ -f "$dir/patched/.series-stamp" && "$(cat "$dir/patched/.series-stamp")" == "$stamp" ]]; then
    return 0
  fi
  rm -rf "$dir/patching"
  cp -a "$dir/pristine" "$dir/patching"
  rm -f "$dir/patching/.complete"
  echo "QScintilla: applying the $(qsci_series "$patches" | wc -l) patches of third_party/qscintilla-patches/series" >&2
  qsci_apply_series "$dir/patching" "$patches" "$version"
  echo "$stamp" >"$dir/patching/.series-stamp"
  rm -rf "$dir/patched"
  mv "$dir/patching" "$dir/patched"
}

# DEST/source takes the patched tree; only files whose text changed replace
# those of an earlier fetch, so a changed patch rebuilds only what it touches.
copy_to_build() {
  local from
  from="$(qsci_cache_root)/$version/patched"
  echo "QScintilla: sources from $from" >&2
  rm -f "$dest/stamp"
  if [[ ! -d "$dest/source" ]]; then
    cp -a "$from" "$dest/source"
    rm -f "$dest/source/.series-stamp"
    cp "$from/.series-stamp" "$dest/stamp"
    return 0
  fi
  (cd "$from" && find . -type f ! -name .series-stamp) | while read -r file; do
    if ! cmp -s "$from/$file" "$dest/source/$file"; then
      mkdir -p "$(dirname "$dest/source/$file")"
      cp -p "$from/$file" "$dest/source/$file"
      touch "$dest/source/$file"
    fi
  done
  # Files no patch makes any more go.
  (cd "$dest/source" && find . -type f) | while read -r file; do
    [[ -e "$from/$file" ]] || rm -f "$dest/source/$file"
  done
  cp "$from/.series-stamp" "$dest/stamp"
}

build_sources() {
  patch_cache
  copy_to_build
}

mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"
qsci_locked "$version" build_sources
