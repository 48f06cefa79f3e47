#!/usr/bin/env bash
# Writes tests/data/reference/: what DCMTK's dcmj2pnm (an independent decoder) shows of each file of
# the reference table in tests/dicom/ReferenceTest.cpp, as 8-bit PGM/PPM, with the options that
# match this reader's mapping: min-max VOI for grey images without a window of their own (the reader
# stretches from the smallest to the largest value), the file's own window (+Wi) or VOI LUT (+Wl)
# where it has one, none for 8-bit grey, 1-bit, palette and colour images; +F selects the frame (1 is
# the first). Segmented palette tables, which DCMTK does not expand, come from pydicom
# (tools/pydicom-palette-reference.py); the LINEAR_EXACT window, which DCMTK 3.6.7 does not know, from
# tools/pixel-rule-reference.py, which also checks every grey-pipeline picture against the display rule.
#   tools/make-references.sh [OUT]      default OUT: tests/data/reference
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
data=$repo/tests/data/dicom
out=${1:-$repo/tests/data/reference}
command -v dcmj2pnm >/dev/null || { echo "dcmj2pnm not found: apt-get install dcmtk" >&2; exit 1; }
mkdir -p "$out"

# name, file, frame (1 = first), dcmj2pnm options
ref() {
  local name=$1 file=$2 frame=$3
  shift 3
  dcmj2pnm --quiet +F "$frame" "$@" "$data/$file" "$out/$name.pnm"
}

