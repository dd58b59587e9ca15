#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and runs each once over
# its seeds and its regression inputs, those kept gzip'ed unpacked first (no new inputs are
# generated: a regression run). Each input must finish within FUZZ_TIMEOUT seconds (default
# 10) and 2 GiB of memory, so a slow or memory-hungry input fails the run like a crash does.
# FUZZ_BUILD_DIR may name the build directory (default build-fuzz), FUZZ_JOBS the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/fuzz-common.sh

configure_fuzz_build
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target fuzzers
make_fuzz_seeds

status=0
for fuzzer in "$build"/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  dirs=()
  for d in "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name" "$seeds/$name" \
    "$(unpack_regressions "$name")"; do
    [[ -n $d && -d $d ]] && dirs+=("$d")
  done
  echo "== $name: ${dirs[*]:-(no inputs)}"
  read -ra limits <<<"$(target_limits "$name")"
  if ! "$fuzzer" -runs=0 "${fuzz_limits[@]}" "${limits[@]}" "${dirs[@]}"; then
    echo "FAILED: $name" >&2
    status=1
  fi
done
exit $status
