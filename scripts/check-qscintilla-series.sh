#!/usr/bin/env bash
# Checks the series of QScintilla patches (third_party/qscintilla-patches):
#
#   scripts/check-qscintilla-series.sh series
#     Every patch carries its DEP-3 header (Description, Author, Origin or
#     Forwarded, Last-Update) and is listed in `series`; the series applies
#     exactly to the pinned version; each patch applies without fuzz on its
#     own over that source with only the patches its X-Depends names (and theirs)
#     before it, so a patch made on another says so; a patch whose context
#     no longer matches by one line stops the series, naming the patch; a
#     build folder made with the source in the checkout's cache downloads
#     nothing.
#
#   scripts/check-qscintilla-series.sh next-release [REPORT]
#     Applies the series to the next Debian release's QScintilla and reports
#     which patches no longer apply (or apply only at other lines), also into
#     the file REPORT when given: a report, not a failure, since the pinned
#     version is what is built.
#
# Exits 77 (skipped), saying why, when the Debian archive cannot be reached
# and the source is not in the cache; 1 on any other failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/qscintilla-source.sh
source "$root/scripts/qscintilla-source.sh"
mode="${1:?usage: check-qscintilla-series.sh series|next-release}"
patches="$root/third_party/qscintilla-patches"
pinned_suite=bookworm
pinned_version=2.13.3+dfsg-3
next_suite=trixie
next_version=2.14.1+dfsg-1
skipped=77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The pristine source of VERSION, from the cache or the archive.
pristine() {
  local suite="$1" version="$2" status=0
  qsci_fetch_pristine "$suite" "$version" || status=$?
  if [[ "$status" -eq "$qsci_unreachable" ]]; then
    echo "SKIP: the Debian archive ($(qsci_mirror)) cannot be reached, and $qsci_package $version is not in $(qsci_cache_root)"
    exit "$skipped"
  fi
  [[ "$status" -eq 0 ]] || fail "could not get $qsci_package $version ($suite)"
}

# A copy of the parts of SOURCE the patches touch (the whole tree is 19 MB).
tree_copy() {
  rm -rf "$2"
  mkdir -p "$2"
  cp -a "$1/src" "$1/scintilla" "$2/"
}

# The short names of the patches NAME is made on, its own X-Depends and
# theirs, one a line.
depends_closure() {
  local name="$1" dep file
  for dep in $(qsci_depends "$patches/$name"); do
    echo "$dep"
    file="$(qsci_series "$patches" | grep -E "^$dep-" | head -1)"
    [[ -n "$file" ]] && depends_closure "$file"
  done
}

check_headers() {
  local names name field problems=0 seen=" " dep
  mapfile -t names < <(qsci_series "$patches")
  for name in "${names[@]}"; do
    [[ -f "$patches/$name" ]] || fail "series names $name, which is not in $patches"
    local header
    header="$(awk '/^---$|^diff |^Index: |^--- / { exit } { print }' "$patches/$name")"
    for field in Description Author Last-Update; do
      if ! grep -qE "^$field: *[^ ]" <<<"$header"; then
        echo "$name: no $field: header" >&2
        problems=1
      fi
    done
    if ! grep -qE "^(Origin|Forwarded): *[^ ]" <<<"$header"; then
      echo "$name: neither an Origin: nor a Forwarded: header" >&2
      problems=1
    fi
    if ! grep -qE "^Last-Update: [0-9]{4}-[0-9]{2}-[0-9]{2}$" <<<"$header"; then
      echo "$name: Last-Update: is not a date YYYY-MM-DD" >&2
      problems=1
    fi
    for dep in $(qsci_depends "$patches/$name"); do
      if [[ "$seen" != *" $dep "* ]]; then
        echo "$name: X-Depends: names $dep, which is not a patch before it in series" >&2
        problems=1
      fi
    done
    seen+="$(qsci_short_name "$name") "
  done
  for name in "$patches"/*.patch; do
    name="$(basename "$name")"
    if ! printf '%s\n' "${names[@]}" | grep -qxF "$name"; then
      echo "$name is not listed in series" >&2
      problems=1
    fi
  done
  [[ "$problems" -eq 0 ]] || fail "the patches' headers (third_party/qscintilla-patches/README.md says what each carries)"
  echo "ok: all ${#names[@]} patches carry Description, Author, Origin or Forwarded, and Last-Update, and are in series"
}

check_series_applies() {
  local source="$1"
  tree_copy "$source" "$work/all"
  qsci_apply_series "$work/all" "$patches" "$pinned_version" || fail "the series does not apply exactly to $pinned_version"
  echo "ok: the series applies exactly to $qsci_package $pinned_version"
}

# Each patch over the pristine source with only what it declares before it,
# without fuzz (at other lines, since the patches left out move them).
check_dependencies() {
  local source="$1" name deps dep before problems=0
  local out="$work/patch.out"
  while read -r name; do
    deps=" $(depends_closure "$name" | sort -u | tr '\n' ' ')"
    tree_copy "$source" "$work/one"
    while read -r before; do
      [[ "$before" == "$name" ]] && break
      dep="$(qsci_short_name "$before")"
      [[ "$deps" == *" $dep "* ]] || continue
      qsci_apply_patch "$work/one" "$patches/$before" "$out" offsets || fail "$before does not apply under $name"
    done < <(qsci_series "$patches")
    if ! qsci_apply_patch "$work/one" "$patches/$name" "$out" offsets; then
      echo "$name does not apply with only${deps% } before it; it is made on a patch its X-Depends: does not name:" >&2
      sed 's/^/  /' "$out" >&2
      problems=1
    fi
  done < <(qsci_series "$patches")
  [[ "$problems" -eq 0 ]] || fail "patches made on others that do not say so"
  echo "ok: every patch applies with only the patches its X-Depends: names before it"
}

# The series with one context line of a patch changed must stop at that
# patch, saying so.
check_no_fuzz() {
  local source="$1" altered="$work/altered" name
  name="$(qsci_series "$patches" | grep -E '^0006-' | head -1)"
  [[ -n "$name" ]] || name="$(qsci_series "$patches" | head -1)"
  cp -a "$patches" "$altered"
  # The first context line of the first hunk, one that a fuzz of 1 or 2
  # would step over.
  awk 'BEGIN { hunk = 0; done = 0 }
       /^@@/ { hunk++ }
       hunk == 1 && !done && /^ ./ && !/^ [[:space:]]*$/ { print " /* changed */" substr($0, 2); done = 1; next }
       { print }' "$patches/$name" >"$altered/$name"
  cmp -s "$patches/$name" "$altered/$name" && fail "could not change a context line of $name"
  tree_copy "$source" "$work/fuzz"
  if qsci_apply_series "$work/fuzz" "$altered" "$pinned_version" 2>"$work/fuzz.err"; then
    fail "the series applied with a changed context line in $name"
  fi
  grep -q "QScintilla: $name does not apply" "$work/fuzz.err" ||
    fail "the failure did not name $name: $(cat "$work/fuzz.err")"
  echo "ok: a changed context line of $name stops the series, naming the patch"
}

