#!/usr/bin/python3
"""Writes the small DICOM files of tests/data/dicom/generated/ that exercise the pixel layouts the
reader must not show wrong: palette colour (8- and 16-bit indices, plain and segmented tables,
native and RLE), YBR_FULL (native and RLE), 1-bit packed frames, 32-bit signed samples (native and
RLE), a native multi-frame image whose frames differ, overlay bits above High Bit, signed 12-bit
samples, uniform CT slices against their window, and a YCbCr baseline JPEG labelled RGB without any
colour marker. Then the grey pipeline (PS3.3 C.11): Modality LUT Sequences (a curve, 65536 entries,
signed input as SS and as US, 8-bit entries in words), VOI LUT Sequences (after a rescale, under
MONOCHROME1), Presentation LUT Shape INVERSE, the exact LINEAR window on a tiny width, LINEAR_EXACT,
SIGMOID, a signed slice whose minimum is in its last row, rescaled values past 16 bits, an icon image
of undefined lengths before the pixel data, an Enhanced CT image whose rescale and windows are in
functional groups; and hostile variants of them (bad_*.dcm: short and empty LUTs, widths of 0 and
below, too few per-frame items, a Modality LUT beside a rescale).

    tools/make-pixel-cases.py [OUT]      default OUT: tests/data/dicom/generated

Needs python3-pydicom, python3-numpy, cjpeg (libjpeg-turbo-progs), dcmcjpeg (dcmtk) and opj_compress
(libopenjp2-tools). Every file is made byte for
byte the same at each run (fixed UIDs, no dates). tools/make-references.sh then writes what an
independent decoder (DCMTK) shows of each of them, and tools/pixel-rule-reference.py what DCMTK cannot
show.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.encoders.native import _encode_frame
from pydicom.uid import ExplicitVRLittleEndian, RLELossless, JPEGBaseline8Bit, JPEG2000Lossless

ROOT = "1.2.826.0.1.3680043.8.498.16"  # a UID root for test objects
SC = "1.2.840.10008.5.1.4.1.1.7"       # Secondary Capture
CT = "1.2.840.10008.5.1.4.1.1.2"

out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "dicom", "generated")


def base(name, rows, cols, spp, pi, bits_allocated, bits_stored, high_bit, signed, sop_class=SC, frames=None):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop_class
    ds.file_meta.ImplementationClassUID = ROOT + ".0"
    ds.SOPClassUID = sop_class
    ds.Modality = "OT" if sop_class == SC else "CT"
    ds.SamplesPerPixel = spp
    ds.PhotometricInterpretation = pi
    if spp > 1:
        ds.PlanarConfiguration = 0
    if frames is not None:
        ds.NumberOfFrames = frames
    ds.Rows = rows
    ds.Columns = cols
    ds.BitsAllocated = bits_allocated
    ds.BitsStored = bits_stored
    ds.HighBit = high_bit
    ds.PixelRepresentation = 1 if signed else 0
    return ds


def uid_of(name):
    # A stable instance UID per file (Python's hash() is salted per run).
    n = 0
    for c in name.encode():
        n = (n * 131 + c) % 10**12
    return f"{ROOT}.{n}"


def save(ds, name, syntax=ExplicitVRLittleEndian):
    ds.file_meta.TransferSyntaxUID = syntax
    ds.file_meta.MediaStorageSOPInstanceUID = uid_of(name)
    ds.SOPInstanceUID = uid_of(name)
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    path = os.path.join(out_dir, name)
    ds.save_as(path, write_like_original=False)
    print(os.path.normpath(path))


def native(ds, arr, vr="OW"):
    ds.PixelData = arr.astype(arr.dtype.newbyteorder("<")).tobytes()
    ds["PixelData"].VR = vr
    if len(ds.PixelData) % 2:
        ds.PixelData += b"\0"


def rle_frame(ds, arr):
    # pydicom's encoder takes the little-endian bytes of one frame, samples of a pixel together.
    return _encode_frame(arr.astype(arr.dtype.newbyteorder("<")).tobytes(), rows=ds.Rows, columns=ds.Columns,
                         samples_per_pixel=ds.SamplesPerPixel, bits_allocated=ds.BitsAllocated)


def rle_pixels(ds, frames):
    ds.PixelData = encapsulate([rle_frame(ds, f) for f in frames], has_bot=True)
    ds["PixelData"].VR = "OB"
    ds["PixelData"].is_undefined_length = True


os.makedirs(out_dir, exist_ok=True)
yy, xx = np.mgrid[0:48, 0:64]

# Palette colour, 8-bit indices, 256 entries of 16 bits: a hue wheel over a ramp of indices.
def palette_tables(count, bits):
    t = np.linspace(0, 2 * np.pi, count, endpoint=False)
    full = (1 << bits) - 1
    r = np.round((0.5 + 0.5 * np.cos(t)) * full)
    g = np.round((0.5 + 0.5 * np.cos(t - 2.1)) * full)
    b = np.round((0.5 + 0.5 * np.cos(t + 2.1)) * full)
    return [c.astype(np.uint16 if bits == 16 else np.uint8) for c in (r, g, b)]


def set_palette(ds, count, first, bits, tables):
    for i, (desc, data) in enumerate(((0x00281101, 0x00281201), (0x00281102, 0x00281202), (0x00281103, 0x00281203))):
        ds.add_new(desc, "US", [count % 65536, first, bits])
        raw = tables[i].astype("<u2" if bits == 16 else "u1").tobytes()
        if len(raw) % 2:
            raw += b"\0"
        ds.add_new(data, "OW", raw)


idx8 = ((xx * 4 + yy * 3) % 256).astype(np.uint8)
ds = base("palette8", 48, 64, 1, "PALETTE COLOR", 8, 8, 7, False)
set_palette(ds, 256, 0, 16, palette_tables(256, 16))
native(ds, idx8, "OW")
save(ds, "palette8_native.dcm")

# The same indices as RLE.
ds = base("palette8_rle", 48, 64, 1, "PALETTE COLOR", 8, 8, 7, False)
set_palette(ds, 256, 0, 16, palette_tables(256, 16))
rle_pixels(ds, [idx8])
save(ds, "palette8_rle.dcm", RLELossless)

# 16-bit indices, 4096 entries of 16 bits from index 100: some indices lie below the table (the
# first entry) and above it (the last).
idx16 = (xx * 70 + yy * 11).astype(np.uint16)
ds = base("palette16", 48, 64, 1, "PALETTE COLOR", 16, 16, 15, False)
set_palette(ds, 4096, 100, 16, palette_tables(4096, 16))
native(ds, idx16)
save(ds, "palette16_native.dcm")
ds = base("palette16_rle", 48, 64, 1, "PALETTE COLOR", 16, 16, 15, False)
set_palette(ds, 4096, 100, 16, palette_tables(4096, 16))
rle_pixels(ds, [idx16])
save(ds, "palette16_rle.dcm", RLELossless)

# Segmented tables (discrete, linear and indirect segments), 8-bit indices, 256 entries of 16 bits.
def segmented(y_start, y_mid, y_end):
    words = [0, 1, y_start,      # discrete: the first value
             1, 127, y_mid,      # linear to y_mid over 127 entries
             1, 64, y_end,       # linear to y_end over 64
             2, 1, 3, 0,         # indirect: once more the segment at word 3 (127 entries to y_mid)
             ]
    # 1 + 127 + 64 + 127 = 319 entries: the table keeps its first 256.
    return np.array(words, dtype="<u2").tobytes()


ds = base("palette_segmented", 48, 64, 1, "PALETTE COLOR", 8, 8, 7, False)
for i, (desc, data, vals) in enumerate(((0x00281101, 0x00281221, (0, 65535, 1000)),
                                        (0x00281102, 0x00281222, (65535, 0, 32768)),
                                        (0x00281103, 0x00281223, (30000, 40000, 65535)))):
    ds.add_new(desc, "US", [256, 0, 16])
    ds.add_new(data, "OW", segmented(*vals))
native(ds, idx8, "OW")
save(ds, "palette_segmented.dcm")

# YBR_FULL, native and RLE: an RGB picture converted with the YBR_FULL equations.
rgb = np.stack([(xx * 4) % 256, (yy * 5) % 256, ((xx + yy) * 3) % 256], axis=-1).astype(np.float64)
y = 0.299 * rgb[..., 0] + 0.587 * rgb[..., 1] + 0.114 * rgb[..., 2]
cb = 128 - 0.168736 * rgb[..., 0] - 0.331264 * rgb[..., 1] + 0.5 * rgb[..., 2]
cr = 128 + 0.5 * rgb[..., 0] - 0.418688 * rgb[..., 1] - 0.081312 * rgb[..., 2]
ybr = np.clip(np.round(np.stack([y, cb, cr], axis=-1)), 0, 255).astype(np.uint8)
ds = base("ybr_full", 48, 64, 3, "YBR_FULL", 8, 8, 7, False)
native(ds, ybr, "OB")
save(ds, "ybr_full_native.dcm")
ds = base("ybr_full_rle", 48, 64, 3, "YBR_FULL", 8, 8, 7, False)
rle_pixels(ds, [ybr])
save(ds, "ybr_full_rle.dcm", RLELossless)

# RGB, 16 bits a sample, planar configuration 1 (one plane per colour).
rgb16 = (rgb.astype(np.uint16) * 257 + (xx[..., None] % 7)).astype(np.uint16)
ds = base("rgb16_planar", 48, 64, 3, "RGB", 16, 16, 15, False)
ds.PlanarConfiguration = 1
native(ds, np.ascontiguousarray(rgb16.transpose(2, 0, 1)))
save(ds, "rgb16_planar_native.dcm")

# 1-bit packed frames of an odd size (13 x 7), so that frames begin inside a byte.
frames = [((xx[:7, :13] + yy[:7, :13] * (k + 2)) % (k + 3) == 0).astype(np.uint8) for k in range(3)]
bits = np.concatenate([f.ravel() for f in frames])
packed = np.packbits(bits, bitorder="little")
ds = base("bits1", 7, 13, 1, "MONOCHROME2", 1, 1, 0, False, frames=3)
ds.PixelData = packed.tobytes() + (b"\0" if len(packed) % 2 else b"")
ds["PixelData"].VR = "OB"
save(ds, "bits1_3frames.dcm")

# 32-bit signed samples, 2 frames, native and RLE: a ramp from -2,000,000 to 3,000,000.
s32 = [((xx * 40000 + yy * 55000) - 2000000 + k * 1000).astype(np.int32) for k in range(2)]
ds = base("signed32", 48, 64, 1, "MONOCHROME2", 32, 32, 31, True, frames=2)
native(ds, np.stack(s32))
save(ds, "signed32_native.dcm")
ds = base("signed32_rle", 48, 64, 1, "MONOCHROME2", 32, 32, 31, True, frames=2)
rle_pixels(ds, s32)
save(ds, "signed32_rle.dcm", RLELossless)

# A native multi-frame image whose 4 frames differ: each a ramp in another direction.
mf = [((xx * 40) if k == 0 else (yy * 60) if k == 1 else ((63 - xx) * 40) if k == 2 else ((xx + yy) * 25)).astype(np.uint16)
      for k in range(4)]
ds = base("multiframe", 48, 64, 1, "MONOCHROME2", 16, 12, 11, False, frames=4)
native(ds, np.stack(mf))
save(ds, "multiframe_native.dcm")

# Overlay bits above High Bit: 12 bits stored at bits 0-11, bits 12-15 set in a square.
grey12 = (xx * 64 + yy).astype(np.uint16)
overlay = grey12.copy()
overlay[10:30, 10:30] |= 0xF000
ds = base("overlay", 48, 64, 1, "MONOCHROME2", 16, 12, 11, False)
native(ds, overlay)
save(ds, "overlay_bits_12.dcm")

# Signed 12-bit samples (High Bit 11) stored without sign extension: -2048 .. 2047 as 12-bit
# two's complement, the four bits above them 0.
s12 = (xx * 64 + yy * 1 - 2048).astype(np.int16)
ds = base("signed12", 48, 64, 1, "MONOCHROME2", 16, 12, 11, True)
native(ds, (s12.astype(np.uint16) & 0x0FFF))
save(ds, "signed12_hb11.dcm")
# The same as lossless JPEG (process 14, selection value 1): the decoder gives 12-bit two's complement.
subprocess.run(["dcmcjpeg", "+e1", os.path.join(out_dir, "signed12_hb11.dcm"),
                os.path.join(out_dir, "signed12_hb11_lossless.dcm")], check=True)
print(os.path.normpath(os.path.join(out_dir, "signed12_hb11_lossless.dcm")))

# Uniform CT slices: every value 1000 HU, 40 HU and -1000 HU, window 40/400 (above, inside, below).
for label, hu in (("above", 1000), ("inside", 40), ("below", -1000)):
    ds = base("uniform_" + label, 32, 32, 1, "MONOCHROME2", 16, 12, 11, False, sop_class=CT)
    ds.RescaleIntercept = -1024
    ds.RescaleSlope = 1
    ds.WindowCenter = 40
    ds.WindowWidth = 400
    native(ds, np.full((32, 32), hu + 1024, dtype=np.uint16))
    save(ds, f"uniform_ct_{label}.dcm")

# A YCbCr baseline JPEG (4:2:0, component ids 1, 2, 3) with its JFIF marker taken out, labelled RGB.
with tempfile.TemporaryDirectory() as tmp:
    ppm = os.path.join(tmp, "in.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n64 48\n255\n" + rgb.astype(np.uint8).tobytes())
    jpeg = subprocess.run(["cjpeg", "-quality", "90", "-sample", "2x2", "-dct", "int", ppm],
                          check=True, capture_output=True).stdout
assert jpeg[2:4] == b"\xff\xe0" and jpeg[6:11] == b"JFIF\0"
jpeg = jpeg[:2] + jpeg[4 + int.from_bytes(jpeg[4:6], "big"):]
ds = base("jpeg_ycbcr_rgb", 48, 64, 3, "RGB", 8, 8, 7, False)
ds.PixelData = encapsulate([jpeg], has_bot=True)
ds["PixelData"].VR = "OB"
ds["PixelData"].is_undefined_length = True
ds.LossyImageCompression = "01"
save(ds, "jpeg_ycbcr420_labelled_rgb.dcm", JPEGBaseline8Bit)


# ---- The grey pipeline: Modality LUT, VOI LUT, windows, Presentation LUT Shape (PS3.3 C.11, C.7.6.3).
# Every picture holds values whose VOI output is the lowest and the highest there is (below and above
# the window, or the first and last LUT entry), so a final stretch of the frame from its lowest to its
# highest value changes nothing and DCMTK's picture is the expected one.
y16, x16 = np.mgrid[0:16, 0:16]
ramp256 = (y16 * 16 + x16)  # 0 .. 255 in reading order


def lut_item(entries, first, bits, data, descriptor_vr="US", data_vr="OW"):
    """A Modality or VOI LUT Sequence item: LUT Descriptor (0028,3002) [entries, first mapped, bits]
    (entries 65536 written as 0) and LUT Data (0028,3006) as OW bytes or US values."""
    item = Dataset()
    item.add_new(0x00283002, descriptor_vr, [entries % 65536, first, bits])
    data = np.asarray(data)
    if data_vr == "OW":
        item.add_new(0x00283006, "OW", data.astype("<u2").tobytes())
    else:
        item.add_new(0x00283006, "US", [int(v) for v in data])
    return item


def grey(name, rows, cols, bits_stored=16, signed=False, pi="MONOCHROME2", sop_class=SC, frames=None):
    return base(name, rows, cols, 1, pi, 16, bits_stored, bits_stored - 1, signed, sop_class, frames)


# Modality LUT Sequence (PS3.3 C.11.1): 1024 entries of 16 bits from stored value 100, a curve that
# rises, falls and rises again (0 at the first entry, 65535 at the last); the stored ramp 0 .. 1275 lies
# below the first entry and above the last too. No rescale.
k = np.arange(1024)
ds = grey("modality_lut_seq", 16, 16)
ds.ModalityLUTSequence = [lut_item(1024, 100, 16, np.round(32767.5 * (1 - np.cos(3 * np.pi * k / 1023))),
                                   data_vr="US")]
ds.ModalityLUTSequence[0].ModalityLUTType = "US"
native(ds, (ramp256 * 5).astype(np.uint16))
save(ds, "modality_lut_seq.dcm")

# 65536 entries, written as 0 in the descriptor (PS3.3 C.11.1.1), a square-root curve over every
# stored value.
k = np.arange(65536)
ds = grey("modality_lut_seq_65536", 16, 16)
ds.ModalityLUTSequence = [lut_item(65536, 0, 16, np.round(65535 * np.sqrt(k / 65535)))]
ds.ModalityLUTSequence[0].ModalityLUTType = "US"
native(ds, (ramp256 * 257).astype(np.uint16))
save(ds, "modality_lut_seq_65536.dcm")

# Signed stored values (-300 .. 210) through 256 entries from -100: the descriptor as SS (-100) and as
# US (65436, the same 16 bits); a falling then rising curve.
k = np.arange(256)
signed_lut = np.round(65535 * np.abs(np.cos(1.5 * np.pi * k / 255)))
for label, vr, first in (("ss", "SS", -100), ("us", "US", 65436)):
    ds = grey("modality_lut_signed_" + label, 16, 16, signed=True)
    ds.ModalityLUTSequence = [lut_item(256, first, 16, signed_lut, descriptor_vr=vr)]
    ds.ModalityLUTSequence[0].ModalityLUTType = "US"
    native(ds, (ramp256 * 2 - 300).astype(np.int16))
    save(ds, f"modality_lut_signed_{label}.dcm")

# 8-bit entries, each in a 16-bit word of LUT Data (US): 200 entries from 20, a sawtooth of 0 .. 255.
k = np.arange(200)
ds = grey("modality_lut_8bit_words", 16, 16)
ds.ModalityLUTSequence = [lut_item(200, 20, 8, np.round(255 * ((k * 3) % 100) / 99),
                                   data_vr="US")]
ds.ModalityLUTSequence[0].ModalityLUTType = "US"
native(ds, ramp256.astype(np.uint16))
save(ds, "modality_lut_8bit_words.dcm")

# VOI LUT Sequence (PS3.3 C.11.2) after a rescale: stored 0 .. 3825, intercept 500; the first item
# maps 2048 entries of 12 bits from 1000 through a gamma curve (0 .. 4095), the second item (which must
# not be used) is a falling line. No window.
k = np.arange(2048)
ds = grey("voi_lut_seq", 16, 16)
ds.RescaleIntercept = 500
ds.RescaleSlope = 1
ds.VOILUTSequence = [lut_item(2048, 1000, 12, np.round(4095 * (k / 2047) ** 0.4)),
                     lut_item(2048, 1000, 12, 4095 - np.round(4095 * k / 2047))]
native(ds, (ramp256 * 15).astype(np.uint16))
save(ds, "voi_lut_seq.dcm")

# MONOCHROME1 through a VOI LUT of 16 bits (256 entries from 64, an S curve): black where the LUT is
# highest.
k = np.arange(256)
ds = grey("mono1_voi_lut", 16, 16, bits_stored=12, pi="MONOCHROME1")
ds.VOILUTSequence = [lut_item(256, 64, 16, np.round(65535 * (0.5 - 0.5 * np.cos(np.pi * k / 255))))]
native(ds, (ramp256 * 2).astype(np.uint16))
save(ds, "mono1_voi_lut.dcm")

# Presentation LUT Shape INVERSE (PS3.3 C.11.6) on MONOCHROME2 with the window 1000/1000.
ds = grey("presentation_inverse", 16, 16, bits_stored=12)
ds.WindowCenter = 1000
ds.WindowWidth = 1000
ds.PresentationLUTShape = "INVERSE"
native(ds, (ramp256 * 8).astype(np.uint16))
save(ds, "presentation_inverse.dcm")

# The exact LINEAR window on a tiny width (PS3.3 C.11.2.1.2.1): stored 0 .. 15 in columns, intercept -3
# (values -3 .. 12), windows 4/9 (the first, used) and 100/50. The bounds -0.5 and 7.5 fall between
# values; x = 0 shows (0 - 3.5) / 8 + 0.5 = 1/16 of the range, x = 7 shows 15/16.
ds = grey("window_exact_tiny", 8, 16, bits_stored=8)
ds.RescaleIntercept = -3
ds.RescaleSlope = 1
ds.WindowCenter = [4, 100]
ds.WindowWidth = [9, 50]
native(ds, np.tile(np.arange(16, dtype=np.uint16), (8, 1)))
save(ds, "window_exact_tiny.dcm")

# The same with VOI LUT Function LINEAR_EXACT (PS3.3 C.11.2.1.3.2): bounds -0.5 and 8.5, x = 0 shows
# 1/18 of the range, x = 8 shows 17/18.
ds = grey("window_linear_exact", 8, 16, bits_stored=8)
ds.RescaleIntercept = -3
ds.RescaleSlope = 1
ds.WindowCenter = 4
ds.WindowWidth = 9
ds.VOILUTFunction = "LINEAR_EXACT"
native(ds, np.tile(np.arange(16, dtype=np.uint16), (8, 1)))
save(ds, "window_linear_exact.dcm")

# VOI LUT Function SIGMOID (PS3.3 C.11.2.1.3.1), window 0/400: rows 1 .. 14 a ramp of signed values
# -700 .. 700, the first row -3000 and the last 3000 (7.5 widths from the centre: the output reaches 0
# and the maximum to within 1e-12).
ds = grey("sigmoid", 16, 16, signed=True)
ds.WindowCenter = 0
ds.WindowWidth = 400
ds.VOILUTFunction = "SIGMOID"
sig = np.full((16, 16), -3000.0)
sig[1:15] = np.round(np.linspace(-700, 700, 224)).reshape(14, 16)
sig[15] = 3000
native(ds, sig.astype(np.int16))
save(ds, "sigmoid.dcm")

# A signed CT-like slice without a window whose lowest value (-1024) is in the last row only: the
# rows above hold 0 .. 1000.
ds = grey("signed_late_minimum", 32, 32, signed=True, sop_class=CT)
ds.RescaleIntercept = 0
ds.RescaleSlope = 1
late = np.round(np.mgrid[0:32, 0:32][0] * 31.25 + np.mgrid[0:32, 0:32][1] * 0.5).clip(0, 1000)
late[-1, :] = -1024
native(ds, late.astype(np.int16))
save(ds, "signed_late_minimum.dcm")

# Unsigned 16-bit samples with slope 4 and intercept 100: values 100 .. 262240, past 16 bits.
ds = grey("rescale_past_16bits", 16, 16)
ds.RescaleIntercept = 100
ds.RescaleSlope = 4
native(ds, (ramp256 * 257).astype(np.uint16))
save(ds, "rescale_past_16bits.dcm")

# An icon image before the pixel data: Icon Image Sequence (0088,0200) of undefined length whose item
# (undefined length too) holds its own Rows, Columns, Bits, PALETTE COLOR, palette and Pixel Data, all of
# them after the image's own group 0028 and before its Pixel Data. The image is 32 x 24, 16 bits; the
# icon 8 x 6, 8 bits.
yi, xi = np.mgrid[0:24, 0:32]
ds = grey("icon_undefined_items", 24, 32, bits_stored=12)
icon = Dataset()
icon.SamplesPerPixel = 1
icon.PhotometricInterpretation = "PALETTE COLOR"
icon.Rows = 6
icon.Columns = 8
icon.BitsAllocated = 8
icon.BitsStored = 8
icon.HighBit = 7
icon.PixelRepresentation = 0
set_palette(icon, 256, 0, 16, palette_tables(256, 16))
icon.PixelData = (np.arange(48, dtype=np.uint8) * 5).tobytes()
icon["PixelData"].VR = "OB"
icon.is_undefined_length_sequence_item = True
ds.IconImageSequence = [icon]
ds["IconImageSequence"].is_undefined_length = True
native(ds, (xi * 100 + yi * 30).astype(np.uint16))
save(ds, "icon_undefined_items.dcm")

# An Enhanced CT multi-frame image: 3 frames of 16 x 16 signed samples; rescale (slope 2, intercept
# -1024) and pixel spacing in the Shared Functional Groups Sequence, a different window in each
# item of the Per-frame Functional Groups Sequence (PS3.3 C.7.6.16). Nothing at the top level.
ENHANCED_CT = "1.2.840.10008.5.1.4.1.1.2.1"
ds = grey("enhanced_mf", 16, 16, signed=True, sop_class=ENHANCED_CT, frames=3)
shared = Dataset()
pvt = Dataset()
pvt.RescaleIntercept = -1024
pvt.RescaleSlope = 2
pvt.RescaleType = "HU"
shared.PixelValueTransformationSequence = [pvt]
pm = Dataset()
pm.PixelSpacing = [0.5, 0.5]
pm.SliceThickness = 1
shared.PixelMeasuresSequence = [pm]
ds.SharedFunctionalGroupsSequence = [shared]
per_frame = []
for center, width in ((40, 400), (-600, 1500), (300, 250)):
    item = Dataset()
    voi = Dataset()
    voi.WindowCenter = center
    voi.WindowWidth = width
    item.FrameVOILUTSequence = [voi]
    per_frame.append(item)
ds.PerFrameFunctionalGroupsSequence = per_frame
# Stored 0 .. 1275 (values -1024 .. 1526) in frame 0, shifted in the others so that every frame
# reaches below and above its window.
native(ds, np.stack([(ramp256 * 5).astype(np.int16),
                     (ramp256 * 10 - 300).astype(np.int16),
                     (ramp256 * 2 + 400).astype(np.int16)]))
save(ds, "enhanced_mf.dcm")

# ---- Hostile grey-pipeline files (8 x 8, no reference picture): the reader must show something or
# refuse, never read past a table or divide by zero. The fuzzers start from them too.
ramp64 = (np.arange(64, dtype=np.uint16) * 64).reshape(8, 8)


def bad(name, **top):
    ds = grey(name, 8, 8, bits_stored=12)
    for key, value in top.items():
        setattr(ds, key, value)
    return ds


# A Modality LUT whose descriptor says 4096 entries, its data 16.
ds = bad("bad_modality_lut_short")
ds.ModalityLUTSequence = [lut_item(4096, 0, 16, np.arange(16) * 4000)]
native(ds, ramp64)
save(ds, "bad_modality_lut_short.dcm")

# A VOI LUT whose descriptor says 4096 entries, its data 4.
ds = bad("bad_voi_lut_short")
ds.VOILUTSequence = [lut_item(4096, 0, 16, [0, 1000, 30000, 65535])]
native(ds, ramp64)
save(ds, "bad_voi_lut_short.dcm")

# A Modality LUT descriptor of 0 entries (65536) with 2 bytes of data.
ds = bad("bad_modality_lut_zero_entries")
ds.ModalityLUTSequence = [lut_item(65536, 0, 16, [1234])]
native(ds, ramp64)
save(ds, "bad_modality_lut_zero_entries.dcm")

# A VOI LUT of a single entry.
ds = bad("bad_voi_lut_one_entry")
ds.VOILUTSequence = [lut_item(1, 1000, 16, [40000])]
native(ds, ramp64)
save(ds, "bad_voi_lut_one_entry.dcm")

# Window Width 0 and negative (LINEAR needs at least 1), SIGMOID of width 0.
native(ds := bad("bad_window_width_zero", WindowCenter=2000, WindowWidth=0), ramp64)
save(ds, "bad_window_width_zero.dcm")
native(ds := bad("bad_window_width_negative", WindowCenter=2000, WindowWidth=-400), ramp64)
save(ds, "bad_window_width_negative.dcm")
native(ds := bad("bad_sigmoid_width_zero", WindowCenter=2000, WindowWidth=0, VOILUTFunction="SIGMOID"), ramp64)
save(ds, "bad_sigmoid_width_zero.dcm")

# A Modality LUT Sequence together with Rescale Slope and Intercept (the two may not both be there).
ds = bad("bad_modality_lut_and_rescale", RescaleSlope=3, RescaleIntercept=-500)
ds.ModalityLUTSequence = [lut_item(4096, 0, 16, np.arange(4096) * 16)]
native(ds, ramp64)
save(ds, "bad_modality_lut_and_rescale.dcm")

# 3 frames and a Per-frame Functional Groups Sequence of 1 item.
ds = base("bad_perframe_fewer_items", 8, 8, 1, "MONOCHROME2", 16, 12, 11, False, sop_class=ENHANCED_CT, frames=3)
shared = Dataset()
pvt = Dataset()
pvt.RescaleIntercept = -1024
pvt.RescaleSlope = 1
pvt.RescaleType = "HU"
shared.PixelValueTransformationSequence = [pvt]
ds.SharedFunctionalGroupsSequence = [shared]
item = Dataset()
voi = Dataset()
voi.WindowCenter = 40
voi.WindowWidth = 400
item.FrameVOILUTSequence = [voi]
ds.PerFrameFunctionalGroupsSequence = [item]
native(ds, np.stack([ramp64, ramp64 // 2, 4095 - ramp64]))
save(ds, "bad_perframe_fewer_items.dcm")

# Signed samples in a JPEG 2000 codestream that declares them unsigned (some encoders write the two's
# complement bits as unsigned samples): the data set's Pixel Representation decides, as the native twin
# of the same values shows. opj_compress (libopenjp2-tools) codes them losslessly from a 16-bit PGM.
signed_ramp = (np.arange(16 * 16, dtype=np.int32).reshape(16, 16) * 9 - 1100).astype(np.int16)
ds = base("signed_native_for_j2k", 16, 16, 1, "MONOCHROME2", 16, 16, 15, True)
native(ds, signed_ramp)
save(ds, "signed_native_for_j2k.dcm")
with tempfile.TemporaryDirectory() as tmp:
    pgm = os.path.join(tmp, "in.pgm")
    j2k = os.path.join(tmp, "out.j2k")
    with open(pgm, "wb") as f:
        f.write(b"P5\n16 16\n65535\n" + signed_ramp.view(np.uint16).astype(">u2").tobytes())
    subprocess.run(["opj_compress", "-n", "3", "-i", pgm, "-o", j2k], check=True, stdout=subprocess.DEVNULL)
    with open(j2k, "rb") as f:
        codestream = f.read()
ds = base("signed_j2k_unsigned_codestream", 16, 16, 1, "MONOCHROME2", 16, 16, 15, True)
ds.PixelData = encapsulate([codestream], has_bot=True)
ds["PixelData"].VR = "OB"
ds["PixelData"].is_undefined_length = True
save(ds, "signed_j2k_unsigned_codestream.dcm", syntax=JPEG2000Lossless)
