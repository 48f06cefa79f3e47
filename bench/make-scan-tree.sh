#!/usr/bin/env bash
# Makes a large tree for the folder-scan benchmark: FOLDERS folders (in groups of 50 under
# patient folders), FILES files in each; nine files in ten carry the DICOM marker at offset 128
# (a 132-byte preamble and marker, then padding), the rest are 300 zero bytes.
#   bench/make-scan-tree.sh [OUT] [FOLDERS] [FILES]     default: /tmp/calyxa-scan100k 1000 100
set -euo pipefail
out=${1:-/tmp/calyxa-scan100k}
folders=${2:-1000}
files=${3:-100}
rm -rf "$out"
mkdir -p "$out"
/usr/bin/python3 - "$out" "$folders" "$files" <<'PY'
import os, sys
out, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
dicom = bytes(128) + b"DICM" + bytes(68)
other = bytes(300)
for f in range(folders):
    d = os.path.join(out, f"patient{f // 50:03d}", f"series{f % 50:03d}")
    os.makedirs(d)
    for i in range(files):
        with open(os.path.join(d, f"img{i:05d}.dcm" if i % 10 else f"note{i:05d}.txt"), "wb") as fh:
            fh.write(dicom if i % 10 else other)
PY
echo "made $(find "$out" -type f | wc -l) files in $(find "$out" -mindepth 2 -type d | wc -l) folders under $out"
