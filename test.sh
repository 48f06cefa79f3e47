#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, and runs every test through CTest.
#   ./test.sh              release build in build/, then the sanitizer build in build-asan/
#   CALYXA_NO_ASAN=1 ./test.sh   only the release build
#   CALYXA_TSAN=1 ./test.sh      also the ThreadSanitizer build in build-tsan/
# Each sanitizer build alone: tools/sanitize.sh asan|tsan. The fuzzers: fuzz/run.sh (README).
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

. "$here/tools/deps.sh"
calyxa_install_deps

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# No debug information and no benchmarks here: they only cost CI time (the benchmarks build by
# default in a developer's own configure, -DCALYXA_BENCH=ON).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALYXA_BENCH=OFF
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Debian package of the release build, checked as a distribution would check it: no lintian
# error or warning, and AppStream metadata a software centre takes.
(cd build && rm -f calyxa_*.deb && cpack -G DEB > cpack.log)
lintian --fail-on error,warning --tag-display-limit 0 build/calyxa_*.deb
appstreamcli validate --no-net --pedantic dist/org.example.calyxa.metainfo.xml

if [ -z "${CALYXA_NO_ASAN:-}" ]; then
  # The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
  tools/sanitize.sh asan
  # A minute of random input on the real window (the ASan build just made) over the test files and
  # a tree of hostile ones (cut, lying about their size, garbage, names that are not text, crashers).
  tools/make-hostile-tree.sh build-asan/hostile > /dev/null
  tools/soak.sh 60 tests/data/dicom build-asan/hostile
fi
if [ -n "${CALYXA_TSAN:-}" ]; then
  tools/sanitize.sh tsan
fi
