#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds the viewer and starts it.
#   ./run.sh [SAVE_FOLDER]     SAVE_FOLDER receives the JPEG files "Save Image" writes
# The arguments go to the viewer unchanged; a relative SAVE_FOLDER counts from the caller's folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

. "$here/tools/deps.sh"
calyxa_install_deps

cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$here/build" -j "$(nproc)" --target calyxa
exec "$here/build/calyxa" "$@"
