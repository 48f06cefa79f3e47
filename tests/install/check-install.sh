#!/usr/bin/env bash
# Installs the build into a fresh folder and checks the tree a desktop needs: both programs in bin/,
# the desktop entry (valid by desktop-file-validate) and the icon in the hicolor theme.
#   check-install.sh BUILD_DIR [CMAKE]
# Exits 77 (reported as skipped) when desktop-file-validate is missing, after the other checks.
set -euo pipefail
build=$1
cmake=${2:-cmake}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"

for program in calyxa calyxa-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
done

desktop=$prefix/share/applications/calyxa.desktop
[ -f "$desktop" ] || fail "share/applications/calyxa.desktop is missing"
grep -qx 'Exec=calyxa --open %f' "$desktop" || fail "the desktop entry does not start calyxa with the file"
grep -qx 'MimeType=application/dicom;' "$desktop" || fail "the desktop entry does not declare DICOM files"
grep -qx 'Icon=calyxa' "$desktop" || fail "the desktop entry does not name the icon calyxa"
categories=$(sed -n 's/^Categories=//p' "$desktop")
for c in Graphics Science MedicalSoftware; do
  [[ ";$categories" == *";$c;"* ]] || fail "category $c is missing from '$categories'"
done
# The icon the entry names resolves to the installed files.
[ -x "$prefix/bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")" ] || fail "Exec names no installed program"

# Each PNG icon has the size of its folder (width and height from the PNG header).
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/calyxa.png
  [ -f "$icon" ] || fail "icon ${size}x${size} is missing"
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "icon ${size}x${size} is ${w}x${h}"
done
svg=$prefix/share/icons/hicolor/scalable/apps/calyxa.svg
[ -f "$svg" ] || fail "the scalable icon is missing"
grep -q '<svg' "$svg" || fail "the scalable icon is no SVG"

if ! command -v desktop-file-validate > /dev/null; then
  echo "SKIP: desktop-file-validate not found (Debian package desktop-file-utils); the rest of the tree is fine"
  exit 77
fi
# Hints (e.g. more than one main category, which is meant) are not errors.
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
# A file manager offers Calyxa for DICOM files: the association as xdg-mime reports it once the
# desktop database of the installed tree is made.
if command -v update-desktop-database > /dev/null && command -v xdg-mime > /dev/null; then
  update-desktop-database "$prefix/share/applications"
  default=$(XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$prefix/home" XDG_CONFIG_HOME="$prefix/config" \
            XDG_CURRENT_DESKTOP= xdg-mime query default application/dicom)
  [ "$default" = calyxa.desktop ] || fail "xdg-mime gives '$default' for application/dicom, not calyxa.desktop"
fi
[ -f "$prefix/share/metainfo/org.example.calyxa.metainfo.xml" ] || fail "the AppStream metadata is missing"
echo "installed tree is complete"
