#!/usr/bin/env bash
# calyxa-cli export of the bench tree side by side with a shell loop of DCMTK's dcmj2pnm --write-jpeg.
#   bench/export.sh [BUILD] [BENCH_DIR] [ROUNDS]
# BUILD: the build folder holding calyxa-cli (default: build); BENCH_DIR: the bench corpus
# (default: /tmp/calyxa-bench, made by bench/make-bench-data.sh when missing); ROUNDS: how many times
# each side runs, in turn (default 3).
# The export writes all 2,000 images of the tree; the loop converts 100 of them (25 of each of the four
# transfer syntaxes: series01 to series04, slices 000 to 024), one process a file, and its time is
# scaled by 20. Each run is timed by /usr/bin/time: wall, user and system seconds, CPU use.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build}")/calyxa-cli
bench=${2:-/tmp/calyxa-bench}
rounds=${3:-3}
tree=$bench/tree
[ -d "$tree" ] || bench/make-bench-data.sh "$bench"
command -v dcmj2pnm >/dev/null || { echo "dcmj2pnm not found: apt-get install dcmtk" >&2; exit 1; }

work=$(mktemp -d /tmp/calyxa-export-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
for s in 01 02 03 04; do
  for i in $(seq -w 0 24); do echo "$tree/study/series$s/slice0$i.dcm"; done
done > "$work/files"
cat > "$work/loop.sh" <<'LOOP'
while read -r f; do
  dcmj2pnm --write-jpeg "$f" "$2/$(basename "$(dirname "$f")")-$(basename "$f" .dcm).jpg"
done < "$1"
LOOP

for round in $(seq "$rounds"); do
  rm -rf "$work/out" "$work/dj" && mkdir -p "$work/dj"
  /usr/bin/time -f "export 2000: %e s wall, %U s user, %S s sys, CPU %P, %M KB max" \
    "$cli" export "$tree" "$work/out" --quiet
  /usr/bin/time -f "dcmj2pnm 100: %e s wall, %U s user, %S s sys, CPU %P" \
    bash "$work/loop.sh" "$work/files" "$work/dj"
done 2>&1 | awk '
  { print }
  /^export/ { e += $3; ne++ }
  /^dcmj2pnm/ { d += $3; nd++ }
  END { if (ne && nd) printf "mean: export %.2f s; loop %.2f s for 100, %.1f s scaled to 2000; export/loop = 1/%.0f\n",
                             e / ne, d / nd, 20 * d / nd, (20 * d / nd) / (e / ne) }'
