#!/usr/bin/env bash
# Makes a CT series of COUNT slices of 512 x 512 16-bit (explicit VR little endian, 512 KiB of pixels
# each) for the retrieval benchmarks: each slice a 4 x 4 mosaic of the test data's CT slice
# (tests/data/dicom/real/CT_small.dcm, 128 x 128) rolled by a shift of its own, then given one study
# and series and a SOP Instance UID each by DCMTK's dcmodify. Deterministic pixels; new SOP UIDs each run.
#   bench/make-ct-series512.sh [folder] [count]     (default /tmp/calyxa-ct512, 300 slices)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/calyxa-ct512}
count=${2:-300}
command -v dcmodify >/dev/null || { echo "dcmodify (dcmtk) is needed" >&2; exit 1; }
rm -rf "$out"; mkdir -p "$out"
/usr/bin/python3 - "$repo/tests/data/dicom/real/CT_small.dcm" "$out" "$count" <<'PY'
import struct, sys
src, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, "rb").read()
pixel_tag = b"\xe0\x7f\x10\x00OW\x00\x00"
at = data.rfind(pixel_tag)
length = struct.unpack_from("<I", data, at + 8)[0]
if at < 0 or length != 128 * 128 * 2:
    sys.exit(f"{src}: no 128 x 128 16-bit pixel data")
header = bytearray(data[:at])
pixels = data[at + 12:at + 12 + length]
rows = [pixels[r * 256:(r + 1) * 256] for r in range(128)]

def set_us(element, value):
    tag = b"\x28\x00" + struct.pack("<H", element) + b"US\x02\x00"
    p = header.find(tag)
    if p < 0:
        sys.exit(f"{src}: no (0028,{element:04x}) US element")
    struct.pack_into("<H", header, p + 8, value)

set_us(0x0010, 512)
set_us(0x0011, 512)
for i in range(count):
    tiles = []
    for t in range(16):
        k = (i * 3 + t * 7) % 128
        tiles.append([rows[(r - k) % 128] for r in range(128)])
    body = bytearray()
    for ty in range(4):
        band = tiles[ty * 4:(ty + 1) * 4]
        for r in range(128):
            body += b"".join(t[r] for t in band)
    with open(f"{out}/slice{i:03d}.dcm", "wb") as f:
        f.write(header)
        f.write(pixel_tag + struct.pack("<I", len(body)))
        f.write(body)
PY
dcmodify -nb -q -gin -m "(0020,000d)=1.2.826.0.1.3680043.2.1125.7742.1" \
  -m "(0020,000e)=1.2.826.0.1.3680043.2.1125.7742.1.1" -m "(0010,0010)=Bench^Series" -m "(0010,0020)=BENCH" \
  "$out"/slice*.dcm
echo "made $count slices of 512 x 512 in $out"
