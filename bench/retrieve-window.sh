#!/usr/bin/env bash
# The first picture of a retrieved series on screen, and the whole series, through the real window
# (build/retrieve_window, offscreen) from a real Orthanc on 127.0.0.1, by WADO-RS and by C-GET, beside
# a peer in the same run: curl reading the same WADO-RS body (its first byte and its end) and DCMTK's
# getscu fetching the series by C-GET.
#   bench/retrieve-window.sh [BUILD] [RUNS]      (default build, 5 runs)
# The series: 300 slices of 512 x 512 16-bit CT from bench/make-ct-series.py. Orthanc runs with a
# temporary configuration and storage folder on free ports (authentication on) and is stopped at the end
# (bench/orthanc.sh).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
runs=${2:-5}
for tool in getscu hyperfine curl; do command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }; done
[ -x "$build/retrieve_window" ] || { echo "build retrieve_window first (-DCALYXA_BENCH=ON)" >&2; exit 1; }

source "$repo/bench/orthanc.sh"
orthanc_start calyxa-retrieve-window-bench bench bench-secret "$orthanc_peers" "$orthanc_dicomweb"
work=$orthanc_work
http=$orthanc_http
dicom=$orthanc_dicom
"$repo/bench/make-ct-series.py" "$work/series" 300 >/dev/null
orthanc_upload "$work/series"
study=1.2.826.0.1.3680043.10.1045.77
series=$study.1
url=http://127.0.0.1:$http/dicom-web

echo "== WADO-RS: the window"
"$build/retrieve_window" dicomweb "$url" bench bench-secret "$study" "$runs"
echo "== WADO-RS: curl, the same body (time to its first byte, to its end)"
for _ in $(seq "$runs"); do
  curl -sf -u bench:bench-secret -o "$work/body" -w '  first byte %{time_starttransfer} s, whole %{time_total} s\n' \
    -H 'Accept: multipart/related; type="application/dicom"; transfer-syntax=*' "$url/studies/$study/series/$series"
done
echo "== C-GET: the window"
"$build/retrieve_window" dimse "ORTHANC@127.0.0.1:$dicom" "$study" "$runs"
echo "== C-GET: getscu"
hyperfine -N -w 0 -r "$runs" \
  --prepare "sh -c 'rm -rf $work/out-getscu; mkdir -p $work/out-getscu'" \
  -n getscu "getscu -S -aet GETSCU -aec ORTHANC -od $work/out-getscu -k QueryRetrieveLevel=SERIES -k StudyInstanceUID=$study -k SeriesInstanceUID=$series 127.0.0.1 $dicom"
