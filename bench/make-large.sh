#!/usr/bin/env bash
# Makes the large files of the decoder benchmarks without any other test data: a 4096 x 4096
# 16-bit signed CT-like mosaic (32 x 32 tiles of one synthetic 128 x 128 slice, each tile shifted,
# with noise) written as explicit VR little endian, then encoded with DCMTK as lossless JPEG (SV1),
# lossless JPEG (SV7) and RLE. Deterministic: the same files every time.
#   bench/make-large.sh [OUT]      default: /tmp/calyxa-bench; the files land in OUT/large/
#     ct4096_native.dcm ct4096_lossless_sv1.dcm ct4096_lossless_sv7.dcm ct4096_rle.dcm
set -euo pipefail
out=${1:-/tmp/calyxa-bench}
command -v dcmcjpeg >/dev/null || { echo "needs DCMTK (dcmcjpeg, dcmcrle)" >&2; exit 2; }
L=$out/large
mkdir -p "$L"
python3 - "$L/ct4096_native.dcm" <<'PY'
import math, random, struct, sys

path = sys.argv[1]
N, T = 4096, 128
rng = random.Random(4096)

# One slice: air, a body ellipse of soft tissue, two lungs, a spine and a ring of bone, with noise.
def value(x, y):
    u, v = (x - 64) / 58.0, (y - 66) / 44.0
    if u * u + v * v > 1.0:
        return -1000
    h = 40 + 30 * math.sin(x / 9.0) * math.cos(y / 13.0)
    for cx in (40, 88):
        a, b = (x - cx) / 18.0, (y - 60) / 24.0
        if a * a + b * b < 1.0:
            h = -820 + 40 * (a * a + b * b)
    if (x - 64) ** 2 + (y - 96) ** 2 < 81:
        h = 1200
    r = math.hypot(u, v)
    if 0.92 < r <= 1.0:
        h = 700
    return int(h)

base = [[value(x, y) + int(rng.gauss(0, 12)) for x in range(T)] for y in range(T)]

def tile(i, shift=7):
    s = (shift * i) % T
    if i % 2 == 0:   # rows rolled
        rows = base[-s:] + base[:-s] if s else base
    else:            # columns rolled
        rows = [r[-s:] + r[:-s] if s else r for r in base]
    return [struct.pack("<128h", *r) for r in rows]

tiles = [tile(i) for i in range((N // T) ** 2)]
per = N // T
pixels = bytearray()
for ty in range(per):
    for y in range(T):
        pixels += b"".join(tiles[ty * per + tx][y] for tx in range(per))

def element(group, elem, vr, value):
    if isinstance(value, str):
        value = value.encode()
        if len(value) % 2:
            value += b"\0" if vr == "UI" else b" "
    head = struct.pack("<HH", group, elem) + vr.encode()
    if vr in ("OB", "OW", "SQ", "UN"):
        return head + b"\0\0" + struct.pack("<I", len(value)) + value
    return head + struct.pack("<H", len(value)) + value

us = lambda g, e, v: element(g, e, "US", struct.pack("<H", v))
sop = "1.2.826.0.1.3680043.9.7433.4096.1"
meta = (element(0x0002, 0x0001, "OB", b"\0\1") + element(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.2")
        + element(0x0002, 0x0003, "UI", sop) + element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1")
        + element(0x0002, 0x0012, "UI", "1.2.826.0.1.3680043.9.7433.1"))
data = (element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2") + element(0x0008, 0x0018, "UI", sop)
        + element(0x0008, 0x0060, "CS", "CT") + element(0x0010, 0x0010, "PN", "Bench^Mosaic")
        + element(0x0020, 0x000D, "UI", sop + ".2") + element(0x0020, 0x000E, "UI", sop + ".3")
        + us(0x0028, 0x0002, 1) + element(0x0028, 0x0004, "CS", "MONOCHROME2")
        + us(0x0028, 0x0010, N) + us(0x0028, 0x0011, N) + us(0x0028, 0x0100, 16) + us(0x0028, 0x0101, 16)
        + us(0x0028, 0x0102, 15) + us(0x0028, 0x0103, 1)
        + element(0x0028, 0x1052, "DS", "0") + element(0x0028, 0x1053, "DS", "1")
        + element(0x7FE0, 0x0010, "OW", bytes(pixels)))
with open(path, "wb") as f:
    f.write(bytes(128) + b"DICM" + element(0x0002, 0x0000, "UL", struct.pack("<I", len(meta))) + meta + data)
PY
dcmcjpeg +e1 "$L/ct4096_native.dcm" "$L/ct4096_lossless_sv1.dcm"
dcmcjpeg +el +sv 7 "$L/ct4096_native.dcm" "$L/ct4096_lossless_sv7.dcm"
dcmcrle "$L/ct4096_native.dcm" "$L/ct4096_rle.dcm"
ls -l "$L"
