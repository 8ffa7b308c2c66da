# shellcheck shell=bash
# Shared by scripts/fetch-qscintilla.sh and scripts/check-qscintilla-series.sh
# (sourced, not run): getting Debian's source package of QScintilla into the
# checkout's cache, and applying our series of patches to a tree of it.
#
# The cache is .cache/qscintilla at the top of the checkout (git ignores it),
# or $VELLUMNOTE_QSCINTILLA_CACHE: one folder per Debian version holding the
# unpacked source as Debian ships it (pristine/) and, for the pinned version,
# that source with the series applied (patched/, with the sum of the series
# it was made from in patched/.series-stamp). Every build folder of the
# checkout takes its sources from there, so the package is downloaded once per
# checkout; a lock (flock on <version>.lock) keeps configures that run at the
# same time from writing the same folder.
#
# Patches are applied the way dpkg-source applies a quilt series: in the order
# of `series`, with no fuzz. A patch that does not apply, or applies only at
# other lines than its hunks say, stops the build naming the patch: it must be
# refreshed against the source it is for.

qsci_package=qscintilla2
qsci_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
# The exit status of qsci_fetch_pristine when the archive cannot be reached
# (EX_TEMPFAIL), apart from every other failure.
qsci_unreachable=75
# What patch says of a hunk it placed at another line or with fuzz.
qsci_moved='\(offset -?[0-9]+ lines?\)|with fuzz [0-9]'

qsci_cache_root() {
  echo "${VELLUMNOTE_QSCINTILLA_CACHE:-$root/.cache/qscintilla}"
}

# The Debian mirror the machine installs its packages from
# ($VELLUMNOTE_DEBIAN_MIRROR when set).
qsci_mirror() {
  if [[ -n "${VELLUMNOTE_DEBIAN_MIRROR:-}" ]]; then
    echo "$VELLUMNOTE_DEBIAN_MIRROR"
    return
  fi
  local mirror="" list
  for list in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$list" ]] || continue
    mirror="$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$list")"
    [[ -n "$mirror" ]] && break
  done
  if [[ -z "$mirror" ]]; then
    mirror="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }')"
  fi
  echo "${mirror:-http://deb.debian.org/debian}"
}

# Runs "$@" holding the lock of VERSION's cache folder.
qsci_locked() {
  local version="$1"
  shift
  local cache
  cache="$(qsci_cache_root)"
  mkdir -p "$cache"
  (
    if ! flock -w 900 9; then
      echo "QScintilla: another configure has held $cache/$version.lock for 15 minutes" >&2
      exit 1
    fi
    "$@"
  ) 9>"$cache/$version.lock"
}

# Whether apt's output tells of an archive it could not reach at all (as
# opposed to one that answered with something wrong).
qsci_is_unreachable() {
  grep -qE "Could not resolve|Temporary failure resolving|Could not connect|Connection refused|Connection timed out|Network is unreachable|No route to host|Unable to connect|Failed to connect|Could not wait for server fd|Connection failed" "$1"
}

# After a failed apt-get: its log, and why it failed. Returns $qsci_unreachable
# (cleaning up what the download left) when the archive could not be reached,
# else 1 with MESSAGE.
qsci_apt_failed() {
  local log="$1" mirror="$2" dir="$3" message="$4"
  cat "$log" >&2
  if qsci_is_unreachable "$log"; then
    echo "QScintilla: the Debian archive $mirror cannot be reached" >&2
    rm -rf "$dir/apt" "$dir/download"
    return "$qsci_unreachable"
  fi
  echo "QScintilla: $message" >&2
  return 1
}

