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
py=/usr/bin/python3
$py -c "import pydicom" 2>/dev/null || { echo "pydicom not found: apt-get install python3-pydicom" >&2; exit 1; }
for tool in dcmconv dcmcrle dcmdrle dcmcjpeg dcmdjpeg; do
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

# 12-bit extended JPEG (process 4) and DCMTK's decode of each ("_dcmtk", native, colour by pixel),
# the reference the tests compare our decoder with. The grey sources are 12-bit (siemens_mr_0, and
# CT_small, which DCMTK scales from 16 into 12 bits with a new rescale); JPEG-lossy is NEMA's own.
dcmcjpeg +ee "$real/siemens_mr_0.dcm" MR_siemens_extended12.dcm
dcmcjpeg +ee "$real/CT_small.dcm" CT_small_extended12.dcm
dcmdjpeg MR_siemens_extended12.dcm MR_siemens_extended12_dcmtk.dcm
dcmdjpeg CT_small_extended12.dcm CT_small_extended12_dcmtk.dcm
dcmdjpeg "$real/JPEG-lossy.dcm" JPEG-lossy_dcmtk.dcm
# The RGB test image with its samples widened to 12 bits (v * 16 + v / 16), as YCbCr 4:4:4, 4:2:2
# and 4:1:1.
$py - SC_rgb_native.dcm SC_rgb12_native.dcm <<'PY'
import sys
import pydicom
ds = pydicom.dcmread(sys.argv[1])
wide = bytearray()
for v in ds.PixelData:
    wide += ((v << 4) | (v >> 4)).to_bytes(2, "little")
ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 12, 11
ds.PixelData = bytes(wide)
ds["PixelData"].VR = "OW"
ds.save_as(sys.argv[2], write_like_original=False)
PY
dcmcjpeg +ee +s4 SC_rgb12_native.dcm SC_rgb12_extended_444.dcm
dcmcjpeg +ee +s2 SC_rgb12_native.dcm SC_rgb12_extended_422.dcm
dcmcjpeg +ee +n1 SC_rgb12_native.dcm SC_rgb12_extended_411.dcm
for s in 444 422 411; do dcmdjpeg +px "SC_rgb12_extended_$s.dcm" "SC_rgb12_extended_${s}_dcmtk.dcm"; done
# The same coefficients in layouts DCMTK does not write: restart markers every 7 MCUs (grey) and 5 MCUs
# (4:2:2 colour), and one scan per component with restart markers every 3 MCUs. They decode to the
# same picture as their source, so the source's DCMTK decode is their reference too.
$py "$repo/tools/jpeg-rescan.py" MR_siemens_extended12.dcm MR_siemens_extended12_restart7.dcm --restart 7
$py "$repo/tools/jpeg-rescan.py" SC_rgb12_extended_422.dcm SC_rgb12_extended_422_restart5.dcm --restart 5
$py "$repo/tools/jpeg-rescan.py" SC_rgb12_extended_422.dcm SC_rgb12_extended_422_scans_restart3.dcm \
  --separate-scans --restart 3
# An 8-bit image as extended JPEG: decoded by libjpeg, not by the 12-bit decoder.
dcmcjpeg +ee SC_rgb_native.dcm SC_rgb_extended8.dcm
dcmdjpeg +px SC_rgb_extended8.dcm SC_rgb_extended8_dcmtk.dcm

echo "made $(ls "$out" | wc -l) files in $out"
