#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds the viewer and starts it.
#   ./run.sh [SAVE_FOLDER]     SAVE_FOLDER receives the JPEG files "Save Image" writes
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

. "$here/tools/deps.sh"
calyxa_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target calyxa
exec "$here/build/calyxa" "$@"
