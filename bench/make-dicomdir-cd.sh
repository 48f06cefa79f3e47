#!/usr/bin/env bash
# Makes a CD-like file-set of COUNT CT slices (copies of the test data's CT_small.dcm given, with
# DCMTK's dcmodify, 10 series of COUNT/10 slices, positions along z) in folders with ISO 9660 names,
# with the DICOMDIR DCMTK's dcmmkdir writes for it, and the same files without a DICOMDIR beside it:
#   OUT/cd        the file-set with its DICOMDIR
#   OUT/plain     the same files, no DICOMDIR
#   bench/make-dicomdir-cd.sh [OUT] [COUNT]     (default /tmp/calyxa-cd1000, 1000)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/calyxa-cd1000}
count=${2:-1000}
for tool in dcmodify dcmmkdir; do
  command -v "$tool" >/dev/null || { echo "$tool (dcmtk) is needed" >&2; exit 1; }
done
rm -rf "$out"; mkdir -p "$out/cd"
per=$(( count / 10 ))
for s in $(seq 0 9); do
  dir="$out/cd/SER$s"
  mkdir -p "$dir"
  for i in $(seq 1 "$per"); do
    cp tests/data/dicom/real/CT_small.dcm "$dir/IM$i"
  done
  # One dcmodify a series: the series UID and number; then each slice's number, position and UID.
  dcmodify -nb -q -m "(0020,000e)=1.2.826.0.1.3680043.2.1125.77.$s" -m "(0020,0011)=$(( s + 1 ))" "$dir"/IM*
  for i in $(seq 1 "$per"); do
    dcmodify -nb -q -m "(0020,0013)=$i" -m "(0020,0032)=0\\0\\$i" \
      -m "(0008,0018)=1.2.826.0.1.3680043.2.1125.77.$s.$i" "$dir/IM$i"
  done
done
(cd "$out/cd" && dcmmkdir -q +r +I --invent-patient-id SER*)
cp -r "$out/cd" "$out/plain"
rm "$out/plain/DICOMDIR"
echo "made $count slices in $out/cd (with DICOMDIR) and $out/plain"
