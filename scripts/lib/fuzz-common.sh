# Shared by fuzz-regression.sh and fuzz.sh: the clang build of the fuzz targets and their
# seeds. Source from the repository root; sets `build` and `seeds`.
build=${FUZZ_BUILD_DIR:-build-fuzz}
seeds=$build/fuzz-seeds

# configure_fuzz_build: the fuzz build directory, configured once.
configure_fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DSONVEX_FUZZ=ON \
    -DSONVEX_SANITIZE=address,undefined >/dev/null
}

# make_fuzz_seeds [target]: the generated seeds (media is never committed, nor are samples
# that a script can write).
make_fuzz_seeds() {
  bash fuzz/make_seeds.sh "$seeds"
  local media=$build/testdata/media
  if [[ -z ${1:-} || $1 == byte_stream_fuzzer || $1 == subtitle_copy_fuzzer ]]; then
    bash sdk/src/ffmpeg/tests/make_test_media.sh "$media"
  fi
  if [[ -z ${1:-} || $1 == byte_stream_fuzzer ]]; then
    mkdir -p "$seeds/byte_stream_fuzzer"
    find "$media" -maxdepth 1 -type f -size -2M -exec cp -u {} "$seeds/byte_stream_fuzzer/" \;
  fi
  # The subtitle files and the clips that carry subtitle streams.
  if [[ -z ${1:-} || $1 == subtitle_copy_fuzzer ]]; then
    mkdir -p "$seeds/subtitle_copy_fuzzer"
    find "$media" -maxdepth 1 -type f -name 'cues*' -exec cp -u {} "$seeds/subtitle_copy_fuzzer/" \;
  fi
}

# unpack_regressions <target>: the target's regression inputs kept gzip'ed (a megabyte input
# that packs to a few kilobytes) unpacked under $build/fuzz-regressions/<target>/; prints that
# folder, or nothing when the target keeps none.
unpack_regressions() {
  local packed=(fuzz/regressions/"$1"/*.gz) out=$build/fuzz-regressions/$1 f
  [[ -e ${packed[0]} ]] || return 0
  mkdir -p "$out"
  for f in "${packed[@]}"; do
    gzip -dc "$f" >"$out/$(basename "${f%.gz}")"
  done
  echo "$out"
}

# Every finding is a failure, leaks included; the limits make a blow-up or a hang one too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fuzz_limits=(-rss_limit_mb=2048 -timeout="${FUZZ_TIMEOUT:-10}")

# target_limits <target>: a target's own bounds beyond fuzz_limits. The 7z extraction lets no
# coder declare more than 257 MiB: one request of over 288 MiB is a bound gone.
target_limits() {
  case $1 in
    seven_zip_extract_fuzzer) echo -malloc_limit_mb=288 ;;
  esac
}
