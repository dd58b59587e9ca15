#!/usr/bin/env bash
# Sixteen ten-second clips converted to MP3 320k twice over: added through the main view model
# (batch_bench main, offscreen, no QML) and handed straight to the converter (batch_bench sdk),
# both on the same converter pool. The two alternate (view model, converter, view model, ...)
# so a change in machine load hits both alike. Prints the medians of wall time and peak RSS,
# the median of the paired view-model/converter ratios, and the GUI thread's longest stall in
# the view-model runs. Clips are generated into the build folder on the first run.
#
#   bench/batch/run_batch_bench.sh <Release build folder>
#   RUNS=5: runs of each side.
set -euo pipefail

build=$(realpath "$1")
bench=$build/bench/batch/batch_bench
work=$build/bench-batch
media=$work/media
runs=${RUNS:-5}
[[ -x $bench ]] || { echo "build batch_bench first: cmake --build $build --target batch_bench" >&2; exit 1; }
mkdir -p "$media"

here=$(dirname "$(realpath "$0")")
# shellcheck source=/dev/null
source "$here/../../scripts/lib/make-clip.sh"
# shellcheck source=/dev/null
source "$here/../../scripts/lib/bench.sh"

# 640x360 H.264 with AAC stereo noise (seeded, different in each clip) and a moving picture,
# so the cover-art frame and the audio encoder do real work.
clips=()
for i in $(seq 0 15); do
  make_clip "$media/clip_$i.mp4" -f lavfi -i "testsrc2=size=640x360:rate=25:duration=10" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=10:seed=$((i + 1))" \
    -ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest
  clips+=("$media/clip_$i.mp4")
done

# Each run gets empty settings and data folders: no list of an earlier run to restore. The
# player's audio library must not try to start a sound server on a headless machine.
run_side() {  # run_side <mode>
  rm -rf "$work/out" "$work/xdg" && mkdir -p "$work/out" "$work/xdg"
  JACK_NO_START_SERVER=1 XDG_CONFIG_HOME=$work/xdg/config XDG_DATA_HOME=$work/xdg/data \
    time_run "$work/$1.log" "$bench" "$1" "$work/out" "${clips[@]}"
}

check_outputs() {
  local count
  count=$(find "$work/out" -name '*.mp3' -size +100k | wc -l)
  (( count == 16 )) || { echo "expected 16 outputs, found $count" >&2; exit 1; }
}

rows=""
for run in $(seq "$runs"); do
  m=$(run_side main); check_outputs; stall=$(cat "$work/out/stall_ms")
  s=$(run_side sdk); check_outputs
  rows+="$m $s $stall"$'\n'
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; medians of $runs alternating runs"
printf '%s' "$rows" | python3 -c '
import statistics, sys
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
med = lambda i: statistics.median(r[i] for r in rows)
wall = [r[0] / r[3] for r in rows]
rss = [r[1] / r[4] for r in rows]
stall = [r[6] for r in rows]
print("view model: %.3f s, %d kB   converter: %.3f s, %d kB" % (med(0), med(1), med(3), med(4)))
print("wall ratio %.3f (%.3f-%.3f, goal <= 1.05)   peak RSS ratio %.3f (%.3f-%.3f, goal <= 1.2)"
      % (statistics.median(wall), min(wall), max(wall), statistics.median(rss), min(rss), max(rss)))
print("longest GUI-thread stall: median %.1f ms, worst %.1f ms" % (statistics.median(stall), max(stall)))'
