#!/usr/bin/env bash
# Remakes the files of tests/data/dicom/generated/ from their sources in tests/data/dicom/real/ with
# DCMTK's command-line tools (DCMTK 3.6.7 made the files in the repository), GDCM's gdcmconv (3.0),
# libjxl's cjxl (0.7), OpenJPH's ojph_compress (0.9) and tools/testdata-dicom.py (pydicom 2.3) for what these do not do.
#   tools/make-testdata.sh [OUT]      default OUT: tests/data/dicom/generated
# The lossless, RLE, big-endian and implicit variants come out byte for byte as stored. The baseline
# JPEG variants get new SOP Instance UIDs at every run (DCMTK's rule for lossy compression); their
# pixel data is the same every time.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
real=$repo/tests/data/dicom/real
out=${1:-$repo/tests/data/dicom/generated}
for tool in dcmconv dcmcrle dcmdrle dcmcjpeg dcmdjpeg dcmcjpls dcmj2pnm gdcmconv cjxl ojph_compress; do
  command -v "$tool" >/dev/null || { echo "$tool not found: apt-get install dcmtk libgdcm-tools libjxl-tools openjph-tools" >&2; exit 1; }
done
py=/usr/bin/python3 # Debian's, with python3-pydicom and python3-numpy
$py -c "import pydicom" 2>/dev/null || { echo "pydicom not found: apt-get install python3-pydicom" >&2; exit 1; }
helper="$py $repo/tools/testdata-dicom.py"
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

# JPEG 2000 (GDCM through OpenJPEG): grey signed 16-bit (CT, MR), unsigned 12-bit (a 128 x 128 cut
# of the Siemens slice, whose samples are a ramp over all 4096 values), RGB (reversible colour
# transform), lossy grey and lossy RGB (irreversible transform), a frame split over fragments of
# 4000 bytes, and two frames.
$helper crop "$real/siemens_mr_0.dcm" MR12_ramp_native.dcm 64 64 128 128
gdcmconv --j2k "$real/CT_small.dcm" CT_small_j2k_lossless.dcm
gdcmconv --j2k "$real/MR_small.dcm" MR_small_j2k_lossless.dcm
gdcmconv --j2k MR12_ramp_native.dcm MR12_ramp_j2k_lossless.dcm
gdcmconv --j2k SC_rgb_native.dcm SC_rgb_j2k_lossless.dcm
gdcmconv --j2k --lossy -q 40 "$real/CT_small.dcm" CT_small_j2k_lossy.dcm 2>/dev/null
gdcmconv --raw CT_small_j2k_lossy.dcm CT_small_j2k_lossy_gdcm_decoded.dcm # GDCM's own decode of it
gdcmconv --j2k --lossy --irreversible -q 40 SC_rgb_native.dcm SC_rgb_j2k_lossy.dcm 2>/dev/null
gdcmconv -S 4000 CT_small_j2k_lossless.dcm CT_small_j2k_fragments.dcm
dcmdrle "$real/SC_rgb_rle_2frame.dcm" SC_rgb_2frame_native.dcm
gdcmconv --j2k SC_rgb_2frame_native.dcm SC_rgb_2frame_j2k_lossless.dcm
gdcmconv --j2k "$real/image_dfl.dcm" image_dfl_j2k_lossless.dcm # 512 x 512: thumbnails at reduced resolution

# JPEG-LS: GDCM (through CharLS) lossless and near-lossless (error 3) of CT_small; DCMTK lossless RGB
# in each interleave mode, and near-lossless (NEAR 2) of the 12-bit ramp.
gdcmconv --jpegls "$real/CT_small.dcm" CT_small_jls_lossless.dcm
gdcmconv --jpegls --lossy -e 3 "$real/CT_small.dcm" CT_small_jls_near.dcm 2>/dev/null
dcmcjpls +el +in SC_rgb_native.dcm SC_rgb_jls_interleave_none.dcm
dcmcjpls +el +il SC_rgb_native.dcm SC_rgb_jls_interleave_line.dcm
dcmcjpls +el +is SC_rgb_native.dcm SC_rgb_jls_interleave_sample.dcm
dcmcjpls +en +md 2 MR12_ramp_native.dcm MR12_ramp_jls_near.dcm

