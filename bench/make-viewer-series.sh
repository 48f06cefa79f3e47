#!/usr/bin/env bash
# Makes a folder of 512 x 512 16-bit lossless JPEG files (SV1) for the viewer benchmark: native files
# written here, compressed with DCMTK's dcmcjpeg. Deterministic.
#   bench/make-viewer-series.sh [folder] [count]     (default /tmp/calyxa-viewer-series, 40 files)
set -euo pipefail
out=${1:-/tmp/calyxa-viewer-series}
count=${2:-40}
command -v dcmcjpeg >/dev/null || { echo "dcmcjpeg (dcmtk) is needed" >&2; exit 1; }
rm -rf "$out"; mkdir -p "$out/native" "$out/series"
/usr/bin/python3 - "$out/native" "$count" <<'PY'
import math, struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
W = H = 512

def el(group, elem, vr, value):
    if len(value) % 2:
        value += b"\0" if vr in (b"UI", b"OB") else b" "
    if vr in (b"OB", b"OW", b"UN", b"SQ"):
        return struct.pack("<HH2sHI", group, elem, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr, len(value)) + value

def us(group, elem, v):
    return el(group, elem, b"US", struct.pack("<H", v))

sop_class = b"1.2.840.10008.5.1.4.1.1.2"  # CT image storage
for i in range(count):
    uid = b"1.2.826.0.1.3680043.9.7777.%d" % (i + 1)
    meta_body = (el(2, 1, b"OB", b"\0\1") + el(2, 2, b"UI", sop_class) + el(2, 3, b"UI", uid)
                 + el(2, 0x10, b"UI", b"1.2.840.10008.1.2.1") + el(2, 0x12, b"UI", b"1.2.826.0.1.3680043.9.7777"))
    meta = el(2, 0, b"UL", struct.pack("<I", len(meta_body))) + meta_body
    # A smooth 12-bit pattern that changes from file to file (a slice through rings).
    rows = []
    cx, cy = 256 + 40 * math.sin(i / 5), 256 + 40 * math.cos(i / 7)
    for y in range(H):
        row = [int(2047 + 2000 * math.sin(math.hypot(x - cx, y - cy) / (9 + i % 5))) for x in range(W)]
        rows.append(struct.pack("<%dH" % W, *row))
    pixels = b"".join(rows)
    ds = (el(8, 0x16, b"UI", sop_class) + el(8, 0x18, b"UI", uid) + el(8, 0x60, b"CS", b"CT")
          + el(0x10, 0x10, b"PN", b"Bench^Viewer") + el(0x20, 0x0D, b"UI", b"1.2.826.0.1.3680043.9.7777.0.1")
          + el(0x20, 0x0E, b"UI", b"1.2.826.0.1.3680043.9.7777.0.2") + el(0x20, 0x13, b"IS", str(i + 1).encode())
          + us(0x28, 2, 1) + el(0x28, 4, b"CS", b"MONOCHROME2") + us(0x28, 0x10, H) + us(0x28, 0x11, W)
          + us(0x28, 0x100, 16) + us(0x28, 0x101, 12) + us(0x28, 0x102, 11) + us(0x28, 0x103, 0)
          + el(0x7FE0, 0x10, b"OW", pixels))
    with open(f"{folder}/slice{i:03d}.dcm", "wb") as f:
        f.write(b"\0" * 128 + b"DICM" + meta + ds)
PY
for f in "$out"/native/*.dcm; do
  dcmcjpeg +e1 "$f" "$out/series/$(basename "$f")"
done
rm -rf "$out/native"
echo "made $(ls "$out/series" | wc -l) lossless files in $out/series"
