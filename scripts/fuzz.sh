#!/usr/bin/env bash
# Fuzzes one target for real: scripts/fuzz.sh TARGET MINUTES
# Builds it in the fuzz build directory, starts from its seeds, regression inputs and the
# corpus of earlier runs (kept in the build directory), and stops after MINUTES or at the
# first finding. A finding lands in $build/fuzz-findings/TARGET/; once fixed, copy it to
# fuzz/regressions/TARGET/ so that every regression run replays it.
# FUZZ_BUILD_DIR, FUZZ_JOBS and FUZZ_TIMEOUT as for fuzz-regression.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET MINUTES" >&2
  exit 2
fi
target=$1
minutes=$2
source scripts/lib/fuzz-common.sh

configure_fuzz_build
cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target "$target"
make_fuzz_seeds "$target"

corpus=$build/fuzz-corpus/$target
findings=$build/fuzz-findings/$target
mkdir -p "$corpus" "$findings"
inputs=("$corpus")
for d in "fuzz/regressions/$target" "$seeds/$target"; do
  [[ -d $d ]] && inputs+=("$d")
done
exec "$build/fuzz/$target" -max_total_time=$((minutes * 60)) "${fuzz_limits[@]}" \
  -artifact_prefix="$findings/" -print_final_stats=1 "${inputs[@]}"
