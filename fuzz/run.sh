#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer, in build-fuzz/)
# and runs one of them:
#   fuzz/run.sh TARGET SECONDS     fuzz for SECONDS (one job, one worker)
#   fuzz/run.sh TARGET FILE...     run the inputs once each (to reproduce a finding)
# TARGET is load, tags, lossless, rle, jpeg, jpeg12, j2k, jpegls, jxl, htj2k, deflate, image, thumbnail,
# dataset, dicomdir, multipart or qido_json (or fuzz_load ...). The corpus lives in
# fuzz/corpus-TARGET/ (git-ignored), seeded from tests/data/dicom at each start; findings
# (crash-*, timeout-*, oom-*) land in fuzz/artifacts/TARGET/ and the log in build-fuzz/logs/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

if [ $# -lt 2 ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
target=${1#fuzz_}
shift
case "$target" in
  load|tags|lossless|rle|jpeg|jpeg12|j2k|jpegls|jxl|htj2k|deflate|image|thumbnail|dataset|dicomdir|multipart|qido_json) ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac

. "$here/tools/deps.sh"
calyxa_install_deps "$calyxa_fuzz_packages"

build=$here/build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset fuzz # CMakePresets.json: clang, -g -O1, ASan + UBSan, libFuzzer
fi
cmake --build "$build" -j 2 --target "fuzz_$target" fuzz_seeds

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
common=(-rss_limit_mb=2048 -timeout=10 -max_len=65536 -dict="$here/fuzz/dicom.dict")

if ! [[ "$1" =~ ^[0-9]+$ ]]; then
  exec "$build/fuzz_$target" "${common[@]}" -runs=1 "$@"
fi
seconds=$1

corpus=$here/fuzz/corpus-$target
artifacts=$here/fuzz/artifacts/$target
mkdir -p "$corpus" "$artifacts" "$build/logs"
testdata=${CALYXA_TESTDATA:-$here/tests/data}/dicom
find "$testdata" -type f -print0 | xargs -0 "$build/fuzz_seeds" "$target" "$corpus"

log=$build/logs/$target-$(date +%Y%m%d-%H%M%S).log
echo "fuzz_$target for $seconds s; log: $log"
rc=0
"$build/fuzz_$target" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || rc=$?
grep -E '^#[0-9]+ +(INITED|DONE)|^stat::(number_of_executed_units|peak_rss_mb)|ERROR|SUMMARY|^artifact_prefix|Test unit written' "$log" || true
exit "$rc"
