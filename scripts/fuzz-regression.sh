#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and runs each once over
# its seed corpus and its regression inputs (no new inputs are generated: a regression run).
# FUZZ_BUILD_DIR may name the build directory (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DSONVEX_FUZZ=ON \
  -DSONVEX_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzzers

# Seeds of the byte-stream target: the generated test clips (media is never committed).
seeds=$build/fuzz-seeds
if [[ -x $build/fuzz/byte_stream_fuzzer ]]; then
  bash sdk/src/ffmpeg/tests/make_test_media.sh "$build/testdata/media"
  mkdir -p "$seeds/byte_stream_fuzzer"
  find "$build/testdata/media" -maxdepth 1 -type f -size -2M -exec cp -u {} "$seeds/byte_stream_fuzzer/" \;
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for fuzzer in "$build"/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  dirs=()
  for d in "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name" "$seeds/$name"; do
    [[ -d $d ]] && dirs+=("$d")
  done
  echo "== $name: ${dirs[*]:-(no inputs)}"
  if ! "$fuzzer" -runs=0 -rss_limit_mb=2048 -timeout=60 "${dirs[@]}"; then
    echo "FAILED: $name" >&2
    status=1
  fi
done
exit $status
