#!/usr/bin/env bash
# Builds the benchmarks (Release, in their own build folder), makes the large
# text file once, runs every benchmark and prints the table of figures.
#
#   bench/run.sh [--large] [driver options, e.g. --runs 5 --startup-runs 20 --only open]
#
# --large adds the rows of a 3 GB file (the 100 MiB text thirty times): its
# open with word wrap off and on, and the keys on it. It needs about 3 GB of
# disk for the file and 8 GB of memory, and takes minutes, so it is not in the
# default run.
#
# VELLUMNOTE_BUILD_DIR  build folder (default: <repo>/build-bench)
# VELLUMNOTE_BENCH_CACHE  folder for the generated data (default: <repo>/.cache/bench)
# Exit status: 0 when every bar is met, 1 when one is missed, 2 on an error.
set -euo pipefail
large=0
args=()
for arg in "$@"; do
  if [[ "$arg" == --large ]]; then
    large=1
  else
    args+=("$arg")
  fi
done
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELLUMNOTE_BUILD_DIR:-$root/build-bench}"
cache="${VELLUMNOTE_BENCH_CACHE:-$root/.cache/bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELLUMNOTE_BUILD_BENCH=ON -DVELLUMNOTE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vn_bench -j2

# 100 MiB in about 1.5 million lines; the generator always writes the same
# bytes, so the file is made once and kept.
bytes=104857600
lines=1500000
data="$cache/text-$bytes-$lines.txt"
mkdir -p "$cache"
if [[ ! -f "$data" || "$(stat -c %s "$data")" != "$bytes" ]]; then
  echo "generating $data" >&2
  "$build/bench/vn_bench_generate" "$data" "$bytes" "$lines" >/dev/null
fi

# 1 GiB in 15 million lines, for the keys with and without a screen reader.
big_bytes=1073741824
big_lines=15000000
big="$cache/text-$big_bytes-$big_lines.txt"
if [[ ! -f "$big" || "$(stat -c %s "$big")" != "$big_bytes" ]]; then
  echo "generating $big" >&2
  "$build/bench/vn_bench_generate" "$big" "$big_bytes" "$big_lines" >/dev/null
fi

# 2 MiB, 20 MiB and 100 MiB on a single line (a minified file, a very large
# one, and one as large as the large file): how the editor copes with a line
# it would lay out whole.
longlines=()
for size in 2097152 20971520 104857600; do
  longline="$cache/text-$size-1.txt"
  if [[ ! -f "$longline" || "$(stat -c %s "$longline")" != "$size" ]]; then
    echo "generating $longline" >&2
    "$build/bench/vn_bench_generate" "$longline" "$size" 1 >/dev/null
  fi
  longlines+=(--long-line "$longline")
done

# The same kind of text in Cyrillic letters, about 100 MiB in Windows-1251 and
# its UTF-8 form: how much a legacy encoding adds to an open.
legacy="$cache/text-cyrillic-windows-1251.txt"
legacyUtf8="$cache/text-cyrillic-utf-8.txt"
if [[ ! -f "$legacy" || ! -f "$legacyUtf8" ]]; then
  echo "generating $legacy" >&2
  LC_ALL=C.UTF-8 sed 'y/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ/абвгдежзийклмнопрстуфхцчшщАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩ/' \
    "$data" >"$legacyUtf8.part"
  # The few characters of the generated text Windows-1251 has no byte for go
  # (iconv -c), and the UTF-8 form is made back from what is left: the same text.
  iconv -c -f UTF-8 -t CP1251 "$legacyUtf8.part" >"$legacy.part" || true
  iconv -f CP1251 -t UTF-8 "$legacy.part" >"$legacyUtf8.part"
  mv "$legacyUtf8.part" "$legacyUtf8"
  mv "$legacy.part" "$legacy"
fi

largefiles=()
if ((large)); then
  huge="$cache/text-$((bytes * 30))-$((lines * 30)).txt"
  if [[ ! -f "$huge" || "$(stat -c %s "$huge")" != "$((bytes * 30))" ]]; then
    echo "generating $huge" >&2
    for _ in $(seq 30); do cat "$data"; done >"$huge.part"
    mv "$huge.part" "$huge"
  fi
  largefiles+=(--large-file "$huge")
fi

exec "$build/bench/vn_bench_driver" --legacy "$legacy" --legacy-utf8 "$legacyUtf8" --bin "$build/bench" \
  --file "$data" --big-file "$big" "${longlines[@]}" "${largefiles[@]}" "${args[@]}"
