#!/usr/bin/env bash
# Extraction against bsdtar on the same archives: a generated tree (many small files, a
# few large ones, some links; with the shape "large", the few large files alone) packed as a
# solid 7z by 7zz and as a ZIP by zip. Runs alternate, ours then bsdtar, so that load on a
# shared machine hits both alike; prints the median wall time and peak RSS of each, their
# ratios, and the read calls and bytes of one of our runs. Measure a Release build:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target extract_bench
#   bench/extract/run_extract_bench.sh build-release/bench/extract/extract_bench [runs] \
#     [MiB|folder] [mixed|large]
# A folder in place of the size packs real files instead (regular files only: links to
# absolute targets would be refused), such as 27,000 files copied from /usr/share for many
# small files. KINDS="zip" measures one format only. SEVEN_ZIP_OPTIONS replaces 7zz's "-mx=5",
# such as "-mx=9" (a dictionary of up to 256 MiB) or "-m0=PPMd -mf=off".
set -euo pipefail

bench=$(realpath "$1")
runs=${2:-5}
source=${3:-200}
shape=${4:-mixed}
work=$(mktemp -d "${TMPDIR:-/tmp}/extract-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ -d $source ]]; then
  ln -s "$(realpath "$source")" "$work/tree"
else
  "$bench" generate "$work/tree" "$source" "$shape"
fi
echo "tree: $(du -sm "$work/tree/" | cut -f1) MiB in $(find "$work/tree/" -type f | wc -l) files"
kinds=${KINDS:-7z zip}
for kind in $kinds; do
  case $kind in
    # shellcheck disable=SC2086 # the options are words
    7z) (cd "$work/tree" && 7zz a -bd -bso0 -snl -t7z -ms=on ${SEVEN_ZIP_OPTIONS:--mx=5} "$work/tree.7z" .) ;;
    zip) (cd "$work/tree" && zip -qry "$work/tree.zip" .) ;;
  esac
  echo "$kind: $(du -m "$work/tree.$kind" | cut -f1) MiB"
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# One timed run into a fresh folder; appends "wall_seconds peak_kib" to the named file.
measure() {
  local log=$1; shift
  rm -rf "$work/out"; mkdir "$work/out"; sync
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time" >> "$log"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for kind in $kinds; do
  : > "$work/ours"; : > "$work/bsdtar"
  for ((i = 0; i < runs; i++)); do
    measure "$work/ours" "$bench" "$kind" "$work/tree.$kind" "$work/out"
    measure "$work/bsdtar" bsdtar -xf "$work/tree.$kind" -C "$work/out"
  done
  rm -rf "$work/out"; mkdir "$work/out"
  read -r _ read_calls read_bytes < <("$bench" "$kind" "$work/tree.$kind" "$work/out") || true
  ours_wall=$(cut -d' ' -f1 "$work/ours" | median)
  ours_rss=$(cut -d' ' -f2 "$work/ours" | median)
  tar_wall=$(cut -d' ' -f1 "$work/bsdtar" | median)
  tar_rss=$(cut -d' ' -f2 "$work/bsdtar" | median)
  # The ZIP reader reads each byte about once, and so is held to well under bsdtar's time.
  goal=1.05; [[ $kind == zip ]] && goal=0.7
  awk -v k="$kind" -v ow="$ours_wall" -v tw="$tar_wall" -v orss="$ours_rss" -v trss="$tar_rss" \
    -v g="$goal" -v rc="$read_calls" -v rb="$read_bytes" -v ab="$(stat -c %s "$work/tree.$kind")" \
    'BEGIN { printf "%-3s ours %6.2f s %7d KiB | bsdtar %6.2f s %7d KiB | wall %.2fx (goal <= %.2fx), RSS %.2fx (goal <= 1.5x) | ours read %.1f MB in %d reads (archive %.1f MB)\n",
             k, ow, orss, tw, trss, ow / tw, g, orss / trss, rb / 1e6, rc, ab / 1e6 }'
done

# Hostile 7z headers: the reader's time follows the header's size, not the square of what
# it claims. The median of the runs at each size.
for folders in 25000 50000 100000; do
  for ((i = 0; i < runs; i++)); do "$bench" header "$work/hostile.7z" "$folders"; done |
    median > "$work/header-$folders"
done
awk -v a="$(cat "$work/header-25000")" -v b="$(cat "$work/header-50000")" \
  -v c="$(cat "$work/header-100000")" \
  'BEGIN { printf "hostile 7z header: 25000 folders %.1f ms, 50000 %.1f ms, 100000 %.1f ms | doubling %.2fx (goal <= 2.5x), largest %.0f ms (goal <= 1000 ms)\n",
           a, b, c, c / b, c }'
# 7z entries that cost memory by what they declare, refused from the header: a link's 32 MiB
# target (libarchive read it whole: 134 MB), a 4 GiB dictionary over 200 MiB of zeros (206 MB).
python3 "$(dirname "$0")/hostile_shapes.py" "$work/shapes"
for shape in link dictionary; do
  rm -rf "$work/out"; mkdir "$work/out"
  /usr/bin/time -f '%M %U %S' -o "$work/time" "$bench" 7z "$work/shapes/$shape.7z" "$work/out" \
    >/dev/null 2>"$work/refusal" || true
  read -r rss user sys < <(tail -1 "$work/time")
  awk -v s="$shape" -v r="$rss" -v u="$user" -v y="$sys" -v why="$(head -1 "$work/refusal")" \
    'BEGIN { printf "hostile 7z %s: peak %.1f MB, CPU %.2f s (goal: refused, <= +100 MB) | %s\n", s, r * 1024 / 1e6, u + y, why }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
