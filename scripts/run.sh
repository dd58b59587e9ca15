#!/usr/bin/env bash
# Installs the dependencies, builds the application and starts it from the build tree.
# Arguments go to the application (e.g. --offline, -l de). BUILD_DIR may name another build.
# A second run with nothing changed neither installs nor configures again and builds nothing:
# the dependencies are installed again only when install-deps.sh changes, and ninja
# re-runs CMake by itself when a CMake file changes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
deps_stamp=$build/.install-deps.stamp
if [[ ! -f $deps_stamp || scripts/install-deps.sh -nt $deps_stamp ]]; then
  bash scripts/install-deps.sh
  mkdir -p "$build"
  touch "$deps_stamp"
fi
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja
fi
cmake --build "$build" -j "$(nproc)" --target quillsonvex
exec "$build/application/app/quillsonvex" "$@"
