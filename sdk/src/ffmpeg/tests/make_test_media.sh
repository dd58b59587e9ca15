#!/usr/bin/env bash
# Generates the small clips the media tests read. Idempotent: existing files are kept.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

make() {  # make <file> <ffmpeg args...>
  local file=$1; shift
  [[ -s $file ]] && return 0
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$file.tmp.${file##*.}"
  mv "$file.tmp.${file##*.}" "$file"
}

# Clips are added here as tests need them.
