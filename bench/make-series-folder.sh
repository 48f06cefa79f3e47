#!/usr/bin/env bash
# Makes a folder of COUNT CT slices for the series scan benchmark: copies of the test data's
# CT_small.dcm (128 x 128) given, with DCMTK's dcmodify, one series, instance numbers that run
# against the file names and a position along z each. Deterministic.
#   bench/make-series-folder.sh [folder] [count]     (default /tmp/calyxa-series300, 300 files)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/calyxa-series300}
count=${2:-300}
command -v dcmodify >/dev/null || { echo "dcmodify (dcmtk) is needed" >&2; exit 1; }
rm -rf "$out"; mkdir -p "$out"
for i in $(seq 1 "$count"); do
  f="$out/IM$(( (i * 7919) % 100000 ))"
  cp tests/data/dicom/real/CT_small.dcm "$f"
  dcmodify -nb -q -m "(0020,000e)=1.2.826.0.1.3680043.2.1125.9" -m "(0020,0013)=$(( count + 1 - i ))" \
    -m "(0020,0032)=0\\0\\$i" -m "(0020,0037)=1\\0\\0\\0\\1\\0" "$f"
done
echo "made $count slices in $out"
