#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of ours does not follow .clang-format.
# Our patches on QScintilla, the build folders and the cache of QScintilla's
# sources are not ours to format.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -d '' files < <(find . \( -path './build*' -o -path './third_party' -o -path './.cache' -o -path './.git' \) -prune \
  -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
unformatted=()
for file in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("${file#./}")
  fi
done
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "Not formatted as .clang-format asks (run clang-format -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "All ${#files[@]} C++ sources follow .clang-format."
