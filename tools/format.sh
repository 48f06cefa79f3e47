#!/usr/bin/env bash
# Lays out the C++ sources as .clang-format says (clang-format 14, Debian 12).
#   tools/format.sh           rewrites the files that differ
#   tools/format.sh --check   changes nothing; lists the files that differ and fails if any does
# The generated dictionaries (tools/gen_*.py) keep the generator's layout.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' | grep -v -E '^src/dataset/DataDictionary\.cpp$')
if [ "${1:-}" = "--check" ]; then
  differ=()
  for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || differ+=("$f")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    printf 'not laid out as .clang-format says (tools/format.sh fixes it):\n' >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
  fi
else
  clang-format -i --style=file "${files[@]}"
fi
