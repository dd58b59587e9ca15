#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
# BUILD_DIR and SONVEX_SANITIZE may be set to build elsewhere or with sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DSONVEX_SANITIZE="${SONVEX_SANITIZE:-}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" ${CTEST_ARGS:-}
