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
calyxa_install_deps "$calyxa_fuzz_packages" # the build's and the tests' packages, and clang for the fuzz targets

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# The code laid out as .clang-format says (clang-format 14).
tools/format.sh --check

# Everything the default configure builds, the benchmarks included (built so that they keep
# building; their figures are taken by hand, BENCHMARKS.md), without debug information. Warnings
# are errors (CALYXA_WERROR: our own code; the libraries come built from Debian).
# (CMakePresets.json: preset "release", folder build/.)
cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

# The README's Install section as written, in a build folder of its own (only the two programs
# built) and into a scratch prefix instead of /usr/local: the install and the package make the
# manual pages and the changelog themselves.
install_build=build-install
install_prefix=$(mktemp -d)
cmake -S . -B "$install_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALYXA_TESTS=OFF -DCALYXA_BENCH=OFF
cmake --build "$install_build" -j "$jobs" --target calyxa calyxa-cli
cmake --install "$install_build" --prefix "$install_prefix" > "$install_build/install.log"
for f in bin/calyxa bin/calyxa-cli share/man/man1/calyxa.1.gz share/man/man1/calyxa-cli.1.gz \
         share/doc/calyxa/changelog.gz share/doc/calyxa/copyright share/applications/calyxa.desktop; do
  [ -e "$install_prefix/$f" ] || { echo "cmake --install left out $f" >&2; exit 1; }
done
rm -rf "$install_prefix"
# The Debian package the README's build makes, checked as a distribution would check it: no lintian
# error or warning, and AppStream metadata a software centre takes.
(cd "$install_build" && rm -f calyxa_*.deb && cpack -G DEB > cpack.log)
lintian --fail-on error,warning --tag-display-limit 0 "$install_build"/calyxa_*.deb
appstreamcli validate --no-net --pedantic dist/org.example.calyxa.metainfo.xml

# The libFuzzer targets, compiled and linked only (fuzz/run.sh runs them): clang at -O0 without
# debug information, the cheapest build that shows they build.
# (Preset "fuzz-compile", folder build-fuzz-ci/.)
cmake --preset fuzz-compile
cmake --build --preset fuzz-compile -j "$jobs"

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
