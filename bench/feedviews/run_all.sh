#!/usr/bin/env bash
# Every hostile-feed figure in one table, so a run before a change and one after it can be
# set side by side: the view bench (feed_views_bench: time to the first frame of the card or
# offer, memory, usable) and the whole application (run_feed_app.sh: longest GUI-thread
# stall, memory, time from Ctrl+Q to the end). Each app shape runs RUNS times (3) and shows
# the median of each figure; a shape that hit a bound in its first run (a ">" figure) runs
# once. The table's head names the machine's load and whether the colour emoji font is
# installed (measure with it: fonts-noto-color-emoji).
#
#   bench/feedviews/run_all.sh <Release build folder> [app shape...]
#
# VIEWS=0 or APP=0 leaves one half out; the app shapes are those of app_shapes.py, all of
# them when none is named. LANES=n runs each round's shapes on n displays at once (a round
# of all shapes takes some 40 minutes on one): the lanes share the processor, so quote the
# load. Keeps the raw lines in OUT (a new folder by default).
set -euo pipefail

build=$(realpath "$1")
shift
here=$(realpath "$(dirname "$0")")
runs=${RUNS:-3}
out=${OUT:-$(mktemp -d)}
mkdir -p "$out"

echo "# $(date -u '+%F %H:%M') UTC; load before: $(uptime | sed 's/.*load average: //')"
echo "# colour emoji font: $(fc-list | grep -qi 'Noto Color Emoji' && echo installed || echo none)"

if [[ ${VIEWS:-1} != 0 ]]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/feedviews/feed_views_bench" \
    --runs "$runs" >"$out/views.txt"
  echo "## views (ms to the first frame; read_ms: the appcast reader; rss_mb: the view's growth)"
  grep '^#' "$out/views.txt" || true
  grep -v '^#' "$out/views.txt" | column -t
fi

# One round: the shapes dealt to LANES runs of run_feed_app.sh at once, each under its own
# Xvfb (started a few seconds apart: xvfb-run -a takes the first free display).
app_round() { # <output> <shape>...
  local output=$1 lane
  shift
  local lanes=${LANES:-1} pids=()
  for ((lane = 0; lane < lanes; ++lane)); do
    local part=() i
    for ((i = lane; i < $#; i += lanes)); do part+=("${@:i+1:1}"); done
    [[ ${#part[@]} -gt 0 ]] || continue
    "$here/run_feed_app.sh" "$build" "${part[@]}" >"$output.lane$lane" &
    pids+=($!)
    sleep 3
  done
  wait "${pids[@]}"
  cat "$output".lane* >"$output"
  rm -f "$output".lane*
}

if [[ ${APP:-1} != 0 ]]; then
  shapes=("$@")
  if [[ ${#shapes[@]} -eq 0 ]]; then
    list=$(mktemp -d)
    python3 "$here/app_shapes.py" "$list" http://127.0.0.1:1
    mapfile -t shapes < <(ls "$list")
    rm -rf "$list"
  fi
  app_round "$out/app-1.txt" "${shapes[@]}"
  mapfile -t short < <(grep -v '>' "$out/app-1.txt" | awk 'NF > 2 { print $1 }')
  for round in $(seq 2 "$runs"); do
    [[ ${#short[@]} -gt 0 ]] || break
    app_round "$out/app-$round.txt" "${short[@]}"
  done
  echo "## whole application (median of the runs; \">N\": the bound was hit)"
  python3 "$here/app_table.py" "$out"/app-*.txt | column -t
fi
echo "# load after: $(uptime | sed 's/.*load average: //'); raw lines in $out"