# Makes <cache>/VERSION/pristine hold Debian's source package VERSION from
# SUITE, unpacked, unless it is there already. Call it holding the lock.
#
# Downloads with apt-get's source download, through a sources list and state
# folders of its own (the machine's apt setup is left alone; apt checks the
# archive's signature with the machine's Debian keyring, and the files' sums),
# and unpacks with dpkg-source. Exits with $qsci_unreachable, saying so, when
# the archive cannot be reached; with 1 on any other failure.
qsci_fetch_pristine_unlocked() {
  local suite="$1" version="$2"
  local dir
  dir="$(qsci_cache_root)/$version"
  [[ -f "$dir/pristine/.complete" ]] && return 0
  local apt_dir="$dir/apt" log="$dir/apt.log" mirror
  mirror="$(qsci_mirror)"
  rm -rf "$dir/pristine" "$dir/new" "$dir/download" "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dir/download"
  touch "$apt_dir/status"
  echo "deb-src [signed-by=$qsci_keyring] $mirror $suite main" >"$apt_dir/sources.list"
  local apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::State=$apt_dir"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::State::status=$apt_dir/status"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "Acquire::Retries=1"
    -o "Acquire::http::Timeout=30"
    # Downloads stay with the calling user: apt's own download user could not
    # write into the cache.
    -o "APT::Sandbox::User=$(id -un)"
  )
  echo "QScintilla: downloading Debian's source package $qsci_package=$version ($suite) into $dir" >&2
  # apt-get update only warns about an index it could not fetch; the index
  # being there is what tells.
  apt-get -qq "${apt_options[@]}" update >"$log" 2>&1 || true
  if ! compgen -G "$apt_dir/lists/*Sources*" >/dev/null; then
    qsci_apt_failed "$log" "$mirror" "$dir" "apt found no source index for $suite at $mirror" || return
  fi
  if ! (cd "$dir/download" && apt-get -qq "${apt_options[@]}" source --download-only "$qsci_package=$version") \
    >"$log" 2>&1; then
    qsci_apt_failed "$log" "$mirror" "$dir" "could not download $qsci_package=$version from $suite" || return
  fi
  # The .dsc's own signature is the uploader's, whose key is in debian-keyring
  # (not installed); apt has already checked every file's sum against the
  # signed archive index, so dpkg-source's warning about it is kept in a log.
  if ! dpkg-source --no-copy -x "$dir/download/${qsci_package}_${version}.dsc" "$dir/new" \
    >"$dir/dpkg-source.log" 2>&1; then
    cat "$dir/dpkg-source.log" >&2
    return 1
  fi
  touch "$dir/new/.complete"
  mv "$dir/new" "$dir/pristine"
  rm -rf "$dir/download" "$apt_dir" "$log"
}

qsci_fetch_pristine() {
  qsci_locked "$2" qsci_fetch_pristine_unlocked "$@"
}

# The sum of the series and every patch, as cmake/QScintilla.cmake computes it
# (the files in C order, concatenated).
qsci_series_stamp() {
  local patches="$1"
  (
    export LC_ALL=C
    shopt -s nullglob
    cat "$patches/series" "$patches"/*.patch | sha256sum | cut -d' ' -f1
  )
}

# The names in PATCHES/series, one a line, in order.
qsci_series() {
  sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$1/series"
}

# The short name of a patch (its number): 0019e-lay-out-... -> 0019e.
qsci_short_name() {
  echo "${1%%-*}"
}

# The patches (short names) PATCH declares it is made on, from its
# X-Depends: header.
qsci_depends() {
  awk '/^---$|^diff |^Index: |^--- / { exit }
       /^X-Depends:/ { sub(/^X-Depends:[ \t]*/, ""); gsub(/,/, " "); print; exit }' "$1"
}

# Applies PATCH (a file) to TREE with no fuzz, as dpkg-source does. Its
# output goes to the file OUT. Fails when a hunk does not apply; with
# "exact", also when a hunk applies only at another line than it says.
qsci_apply_patch() {
  local tree="$1" patch_file="$2" out="$3" mode="${4:-exact}"
  if ! patch -d "$tree" -p1 -F0 -N -t -u -V never -E --no-backup-if-mismatch --reject-file=- \
    -i "$patch_file" >"$out" 2>&1; then
    return 1
  fi
  if [[ "$mode" == exact ]] && grep -qE "$qsci_moved" "$out"; then
    return 1
  fi
}

# Applies every patch of PATCHES/series to TREE in order, each exactly; on
# the first that does not, says which and why and fails. VERSION names the
# source in the message.
qsci_apply_series() {
  local tree="$1" patches="$2" version="$3"
  local name out
  out="$(mktemp)"
  while read -r name; do
    if ! qsci_apply_patch "$tree" "$patches/$name" "$out" exact; then
      if grep -qE "$qsci_moved" "$out" && ! grep -qE "FAILED|can't find|ignored" "$out"; then
        echo "QScintilla: $name applies to $qsci_package $version only at other lines than its hunks say; refresh it so that it applies exactly:" >&2
      else
        echo "QScintilla: $name does not apply to $qsci_package $version (patches are applied without fuzz: a hunk whose context does not match exactly fails):" >&2
      fi
      sed 's/^/  /' "$out" >&2
      rm -f "$out"
      return 1
    fi
  done < <(qsci_series "$patches")
  rm -f "$out"
}
