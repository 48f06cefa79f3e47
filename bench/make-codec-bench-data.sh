#!/usr/bin/env bash
# Makes the corpus of the codec benchmarks in BENCHMARKS.md in the folder given (default:
# /tmp/calyxa-codec-bench), from the CT slice of the test data (tests/data/dicom/real/CT_small.dcm,
# 128 x 128 signed 16-bit) with GDCM's gdcmconv, DCMTK's dcmcjpls and OpenJPH's ojph_compress:
#   ct2048_native.dcm, ct2048_j2k.dcm, ct2048_jls.dcm   one 2048 x 2048 16-bit CT mosaic: native,
#                                                      JPEG 2000 lossless, JPEG-LS lossless
#   ct2048_htj2k.dcm, ct2048.j2c                       the mosaic as HTJ2K lossless, and its bare
#                                                      codestream (for ojph_expand)
#   j2k512/slice000.dcm ... slice099.dcm               100 mosaics of 512 x 512, JPEG 2000 lossless
#   htj2k512/slice000.dcm ... slice099.dcm             the same mosaics as HTJ2K lossless
#   bench/make-codec-bench-data.sh [OUT]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/calyxa-codec-bench}
ct=$repo/tests/data/dicom/real/CT_small.dcm
for tool in gdcmconv dcmcjpls ojph_compress; do
  command -v "$tool" >/dev/null || { echo "$tool not found: apt-get install libgdcm-tools dcmtk openjph-tools" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out/native512" "$out/j2k512"

# Mosaics of the slice, each tile rolled by its own number of rows, so that no two tiles are alike.
/usr/bin/python3 - "$ct" "$out" <<'PY'
import struct, sys

src, out = sys.argv[1], sys.argv[2]
data = open(src, "rb").read()
tag = b"\xe0\x7f\x10\x00OW\x00\x00"
at = data.rfind(tag)
header = bytearray(data[:at])
pixels = data[at + 12:at + 12 + 128 * 128 * 2]
rows = [pixels[r * 256:(r + 1) * 256] for r in range(128)]


def set_us(element, value):
    p = header.find(b"\x28\x00" + struct.pack("<H", element) + b"US\x02\x00")
    struct.pack_into("<H", header, p + 8, value)


def save(n, shift, path):
    body = bytearray()
    for ty in range(n):
        for r in range(128):
            for tx in range(n):
                k = (shift * (ty * n + tx)) % 128
                body += rows[(r - k) % 128]
    set_us(0x0010, 128 * n)
    set_us(0x0011, 128 * n)
    with open(path, "wb") as f:
        f.write(header + tag + struct.pack("<I", len(body)) + body)


save(16, 7, f"{out}/ct2048_native.dcm")
for i in range(100):
    save(4, i + 1, f"{out}/native512/slice{i:03d}.dcm")
PY
gdcmconv --j2k "$out/ct2048_native.dcm" "$out/ct2048_j2k.dcm"
dcmcjpls +el "$out/ct2048_native.dcm" "$out/ct2048_jls.dcm"
helper="/usr/bin/python3 $repo/tools/testdata-dicom.py"
$helper raw "$out/ct2048_native.dcm" "$out/ct2048.raw"
ojph_compress -i "$out/ct2048.raw" -o "$out/ct2048.j2c" -dims '{2048,2048}' -num_comps 1 -signed true \
  -bit_depth 16 -downsamp '{1,1}' -reversible true > /dev/null
rm "$out/ct2048.raw"
$helper wrap "$out/ct2048_native.dcm" "$out/ct2048.j2c" 1.2.840.10008.1.2.4.201 "$out/ct2048_htj2k.dcm"
mkdir -p "$out/htj2k512"
for f in "$out"/native512/*.dcm; do
  name=$(basename "$f" .dcm)
  gdcmconv --j2k "$f" "$out/j2k512/$name.dcm"
  $helper raw "$f" "$out/$name.raw"
  ojph_compress -i "$out/$name.raw" -o "$out/$name.j2c" -dims '{512,512}' -num_comps 1 -signed true \
    -bit_depth 16 -downsamp '{1,1}' -reversible true > /dev/null
  $helper wrap "$f" "$out/$name.j2c" 1.2.840.10008.1.2.4.201 "$out/htj2k512/$name.dcm"
  rm "$out/$name.raw" "$out/$name.j2c"
done
rm -rf "$out/native512"
echo "made $(find "$out" -type f | wc -l) files in $out"