# Deflated explicit VR little endian (DCMTK through zlib); and the real deflated file as RLE (small).
dcmconv +td "$real/CT_small.dcm" CT_small_deflate.dcm
dcmcrle "$real/image_dfl.dcm" image_dfl_rle.dcm

# JPEG XL (cjxl), wrapped into a copy of the source data set: the ramp moved up to 16 bits, lossless
# (cjxl 0.7 loses bits of a 12-bit PGM even at distance 0, so the 12-bit ramp is not used), the RGB
# image lossy (distance 1), and a baseline JPEG of it recompressed (cjxl keeps the coefficients).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
$helper crop "$real/siemens_mr_0.dcm" MR16_ramp_native.dcm 64 64 128 128 16
$helper pnm MR16_ramp_native.dcm "$tmp/ramp.pgm"
cjxl -d 0 "$tmp/ramp.pgm" "$tmp/ramp.jxl" 2>/dev/null
$helper wrap MR16_ramp_native.dcm "$tmp/ramp.jxl" 1.2.840.10008.1.2.4.110 MR16_ramp_jxl_lossless.dcm
$helper pnm SC_rgb_native.dcm "$tmp/rgb.ppm"
cjxl -d 1 "$tmp/rgb.ppm" "$tmp/rgb.jxl" 2>/dev/null
$helper wrap SC_rgb_native.dcm "$tmp/rgb.jxl" 1.2.840.10008.1.2.4.112 SC_rgb_jxl_lossy.dcm
dcmj2pnm +oj +Jq 90 SC_rgb_native.dcm "$tmp/rgb.jpg"
cjxl "$tmp/rgb.jpg" "$tmp/rgb_jpeg.jxl" 2>/dev/null
$helper wrap SC_rgb_native.dcm "$tmp/rgb_jpeg.jxl" 1.2.840.10008.1.2.4.111 SC_rgb_jxl_jpeg.dcm

# High-Throughput JPEG 2000 (ojph_compress), wrapped into a copy of the source data set: CT_small
# (signed 16-bit, from raw samples) lossless and lossy, the 12-bit ramp lossless in RPCL order (its
# own transfer syntax), the RGB image lossless (reversible colour transform, YBR_RCT) and lossy
# (irreversible, YBR_ICT). OpenJPH 0.9 writes no TLM marker segments, which the decoder does not need.
ojph() { ojph_compress "$@" > /dev/null; }
$helper raw "$real/CT_small.dcm" "$tmp/ct.raw"
ct_raw=(-dims '{128,128}' -num_comps 1 -signed true -bit_depth 16 -downsamp '{1,1}')
ojph -i "$tmp/ct.raw" -o "$tmp/ct.j2c" "${ct_raw[@]}" -reversible true
$helper wrap "$real/CT_small.dcm" "$tmp/ct.j2c" 1.2.840.10008.1.2.4.201 CT_small_htj2k_lossless.dcm
ojph -i "$tmp/ct.raw" -o "$tmp/ct_lossy.j2c" "${ct_raw[@]}" -qstep 0.0005
$helper wrap "$real/CT_small.dcm" "$tmp/ct_lossy.j2c" 1.2.840.10008.1.2.4.203 CT_small_htj2k_lossy.dcm
$helper pnm MR12_ramp_native.dcm "$tmp/ramp12.pgm"
ojph -i "$tmp/ramp12.pgm" -o "$tmp/ramp12.j2c" -reversible true -prog_order RPCL
$helper wrap MR12_ramp_native.dcm "$tmp/ramp12.j2c" 1.2.840.10008.1.2.4.202 MR12_ramp_htj2k_rpcl.dcm
ojph -i "$tmp/rgb.ppm" -o "$tmp/rgb.j2c" -reversible true
$helper wrap SC_rgb_native.dcm "$tmp/rgb.j2c" 1.2.840.10008.1.2.4.201 SC_rgb_htj2k_lossless.dcm YBR_RCT
ojph -i "$tmp/rgb.ppm" -o "$tmp/rgb_lossy.j2c" -qstep 0.01
$helper wrap SC_rgb_native.dcm "$tmp/rgb_lossy.j2c" 1.2.840.10008.1.2.4.203 SC_rgb_htj2k_lossy.dcm YBR_ICT

echo "made $(ls "$out" | wc -l) files in $out"
