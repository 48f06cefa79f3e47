#!/usr/bin/python3
"""Writes the small DICOM files of tests/data/dicom/generated/ that exercise the pixel layouts the
reader must not show wrong: palette colour (8- and 16-bit indices, plain and segmented tables,
native and RLE), YBR_FULL (native and RLE), 1-bit packed frames, 32-bit signed samples (native and
RLE), a native multi-frame image whose frames differ, overlay bits above High Bit, signed 12-bit
samples, uniform CT slices against their window, and a YCbCr baseline JPEG labelled RGB without any
colour marker.

    tools/make-pixel-cases.py [OUT]      default OUT: tests/data/dicom/generated

Needs python3-pydicom, python3-numpy, cjpeg (libjpeg-turbo-progs) and dcmcjpeg (dcmtk). Every file is made byte for
byte the same at each run (fixed UIDs, no dates). tools/make-references.sh then writes what an
independent decoder (DCMTK) shows of each of them.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.encoders.native import _encode_frame
from pydicom.uid import ExplicitVRLittleEndian, RLELossless, JPEGBaseline8Bit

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
