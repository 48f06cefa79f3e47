#!/usr/bin/env bash
# C-GET of a 300-slice 512 x 512 CT series from a real Orthanc on loopback: the archive library's
# client (build/dimse_get, into a fresh cache folder) beside DCMTK's getscu (into a fresh folder), in
# one hyperfine run. Orthanc runs with a temporary configuration and storage folder on free ports and
# is stopped at the end (bench/orthanc.sh); the series comes from bench/make-ct-series512.sh.
#   bench/dimse-get.sh [BUILD_DIR] [RUNS]        (default build, 10 runs)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
runs=${2:-10}
for tool in Orthanc getscu hyperfine curl; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "$tool is needed" >&2; exit 1; }
done
[ -x "$build/dimse_get" ] || { echo "build dimse_get first (cmake --build $build --target dimse_get)" >&2; exit 1; }

source "$repo/bench/orthanc.sh"
orthanc_start calyxa-dimse-bench bench bench "$orthanc_peers" '"DicomCheckCalledAet": true' '"StableAge": 1'
work=$orthanc_work
http=$orthanc_http
dicom=$orthanc_dicom

"$repo/bench/make-ct-series512.sh" "$work/series" 300 >/dev/null
orthanc_upload "$work/series"
study=1.2.826.0.1.3680043.2.1125.7742.1
series=$study.1
echo "Orthanc $(curl -s -u bench:bench "http://127.0.0.1:$http/system" | grep -o '"Version" : "[^"]*"') holds" \
  "$(curl -s -u bench:bench "http://127.0.0.1:$http/statistics" | grep -o '"CountInstances" : [0-9]*')"

hyperfine -N -w 2 -r "$runs" \
  --prepare "sh -c 'rm -rf $work/out-getscu $work/out-calyxa; mkdir -p $work/out-getscu'" \
  -n getscu "getscu -S -aet GETSCU -aec ORTHANC -od $work/out-getscu -k QueryRetrieveLevel=SERIES -k StudyInstanceUID=$study -k SeriesInstanceUID=$series 127.0.0.1 $dicom" \
  -n calyxa "$build/dimse_get ORTHANC@127.0.0.1:$dicom $study $series $work/out-calyxa"
