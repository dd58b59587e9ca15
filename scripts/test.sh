#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
# BUILD_DIR and SONVEX_SANITIZE may be set to build elsewhere or with sanitizers;
# SKIP_FUZZ=1 leaves out the fuzz targets' regression run; JOBS sets the build's and the tests'
# parallel jobs (default: one per core). BUILD_TYPE overrides the build type:
# Release by default, since debug information would take some 17.7 GB over the test programs,
# more than a small CI disk holds; sanitizer builds keep it for their reports.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build}
# GCC 12's ThreadSanitizer runtime has left a child forked by Qt (QProcess::startDetached)
# spinning for ever; clang's runtime survives the fork. CC and CXX count only
# when the build folder is configured for the first time.
if [[ ${SONVEX_SANITIZE:-} == *thread* ]]; then
  export CC=${CC:-clang} CXX=${CXX:-clang++}
fi
jobs=${JOBS:-$(nproc)}
if [[ -n ${SONVEX_SANITIZE:-} ]]; then
  type=${BUILD_TYPE:-RelWithDebInfo}
else
  type=${BUILD_TYPE:-Release}
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DSONVEX_SANITIZE="${SONVEX_SANITIZE:-}"
cmake --build "$build" -j "$jobs"
# The fuzz targets' regression run (clang build of their own); skipped for sanitizer runs,
# which already cover the same code.
if [[ -z ${SONVEX_SANITIZE:-} && -z ${SKIP_FUZZ:-} ]]; then
  bash scripts/fuzz-regression.sh
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" ${CTEST_ARGS:-}