# A new build folder takes its sources from the cache: with the archive made
# unreachable, fetching succeeds and gives the same tree.
check_cache_reused() {
  local cache
  cache="$(qsci_cache_root)/$pinned_version"
  if ! VELLUMNOTE_DEBIAN_MIRROR=http://127.0.0.1:9/debian \
    "$root/scripts/fetch-qscintilla.sh" "$work/build/qscintilla" 2>"$work/fetch.err"; then
    cat "$work/fetch.err" >&2
    fail "a new build folder could not be made from the cache"
  fi
  grep -q "downloading" "$work/fetch.err" && fail "a new build folder downloaded the source again"
  diff -r -x .series-stamp "$cache/patched" "$work/build/qscintilla/source" >/dev/null ||
    fail "the new build folder's sources differ from the patched tree in the cache"
  [[ "$(cat "$work/build/qscintilla/stamp")" == "$(qsci_series_stamp "$patches")" ]] ||
    fail "the new build folder's stamp is not the series' sum"
  # And a version not in the cache, from that archive, is reported as not
  # reachable (which skips the next-release check) rather than failing.
  local status=0
  VELLUMNOTE_QSCINTILLA_CACHE="$work/empty-cache" VELLUMNOTE_DEBIAN_MIRROR=http://127.0.0.1:9/debian \
    qsci_fetch_pristine "$pinned_suite" "$pinned_version" 2>/dev/null || status=$?
  [[ "$status" -eq "$qsci_unreachable" ]] || fail "an unreachable archive gave status $status"
  echo "ok: a new build folder downloads nothing; an unreachable archive is told apart"
}

report_next_release() {
  local source="$1" name short deps dep out="$work/patch.out"
  local applied=" " failed=() moved=() untried=() total=0
  tree_copy "$source" "$work/next"
  echo "The series on $qsci_package $next_version ($next_suite), each patch without fuzz:"
  while read -r name; do
    total=$((total + 1))
    short="$(qsci_short_name "$name")"
    local missing=""
    for dep in $(depends_closure "$name" | sort -u); do
      [[ "$applied" == *" $dep "* ]] || missing+=" $dep"
    done
    if [[ -n "$missing" ]]; then
      echo "  $name: not tried, it is made on$missing"
      untried+=("$short")
      continue
    fi
    if ! patch -d "$work/next" -p1 -F0 -N -t --dry-run -i "$patches/$name" >"$out" 2>&1; then
      echo "  $name: DOES NOT APPLY"
      grep -E "FAILED|can't find|ignored|malformed" "$out" | sed 's/^/      /'
      failed+=("$short")
      continue
    fi
    qsci_apply_patch "$work/next" "$patches/$name" "$out" offsets || fail "$name applied in a dry run only"
    if grep -qE "$qsci_moved" "$out"; then
      local hunks
      hunks="$(grep -cE "$qsci_moved" "$out")"
      if [[ "$hunks" -eq 1 ]]; then
        echo "  $name: applies, 1 hunk at another line"
      else
        echo "  $name: applies, $hunks hunks at other lines"
      fi
      moved+=("$short")
    else
      echo "  $name: applies"
    fi
    applied+="$short "
  done < <(qsci_series "$patches")
  local count=$((total - ${#failed[@]} - ${#untried[@]}))
  echo "$count of $total patches apply to $qsci_package $next_version" \
    "(does not apply: ${failed[*]:-none}; not tried: ${untried[*]:-none}; at other lines: ${moved[*]:-none})"
}

case "$mode" in
  series)
    pristine "$pinned_suite" "$pinned_version"
    source_dir="$(qsci_cache_root)/$pinned_version/pristine"
    check_headers
    check_series_applies "$source_dir"
    check_dependencies "$source_dir"
    check_no_fuzz "$source_dir"
    check_cache_reused
    ;;
  next-release)
    check_headers
    pristine "$next_suite" "$next_version"
    [[ -z "${2:-}" ]] || mkdir -p "$(dirname "$2")"
    report_next_release "$(qsci_cache_root)/$next_version/pristine" | tee "${2:-/dev/null}"
    ;;
  *)
    echo "usage: check-qscintilla-series.sh series|next-release" >&2
    exit 2
    ;;
esac
