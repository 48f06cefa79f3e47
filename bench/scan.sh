#!/usr/bin/env bash
# The folder scan side by side with DCMTK's dcmftest (which opens and tests every file it is given).
#   bench/scan.sh [BUILD]      BUILD: the build folder holding calyxa-cli (default: build)
# Runs on the bench corpus tree (/tmp/calyxa-bench/tree) and on a tree of 100,000 files in 1,000 folders
# (and one of 10,000 in 100, to see how the time grows), made by bench/make-bench-data.sh and
# bench/make-scan-tree.sh when missing. dcmftest exits non-zero when some files are not DICOM: -i.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build}/calyxa-cli
tree=/tmp/calyxa-bench/tree
[ -d "$tree" ] || bench/make-bench-data.sh /tmp/calyxa-bench
[ -d /tmp/calyxa-scan100k ] || bench/make-scan-tree.sh /tmp/calyxa-scan100k 1000 100
[ -d /tmp/calyxa-scan10k ] || bench/make-scan-tree.sh /tmp/calyxa-scan10k 100 100

hyperfine -i -w 3 -r 30 \
  "$cli scan $tree > /dev/null" \
  "find $tree -type f -print0 | xargs -0 dcmftest > /dev/null"

hyperfine -i -w 1 -r 5 \
  "$cli scan /tmp/calyxa-scan10k > /dev/null" \
  "$cli scan /tmp/calyxa-scan100k > /dev/null" \
  "find /tmp/calyxa-scan100k -type f -print0 | xargs -0 dcmftest > /dev/null"
