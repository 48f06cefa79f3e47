#!/usr/bin/env bash
# Remakes the files of tests/data/dicom/generated/ from their sources in tests/data/dicom/real/ with
# DCMTK's command-line tools (DCMTK 3.6.7 made the files in the repository).
#   tools/make-testdata.sh [OUT]      default OUT: tests/data/dicom/generated
# The lossless, RLE, big-endian and implicit variants come out byte for byte as stored. The baseline
# JPEG variants get new SOP Instance UIDs at every run (DCMTK's rule for lossy compression); their
# pixel data is the same every time.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
real=$repo/tests/data/dicom/real
out=${1:-$repo/tests/data/dicom/generated}
for tool in dcmconv dcmcrle dcmdrle dcmcjpeg; do
  command -v "$tool" >/dev/null || { echo "$tool not found: apt-get install dcmtk" >&2; exit 1; }
done
mkdir -p "$out"
cd "$out"

# CT_small (128 x 128 signed 16-bit, rescale intercept -1024) in the other uncompressed encodings.
dcmconv +ti "$real/CT_small.dcm" CT_small_implicit.dcm         # implicit VR little endian
dcmconv +tb "$real/CT_small.dcm" CT_small_bigendian.dcm        # explicit VR big endian
dcmconv +ti -F "$real/CT_small.dcm" CT_small_bare_implicit.dcm # implicit VR, no preamble or meta header

# CT_small as RLE, and as lossless JPEG (process 14) with each of the seven predictors.
dcmcrle "$real/CT_small.dcm" CT_small_rle.dcm
for sv in 1 2 3 4 5 6 7; do
  dcmcjpeg +el +sv "$sv" "$real/CT_small.dcm" "CT_small_lossless_sv$sv.dcm"
done

# MR_small as lossless JPEG, process 14 selection value 1 (its own transfer syntax).
dcmcjpeg +e1 "$real/MR_small.dcm" MR_small_lossless_sv1.dcm

# The 100 x 100 RGB test image: native (from the RLE file), lossless JPEG with predictors 1 and 7,
# baseline JPEG coded as RGB and as YCbCr 4:4:4.
dcmdrle "$real/SC_rgb_rle.dcm" SC_rgb_native.dcm
dcmcjpeg +el +sv 1 SC_rgb_native.dcm SC_rgb_lossless_sv1.dcm
dcmcjpeg +el +sv 7 SC_rgb_native.dcm SC_rgb_lossless_sv7.dcm
dcmcjpeg +eb +cr SC_rgb_native.dcm SC_rgb_baseline_rgb.dcm
dcmcjpeg +eb +s4 SC_rgb_native.dcm SC_rgb_baseline_ybr444.dcm

# The 10-frame palette colour echo (600 x 430, 8-bit RLE): native, lossless JPEG with and without a
# basic offset table, and baseline JPEG (DCMTK turns the palette into YCbCr 4:2:2).
dcmdrle "$real/US-PAL-8-10x-echo.dcm" echo_native_10frames.dcm
dcmcjpeg +e1 echo_native_10frames.dcm echo_lossless_10frames.dcm
dcmcjpeg +e1 -ot echo_native_10frames.dcm echo_lossless_10frames_no_offsets.dcm
dcmcjpeg +eb echo_native_10frames.dcm echo_baseline_10frames.dcm

echo "made $(ls "$out" | wc -l) files in $out"
