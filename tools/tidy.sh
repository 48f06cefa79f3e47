#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over our sources, or over the files given, with the
# compile commands of the release build (cmake --preset release makes build/compile_commands.json).
# Slow (about 15 s a file on two cores): run by hand, not in CI.
#   tools/tidy.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || cmake --preset release > /dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp' | grep -v -E '^src/dataset/DataDictionary\.cpp$')
fi
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet 2>/dev/null