# Baseline JPEG: RGB coded with component ids 0, 1, 2 and no marker (no transform), YCbCr 4:2:0
# without a JFIF marker labelled RGB (the transform all the same), and DCMTK's own RGB and YCbCr.
ref jpeg_rgb_ids012 real/SC_jpeg_no_color_transform.dcm 1 +cn
ref jpeg_ycbcr420_labelled_rgb generated/jpeg_ycbcr420_labelled_rgb.dcm 1 +ca
ref jpeg_gdcm_ycbcr420_labelled_rgb real/SC_rgb_jpeg_lossy_gdcm.dcm 1 +ca
ref jpeg_dcmtk_rgb real/SC_rgb_dcmtk_+eb+cr.dcm 1
ref jpeg_dcmtk_ycbcr real/SC_rgb_jpeg_dcmtk.dcm 1
# Packed bits.
ref liver_1frame real/liver_1frame.dcm 1 +Wm
ref bits1_f0 generated/bits1_3frames.dcm 1 +Wm
ref bits1_f1 generated/bits1_3frames.dcm 2 +Wm
ref bits1_f2 generated/bits1_3frames.dcm 3 +Wm
# 32-bit samples: RT dose native and RLE (first and last frame), signed native and RLE.
ref rtdose_f0 real/rtdose.dcm 1 +Wm
ref rtdose_f14 real/rtdose.dcm 15 +Wm
ref rtdose_rle_f0 real/rtdose_rle.dcm 1 +Wm
ref rtdose_rle_f14 real/rtdose_rle.dcm 15 +Wm
ref signed32_f0 generated/signed32_native.dcm 1 +Wm
ref signed32_rle_f1 generated/signed32_rle.dcm 2 +Wm
# Colour of more than 8 bits a sample.
ref rgb_rle_16bit real/SC_rgb_rle_16bit.dcm 1
ref rgb_rle_32bit real/SC_rgb_rle_32bit.dcm 1
ref rgb16_planar generated/rgb16_planar_native.dcm 1
# YBR_FULL_422 and YBR_FULL.
ref ybr_full_422 real/SC_ybr_full_422_uncompressed.dcm 1
ref ybr_full_native generated/ybr_full_native.dcm 1
ref ybr_full_rle generated/ybr_full_rle.dcm 1
# Palette colour: 8- and 16-bit indices, native, RLE and lossless JPEG, segmented tables.
ref palette8_native generated/palette8_native.dcm 1
ref palette8_rle generated/palette8_rle.dcm 1
ref palette16_native generated/palette16_native.dcm 1
ref palette16_rle generated/palette16_rle.dcm 1
# DCMTK does not expand segmented tables: pydicom is the reference there.
/usr/bin/python3 "$repo/tools/pydicom-palette-reference.py" "$data/generated/palette_segmented.dcm" "$out/palette_segmented.pnm"
ref echo_rle_f9 real/US-PAL-8-10x-echo.dcm 10
# A native multi-frame image whose frames differ.
ref multiframe_f0 generated/multiframe_native.dcm 1 +Wm
ref multiframe_f1 generated/multiframe_native.dcm 2 +Wm
ref multiframe_f3 generated/multiframe_native.dcm 4 +Wm
# Uniform CT slices above, inside and below their window.
ref uniform_ct_above generated/uniform_ct_above.dcm 1 +Wi 1
ref uniform_ct_inside generated/uniform_ct_inside.dcm 1 +Wi 1
ref uniform_ct_below generated/uniform_ct_below.dcm 1 +Wi 1
# High Bit and Bits Stored: overlay bits above the stored bits; signed 12-bit.
ref overlay_bits_12 generated/overlay_bits_12.dcm 1 +Wm
ref signed12_hb11 generated/signed12_hb11.dcm 1 +Wm
ref signed12_hb11_lossless generated/signed12_hb11_lossless.dcm 1 +Wm
# The grey pipeline (PS3.3 C.11). Each file holds values whose VOI output is the lowest and the highest
# there is, so the reader's final stretch of a frame changes nothing and DCMTK's picture is the one
# expected. Modality LUT Sequence (DCMTK applies it by default): a curve from 100, 65536 entries (0 in
# the descriptor), signed input from -100 (descriptor SS, and US 65436), 8-bit entries in 16-bit words.
ref modality_lut_seq generated/modality_lut_seq.dcm 1 +Wm
ref modality_lut_seq_65536 generated/modality_lut_seq_65536.dcm 1 +Wm
ref modality_lut_signed_ss generated/modality_lut_signed_ss.dcm 1 +Wm
ref modality_lut_signed_us generated/modality_lut_signed_us.dcm 1 +Wm
ref modality_lut_8bit_words generated/modality_lut_8bit_words.dcm 1 +Wm
# The first item of a VOI LUT Sequence after a rescale; MONOCHROME1 through a VOI LUT.
ref voi_lut_seq generated/voi_lut_seq.dcm 1 +Wl 1
ref mono1_voi_lut generated/mono1_voi_lut.dcm 1 +Wl 1
# Presentation LUT Shape INVERSE (DCMTK honours the file's shape); the exact LINEAR window on a tiny
# width (the first of two); SIGMOID.
ref presentation_inverse generated/presentation_inverse.dcm 1 +Wi 1
ref window_exact_tiny generated/window_exact_tiny.dcm 1 +Wi 1
ref sigmoid generated/sigmoid.dcm 1 +Wi 1
# DCMTK 3.6.7 does not know LINEAR_EXACT (it warns and falls back to LINEAR): the picture comes from
# tools/pixel-rule-reference.py (numpy; pydicom 2.3.1's apply_windowing gives the same).
/usr/bin/python3 "$repo/tools/pixel-rule-reference.py" "$data/generated/window_linear_exact.dcm" "$out/window_linear_exact.pnm"
# No window: a signed slice whose lowest value is in its last row; values past 16 bits after the
# rescale; an icon image (undefined lengths, its own group 0028 and Pixel Data) before the pixel data.
ref signed_late_minimum generated/signed_late_minimum.dcm 1 +Wm
ref rescale_past_16bits generated/rescale_past_16bits.dcm 1 +Wm
ref icon_undefined_items generated/icon_undefined_items.dcm 1 +Wm
# Enhanced CT: DCMTK 3.6.7 applies the rescale of the Shared Functional Groups Sequence but does not
# read the windows of the Per-frame Functional Groups Sequence, so each frame's window (as the file
# holds it) is given here.
ref enhanced_mf_f0 generated/enhanced_mf.dcm 1 +Ww 40 400
ref enhanced_mf_f1 generated/enhanced_mf.dcm 2 +Ww -600 1500
ref enhanced_mf_f2 generated/enhanced_mf.dcm 3 +Ww 300 250

# Every grey-pipeline picture against the display rule as tools/pixel-rule-reference.py computes it
# (stretch and inversion included): the script fails if a sample lies more than 1 apart.
check() {
  /usr/bin/python3 "$repo/tools/pixel-rule-reference.py" --compare "$data/generated/$2" "$out/$1.pnm" "${3:-0}"
}
for name in modality_lut_seq modality_lut_seq_65536 modality_lut_signed_ss modality_lut_signed_us \
            modality_lut_8bit_words voi_lut_seq mono1_voi_lut presentation_inverse window_exact_tiny sigmoid \
            signed_late_minimum rescale_past_16bits icon_undefined_items; do
  check "$name" "$name.dcm"
done
for f in 0 1 2; do check enhanced_mf_f$f enhanced_mf.dcm $f; done
