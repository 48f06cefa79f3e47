#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, and runs every test through CTest.
#   ./test.sh              release build in build/, then the sanitizer build in build-asan/
#   CALYXA_NO_ASAN=1 ./test.sh   only the release build
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

. "$here/tools/deps.sh"
calyxa_install_deps

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ -z "${CALYXA_NO_ASAN:-}" ]; then
  # The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCALYXA_SANITIZE=address,undefined -DCALYXA_BENCH=OFF
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi
