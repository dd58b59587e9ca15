#!/usr/bin/env bash
# Runs convert_bench side by side with Debian's ffmpeg tool doing the same work, checks that
# both outputs agree (codec, bit rate, channels, duration) and prints ours/ffmpeg ratios of wall
# time and peak RSS. Each case alternates the two (ours, ffmpeg, ours, ffmpeg, ...), so a change
# in machine load hits both alike, and quotes medians: of each side's times, and of the ratios
# of the runs paired in turn. Inputs are generated into the build folder on the first run.
#
#   bench/convert/run_convert_bench.sh <Release build folder>
#   RUNS=5: runs of each side per case; CASES=regex: only the cases whose name matches.
set -euo pipefail

build=$(realpath "$1")
bench=$build/bench/convert/convert_bench
work=$build/bench-convert
media=$work/media
runs=${RUNS:-5}
pool=$(( $(nproc) > 2 ? $(nproc) - 1 : 1 ))
[[ -x $bench ]] || { echo "build convert_bench first: cmake --build $build --target convert_bench" >&2; exit 1; }
mkdir -p "$media"

generate() {  # generate <file> <ffmpeg args...>: made once, under a temporary name
  local file=$1; shift
  [[ -s $file ]] && return 0
  local tmp="$file.tmp.${file##*.}"
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$tmp"
  mv "$tmp" "$file"
}

# Ten minutes of 720p H.264 with AAC 44.1 kHz stereo; noise, different in each channel, makes
# the audio encoders spend their whole rate.
long=$media/long.mp4
generate "$long" -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=600" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=600" \
  -f lavfi -i "anoisesrc=color=brown:amplitude=0.3:sample_rate=44100:duration=600" \
  -filter_complex "[1:a][2:a]join=inputs=2:channel_layout=stereo[a]" -map 0:v -map "[a]" \
  -c:v libx264 -preset ultrafast -b:v 1500k -pix_fmt yuv420p -c:a aac -b:a 128k
shorts=()
for i in $(seq 0 15); do
  generate "$media/short_$i.mp4" -ss $((i * 30)) -t 10 -i "$long" -c copy
  shorts+=("$media/short_$i.mp4")
done

# shellcheck source=/dev/null
source "$(dirname "$(realpath "$0")")/../../scripts/lib/bench.sh"

# describe <file>: codec, channels, bit rate (stream's, else container's) and duration.
describe() {
  ffprobe -v error -select_streams a:0 -show_entries \
    stream=codec_name,channels,bit_rate:format=bit_rate,duration -of json "$1" |
    python3 -c '
import json, sys
d = json.load(sys.stdin); s = d["streams"][0]; f = d["format"]
rate = s.get("bit_rate") or f.get("bit_rate") or "0"
print(s["codec_name"], s["channels"], rate, f["duration"])'
}

# same_output <ours> <theirs>: codec and channels equal, rate within 2 %, duration within 0.1 s.
same_output() {
  local a b
  a=$(describe "$1"); b=$(describe "$2")
  python3 - "$a" "$b" <<'PY'
import sys
a, b = sys.argv[1].split(), sys.argv[2].split()
ok = a[0] == b[0] and a[1] == b[1] and abs(float(a[2]) - float(b[2])) <= 0.02 * float(b[2]) \
     and abs(float(a[3]) - float(b[3])) <= 0.1
if not ok:
    sys.exit("outputs differ: ours %s / ffmpeg %s" % (a, b))
PY
}

results=()
# bench_case <name> <wall goal> <rss goal|-> <our output> <ffmpeg output> -- <ours...> -- <ffmpeg...>
bench_case() {
  local name=$1 wall_goal=$2 rss_goal=$3 ours_out=$4 theirs_out=$5; shift 5
  [[ $name =~ ${CASES:-.} ]] || return 0
  local -a ours=() theirs=(); local side=0
  shift  # the first "--"
  for word in "$@"; do
    if [[ $word == "--" ]]; then side=1; continue; fi
    if (( side == 0 )); then ours+=("$word"); else theirs+=("$word"); fi
  done
  local pairs=""
  for run in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    local o t
    o=$(time_run "$work/ours.log" "${ours[@]}")
    t=$(time_run "$work/theirs.log" "${theirs[@]}")
    same_output "$ours_out" "$theirs_out"
    pairs+="$o $t"$'\n'
  done
  # Columns of a pair: our wall, RSS and CPU, then theirs.
  local summary
  summary=$(printf '%s' "$pairs" | python3 -c '
import statistics, sys
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
med = lambda i: statistics.median(r[i] for r in rows)
ratios = [r[0] / r[3] for r in rows]
cpu_ratio = statistics.median(r[2] / r[5] for r in rows)
print("%.3f %d %.3f %d %.3f %.3f %.3f %.3f" % (med(0), med(1), med(3), med(4),
      statistics.median(ratios), min(ratios), max(ratios), cpu_ratio))')
  results+=("$name $summary $wall_goal $rss_goal")
}

out=$work/out
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1)

bench_case "a_mp3_320k" 1.05 1.3 "$out/long.mp3" "$out/ff.mp3" \
  -- "$bench" mp3 320000 "$out" "$long" \
  -- "${ff[@]}" -i "$long" -vn -c:a libmp3lame -b:a 320k "$out/ff.mp3"
bench_case "b_m4a_256k" 1.05 1.3 "$out/long.m4a" "$out/ff.m4a" \
  -- "$bench" m4a 256000 "$out" "$long" \
  -- "${ff[@]}" -i "$long" -vn -c:a aac -b:a 256k -f ipod "$out/ff.m4a"
bench_case "b_ogg_192k" 1.05 1.3 "$out/long.ogg" "$out/ff.ogg" \
  -- "$bench" ogg 192000 "$out" "$long" \
  -- "${ff[@]}" -i "$long" -vn -c:a libvorbis -b:a 192k -f ogg "$out/ff.ogg"
bench_case "c_copy_m4a" 1.2 - "$out/long.m4a" "$out/ff.m4a" \
  -- "$bench" m4a 0 "$out" "$long" \
  -- "${ff[@]}" -i "$long" -vn -c:a copy -f ipod "$out/ff.m4a"
bench_case "d_batch16_mp3" 1.1 - "$out/short_15.mp3" "$out/ff_short_15.mp3" \
  -- "$bench" mp3 320000 "$out" "${shorts[@]}" \
  -- bash -c 'printf "%s\n" "${@:3}" | xargs -P "$2" -I{} sh -c '"'"'ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i "$1" -vn -c:a libmp3lame -b:a 320k "$2/ff_$(basename "$1" .mp4).mp3"'"'"' _ {} "$1"' \
     _ "$out" "$pool" "${shorts[@]}"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; converter pool $pool; medians of $runs alternating runs"
printf '%-15s %8s %8s %6s %13s %7s %5s | %8s %8s %6s %5s\n' case ours_s ffmpeg_s ratio "min-max" cpu_rat goal ours_kB ffmpeg_kB ratio goal
for line in "${results[@]}"; do
  read -r name ow orss tw trss ratio rmin rmax cpu wgoal rgoal <<< "$line"
  awk -v n="$name" -v ow="$ow" -v tw="$tw" -v orss="$orss" -v trss="$trss" -v r="$ratio" \
      -v lo="$rmin" -v hi="$rmax" -v c="$cpu" -v wg="$wgoal" -v rg="$rgoal" \
    'BEGIN { printf "%-15s %8.2f %8.2f %6.3f %6.3f-%-6.3f %7.3f %5s | %8d %8d %6.3f %5s\n", n, ow, tw, r, lo, hi, c, wg, orss, trss, orss / trss, rg }'
done
