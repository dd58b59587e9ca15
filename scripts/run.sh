#!/usr/bin/env bash
# Installs the dependencies, builds the application and starts it from the build tree.
# Arguments go to the application (e.g. --offline, -l de). BUILD_DIR may name another build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build" -j "$(nproc)" --target quillsonvex
exec "$build/application/app/quillsonvex" "$@"
