#!/usr/bin/python3
# Helpers of tools/make-testdata.sh for what the DICOM toolkits' programs do not do (Debian's
# python3-pydicom 2.3 and python3-numpy):
#   testdata-dicom.py crop IN OUT X Y W H [16]  IN's frame 0 cut to W x H from (X, Y), native; with
#                                               16, unsigned samples moved up to 16 bits stored
#   testdata-dicom.py pnm IN OUT                IN's stored samples as binary PGM/PPM (maxval from
#                                               Bits Stored; unsigned samples only)
#   testdata-dicom.py raw IN OUT                IN's frame 0 as stored samples, 16-bit little endian
#                                               (signed or not), for ojph_compress's raw input
#   testdata-dicom.py wrap IN CODESTREAM TS OUT [PHOTOMETRIC]
#                                               IN with its pixel data replaced by CODESTREAM, one
#                                               fragment, under transfer syntax TS; Photometric
#                                               Interpretation PHOTOMETRIC, or RGB for colour
import sys

import numpy as np
import pydicom
from pydicom.encaps import encapsulate
from pydicom.uid import UID


def crop(src, dst, x, y, w, h, widen=0):
    ds = pydicom.dcmread(src)
    ds.remove_private_tags()
    a = ds.pixel_array
    if int(getattr(ds, "NumberOfFrames", 1)) > 1:
        a = a[0]
    a = np.ascontiguousarray(a[y:y + h, x:x + w])
    if widen:
        a = (a.astype(np.uint16) << (16 - ds.BitsStored)).astype(np.uint16)
        ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 16, 15
    ds.Rows, ds.Columns = a.shape[0], a.shape[1]
    ds.PixelData = a.tobytes()
    for tag in ("NumberOfFrames", "WindowCenter", "WindowWidth"):
        if tag in ds:
            delattr(ds, tag)
    ds.save_as(dst, write_like_original=False)


def pnm(src, dst):
    ds = pydicom.dcmread(src)
    a = ds.pixel_array
    if ds.PixelRepresentation != 0:
        sys.exit("pnm: signed samples cannot be written")
    maxval = (1 << ds.BitsStored) - 1
    colour = ds.SamplesPerPixel == 3
    with open(dst, "wb") as f:
        f.write(b"%s\n%d %d\n%d\n" % (b"P6" if colour else b"P5", ds.Columns, ds.Rows, maxval))
        f.write(a.astype(">u2" if maxval > 255 else "u1").tobytes())


def raw(src, dst):
    ds = pydicom.dcmread(src)
    a = ds.pixel_array
    if int(getattr(ds, "NumberOfFrames", 1)) > 1:
        a = a[0]
    if ds.BitsAllocated != 16 or ds.SamplesPerPixel != 1:
        sys.exit("raw: 16-bit grey samples only")
    a.astype("<i2" if ds.PixelRepresentation else "<u2").tofile(dst)


def wrap(src, codestream, ts, dst, photometric=None):
    # pydicom 2.3 predates the JPEG XL and HTJ2K transfer syntaxes: made known to it as such.
    pydicom.uid.UID_dictionary.setdefault(ts, ("Transfer syntax " + ts, "Transfer Syntax", "", "", ""))
    ds = pydicom.dcmread(src)
    with open(codestream, "rb") as f:
        data = f.read()
    ds.file_meta.TransferSyntaxUID = UID(ts)
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    if photometric:
        ds.PhotometricInterpretation = photometric
    elif ds.SamplesPerPixel == 3:
        ds.PhotometricInterpretation = "RGB"
    if ds.SamplesPerPixel == 3:
        ds.PlanarConfiguration = 0
    ds.PixelData = encapsulate([data])
    ds["PixelData"].VR = "OB"
    ds["PixelData"].is_undefined_length = True
    ds.save_as(dst, write_like_original=False)


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "crop":
        crop(args[0], args[1], *map(int, args[2:7]))
    elif cmd == "pnm":
        pnm(*args)
    elif cmd == "raw":
        raw(*args)
    elif cmd == "wrap":
        wrap(*args)
    else:
        sys.exit("unknown command " + cmd)
