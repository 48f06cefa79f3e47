#!/usr/bin/env bash
# Makes a folder tree of hostile DICOM files for the soak test (tools/soak.sh): the test files cut at
# many places, images that declare far more pixels than the file holds, garbage after the marker,
# names that are not valid UTF-8 or hold blanks, empty and one-byte files, and the reader's crashers.
#   tools/make-hostile-tree.sh OUT_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$1
rm -rf "$out"
mkdir -p "$out/cut" "$out/declared" "$out/garbage" "$out/names" "$out/crashers"

# Every test file cut at eight places, from inside the header to near its end.
n=0
while IFS= read -r -d '' f; do
  size=$(stat -c %s "$f")
  for frac in 3 10 25 40 55 70 85 99; do
    head -c $(( size * frac / 100 )) "$f" > "$out/cut/$(basename "$f" .dcm)-$frac.dcm"
  done
  n=$(( n + 1 ))
done < <(find "$here/tests/data/dicom" -type f -name '*.dcm' -print0 | sort -z)

# An element of explicit VR little endian: group, element, VR, 16-bit length, value.
el16() { printf "$1$2$3$4"; printf "%b" "$5"; }
preamble() { head -c 128 /dev/zero; printf 'DICM'; printf '\x02\x00\x10\x00UI\x14\x001.2.840.10008.1.2.1\x00'; }
for ts_rows in '\xff\xff' '\x00\x80' '\x01\x00'; do
  for bits in '\x08\x00' '\x10\x00' '\x20\x00'; do
    f="$out/declared/rows$(printf '%s' "$ts_rows" | tr -dc '0-9a-f')-bits$(printf '%s' "$bits" | tr -dc '0-9a-f').dcm"
    {
      preamble
      el16 '\x28\x00' '\x02\x00' 'US' '\x02\x00' '\x01\x00'
      el16 '\x28\x00' '\x04\x00' 'CS' '\x0c\x00' 'MONOCHROME2 '
      el16 '\x28\x00' '\x10\x00' 'US' '\x02\x00' "$ts_rows"
      el16 '\x28\x00' '\x11\x00' 'US' '\x02\x00' '\xff\xff'
      el16 '\x28\x00' '\x00\x01' 'US' '\x02\x00' "$bits"
      el16 '\x28\x00' '\x01\x01' 'US' '\x02\x00' "$bits"
      printf '\xe0\x7f\x10\x00OW\x00\x00\x10\x00\x00\x00'
      head -c 16 /dev/urandom
    } > "$f"
  done
done

# Random bytes after the marker, at several lengths.
for len in 0 1 7 64 512 4096 65536; do
  { head -c 128 /dev/zero; printf 'DICM'; head -c "$len" /dev/urandom; } > "$out/garbage/random-$len.dcm"
done
: > "$out/garbage/empty.dcm"
printf 'D' > "$out/garbage/one-byte.dcm"

# Names that are not text, or hold blanks and quotes.
src="$here/tests/data/dicom/real/CT_small.dcm"
cp "$src" "$out/names/$(printf 'bad\xff\xfe name.dcm')"
cp "$src" "$out/names/with blanks and \"quotes\".dcm"
cp "$src" "$out/names/$(printf 'sch\xe9ma')"
cp "$here"/tests/crashers/* "$out/crashers/"
echo "hostile tree: $(find "$out" -type f | wc -l) files from $n test files in $out"
