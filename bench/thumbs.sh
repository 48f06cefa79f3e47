#!/usr/bin/env bash
# The thumbnails side by side with DCMTK, and the thumbnails in the window.
#   bench/thumbs.sh [BUILD] [CORPUS]   BUILD: the build folder (default: build); CORPUS: the bench
#                                      corpus (default $CALYXA_BENCH_DIR or /tmp/calyxa-bench, made by
#                                      bench/make-bench-data.sh)
# 1. calyxa-cli thumbs over a 50-file folder of the bench tree (512 x 512, lossless JPEG) against
#    dcmj2pnm +Sxv 255 --write-jpeg run once per file, as a user would script it.
# 2. thumbs_window (built with -DCALYXA_BENCH=ON): the real window offscreen, on that folder and on a
#    folder of all 2,000 files of the tree (hard links), with the default grid and a wide one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corpus=${2:-${CALYXA_BENCH_DIR:-/tmp/calyxa-bench}}
fifty=$corpus/window/fifty
all=$corpus/window/all2000
if [ ! -d "$all" ]; then
  mkdir -p "$fifty" "$all"
  cp "$corpus"/tree/study/series01/*.dcm "$fifty/"
  for d in "$corpus"/tree/study/series*; do
    for f in "$d"/*.dcm; do ln -f "$f" "$all/$(basename "$d")_$(basename "$f")"; done
  done
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

hyperfine -w 2 -r 10 -N \
  "$build/calyxa-cli thumbs $fifty $out/calyxa" 
hyperfine -w 1 -r 5 \
  "mkdir -p $out/dcmtk; for f in $fifty/*.dcm; do dcmj2pnm +Sxv 255 --write-jpeg \"\$f\" $out/dcmtk/\$(basename \"\$f\" .dcm).jpg; done"

"$build/thumbs_window" "$fifty" "$all"
"$build/thumbs_window" "$fifty" "$all" 600
