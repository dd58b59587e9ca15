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

# The longest input worth trying: past the bounds the target's reader keeps on each piece, but no
# longer than needed, since every input of a megabyte seed or regression is slow to run (left to
# libFuzzer, the largest one sets it). Longer inputs are cut to it here; fuzz-regression.sh
# replays them whole. The dictionary: the tokens of the target's format (fuzz/*.dict), its own
# names last.
case $target in
  # Elements nest at most 256 deep and carry at most 256 attributes (base/boundedxml.h); a feed
  # brings several messages or ads.
  message_feed_fuzzer | ad_feed_fuzzer | appcast_fuzzer | achievements_fuzzer | converted_list_fuzzer)
    max_len=16384 dictionaries=(xml "$target") ;;
  # Kept tags nest 16 deep, and of the 32768 units a note may take an emoji takes 256 and a tag
  # 8 (softwareupdate/releasenotes.h): a few kilobytes reach every bound. At 40000 bytes it ran
  # 62 inputs a second, at 4096 248, and covered more in a minute.
  release_notes_fuzzer) max_len=4096 dictionaries=(xml "$target") ;;
  # A response's header may take 32768 bytes, over two reads of 16384.
  http_response_fuzzer | update_download_fuzzer) max_len=40000 dictionaries=(http) ;;
  # A cookie may take 4096 bytes.
  cookie_jar_fuzzer | request_builder_fuzzer | http_text_fuzzer) max_len=8192 dictionaries=(http) ;;
  proxy_reply_fuzzer) max_len=4096 dictionaries=(http "$target") ;;
  # Sizes, claims and icon directories sit in the first bytes, but what costs fills much of a
  # download (pictureSizeLimit, 2 MiB): ten compressed texts of 8 MB take 78 KB, a 16-bit
  # 4096x4096 PNG 138 KB, 120,000 empty JPEG scans 2 MB. At 4096 bytes none of them fit.
  picture_fuzzer) max_len=2097152 dictionaries=("$target") ;;
  # Not cut: its longest seed carries the longest archive comment.
  zip_extract_fuzzer) max_len='' dictionaries=("$target") ;;
  *) max_len='' dictionaries=() ;;
esac
options=()
[[ -n $max_len ]] && options+=(-max_len="$max_len")
read -ra limits <<<"$(target_limits "$target")"
options+=("${limits[@]}")
if [[ ${#dictionaries[@]} -gt 0 ]]; then
  dictionary=$build/fuzz-dictionaries/$target.dict
  mkdir -p "$(dirname "$dictionary")"
  for d in "${dictionaries[@]}"; do cat "fuzz/$d.dict"; done >"$dictionary"
  options+=(-dict="$dictionary")
fi

corpus=$build/fuzz-corpus/$target
findings=$build/fuzz-findings/$target
mkdir -p "$corpus" "$findings"
inputs=("$corpus")
for d in "fuzz/regressions/$target" "$seeds/$target" "$(unpack_regressions "$target")"; do
  [[ -n $d && -d $d ]] && inputs+=("$d")
done
exec "$build/fuzz/$target" -max_total_time=$((minutes * 60)) "${fuzz_limits[@]}" "${options[@]}" \
  -artifact_prefix="$findings/" -print_final_stats=1 "${inputs[@]}"
