#!/usr/bin/env python3
"""Writes a CT series of COUNT slices of 512 x 512 16-bit samples (explicit VR little endian, CT Image
Storage, one study and series, positions along z), for the archive retrieval benchmark. Plain
Python, no DICOM library: every element is written by hand. Deterministic.
    bench/make-ct-series.py [FOLDER] [COUNT]     (default /tmp/calyxa-ct512, 300 slices)"""
import math
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/calyxa-ct512"
count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
STUDY = "1.2.826.0.1.3680043.10.1045.77"
SERIES = STUDY + ".1"
CT = "1.2.840.10008.5.1.4.1.1.2"
ROWS = COLS = 512


def element(group, elem, vr, value):
    if isinstance(value, str):
        value = value.encode("ascii")
        if len(value) % 2:
            value += b"\0" if vr == "UI" else b" "
    if vr in ("OB", "OW", "SQ", "UN"):
        return struct.pack("<HH2sHI", group, elem, vr.encode(), 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr.encode(), len(value)) + value


def us(group, elem, v):
    return element(group, elem, "US", struct.pack("<H", v))


# One picture for every slice but its first row, which carries the slice number: a disc of soft
# tissue in air, made once.
row = bytearray()
base = bytearray()
for y in range(ROWS):
    for x in range(COLS):
        r = math.hypot(x - 256, y - 256)
        base += struct.pack("<H", 1040 if r < 200 else 24)

os.makedirs(out, exist_ok=True)
for i in range(1, count + 1):
    sop = f"{SERIES}.{i}"
    meta_body = (element(0x0002, 0x0001, "OB", b"\0\1") + element(0x0002, 0x0002, "UI", CT) +
                 element(0x0002, 0x0003, "UI", sop) + element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1"))
    meta = element(0x0002, 0x0000, "UL", struct.pack("<I", len(meta_body))) + meta_body
    pixels = bytearray(base)
    pixels[0:4] = struct.pack("<HH", i, i)
    ds = b"".join([
        element(0x0008, 0x0016, "UI", CT), element(0x0008, 0x0018, "UI", sop),
        element(0x0008, 0x0020, "DA", "20240301"), element(0x0008, 0x0060, "CS", "CT"),
        element(0x0008, 0x1030, "LO", "BENCH 300"), element(0x0010, 0x0010, "PN", "BENCH^CT"),
        element(0x0010, 0x0020, "LO", "BENCH1"), element(0x0020, 0x000D, "UI", STUDY),
        element(0x0020, 0x000E, "UI", SERIES), element(0x0020, 0x0011, "IS", "1"),
        element(0x0020, 0x0013, "IS", str(i)), element(0x0020, 0x0032, "DS", f"-250\\-250\\{i}"),
        element(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0"), us(0x0028, 0x0002, 1),
        element(0x0028, 0x0004, "CS", "MONOCHROME2"), us(0x0028, 0x0010, ROWS), us(0x0028, 0x0011, COLS),
        element(0x0028, 0x0030, "DS", "0.9\\0.9"), us(0x0028, 0x0100, 16), us(0x0028, 0x0101, 12),
        us(0x0028, 0x0102, 11), us(0x0028, 0x0103, 0), element(0x0028, 0x1052, "DS", "-1024"),
        element(0x0028, 0x1053, "DS", "1"), element(0x7FE0, 0x0010, "OW", bytes(pixels)),
    ])
    with open(os.path.join(out, f"CT{i:04d}.dcm"), "wb") as f:
        f.write(b"\0" * 128 + b"DICM" + meta + ds)
print(f"made {count} slices of {ROWS} x {COLS} in {out}")
