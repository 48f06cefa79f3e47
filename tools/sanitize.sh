#!/usr/bin/env bash
# Builds the whole suite under a sanitizer, in a build folder of its own, and runs it through CTest.
#   tools/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   tools/sanitize.sh tsan   ThreadSanitizer over the suites that start threads, in build-tsan/ (suppressions: tools/tsan.supp)
# test.sh runs the first after the release build, and the second too with CALYXA_TSAN=1.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
kind=${1:-asan}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
. "$here/tools/deps.sh"
calyxa_install_deps

case "$kind" in
  asan)
    # Preset "asan" (CMakePresets.json), folder build-asan/: -g1, line tables only, enough for the
    # reports' file:line, and a shorter build than full -g.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ;;
  tsan)
    # Preset "tsan", folder build-tsan/: -O1 keeps the instrumented tests fast enough; line tables
    # (-g1) stay for the reports. Only the suites that start threads: the rest run in the release
    # and AddressSanitizer passes.
    # ignore_noninstrumented_modules: the copies, allocations and frees that Qt (not instrumented)
    # makes inside its own code are not recorded; its locks are futexes the sanitizer cannot see, so
    # its thread pool and event queue would look racy. Accesses in Calyxa's code are all checked.
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$here/tools/tsan.supp}
    ;;
  *)
    echo "usage: tools/sanitize.sh asan|tsan" >&2
    exit 2
    ;;
esac

cmake --preset "$kind"
cmake --build --preset "$kind" -j "$jobs"
ctest --preset "$kind" -j "$jobs"
