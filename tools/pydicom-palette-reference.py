#!/usr/bin/python3
"""Writes what pydicom shows of a PALETTE COLOR file (its indices through pydicom's apply_color_lut,
segmented tables included) as an 8-bit PPM: 16-bit table entries keep their high byte.

    tools/pydicom-palette-reference.py IN.dcm OUT.ppm [FRAME]      FRAME: 0 is the first
"""
import sys

import numpy as np
import pydicom
from pydicom.pixel_data_handlers.util import apply_color_lut

ds = pydicom.dcmread(sys.argv[1])
frame = int(sys.argv[3]) if len(sys.argv) > 3 else 0
arr = ds.pixel_array
if int(ds.get("NumberOfFrames", 1)) > 1:
    arr = arr[frame]
rgb = apply_color_lut(arr, ds)
if rgb.dtype != np.uint8:
    rgb = (rgb >> 8).astype(np.uint8)
with open(sys.argv[2], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (rgb.shape[1], rgb.shape[0]) + rgb.tobytes())
