#!/usr/bin/env bash
# WADO-RS retrieval of a 300-slice 512 x 512 CT series from a real Orthanc on 127.0.0.1, side by side
# with curl downloading the same multipart body:
#   calyxa-cli retrieve URL STUDY SERIES OUTDIR   (lists the series' instances by QIDO-RS, fetches the
#                                                  series in one request, stores each part as a file)
#   curl ... URL/studies/STUDY/series/SERIES      (the body to one file, nothing parsed)
#   eatmydata calyxa-cli retrieve ...             (the same with fsync made a no-op: what flushing each
#                                                  file to disk before its rename costs; only when the
#                                                  Debian package eatmydata is installed)
#   bench/wado.sh [BUILD]      BUILD: the build folder holding calyxa-cli (default: build)
# The series comes from bench/make-ct-series.py (/tmp/calyxa-ct512). Orthanc runs with a temporary
# configuration and storage folder (stopped at the end), authentication on as in the tests (bench/orthanc.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/orthanc.sh
cli=$(realpath "${1:-build}/calyxa-cli")
series=/tmp/calyxa-ct512
[ "$(ls "$series" 2>/dev/null | wc -l)" -ge 300 ] || bench/make-ct-series.py "$series" 300

orthanc_start calyxa-wado bench bench-secret "$orthanc_dicomweb"
work=$orthanc_work
port=$orthanc_http
orthanc_upload "$series"

study=1.2.826.0.1.3680043.10.1045.77
url=http://bench:bench-secret@127.0.0.1:$port/dicom-web
out=$work/out
unflushed=()
command -v eatmydata > /dev/null && unflushed=("eatmydata $cli retrieve $url $study $study.1 $out > /dev/null")
hyperfine -w 2 -r 10 \
  --prepare "rm -rf $out $work/body" \
  "$cli retrieve $url $study $study.1 $out > /dev/null" \
  "${unflushed[@]}" \
  "curl -sf -u bench:bench-secret -H 'Accept: multipart/related; type=\"application/dicom\"; transfer-syntax=*' -o $work/body $url/studies/$study/series/$study.1"
"$cli" retrieve "$url" "$study" "$study.1" "$out"
echo "body: $(stat -c %s "$work/body") bytes; files: $(du -sb "$out/$study" | cut -f1) bytes"
