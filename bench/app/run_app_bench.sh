#!/usr/bin/env bash
# The application as a user feels it, beside the floor of the same toolkit on this machine:
# a bare Qt Quick Controls 2 window (reference.qml in Debian's qmlscene). Runs under one
# Xvfb (Mesa's software OpenGL), alternating the sides (A B A B ...) and quoting medians.
#
#   bench/app/run_app_bench.sh <Release build folder>
#   RUNS=5: runs of each side; ROUNDS=10: batches in the memory run;
#   APP=<path of the application>: the executable whose main window is timed (the build's
#   quillsonvex by default; skipped when missing).
#   PREV_APP=<path of an earlier build's application>: timed beside it, as it is and with
#   Mesa's shader cache on by the user's own MESA_SHADER_CACHE_DISABLE=false.
#   FIRST_FRAME_ONLY=1: stops after the first-frame figures.
#   BUSY=8: that many CPU burners (nice 19) run beside every measurement, started and
#   stopped by this script; the GUI-gap goal is then 50 ms instead of 16.
#
# First frame: the time from just before the program starts to the first frame any of its Qt
# Quick windows swaps, and the peak RSS then, taken by first_frame_hook preloaded into every
# side; with warm caches (a user's second start) and with none (an account's first start).
# The view-model figures (restore, GUI-thread gaps, memory over batches) come from
# app_bench on the offscreen platform, with HOME and the XDG folders in the build tree.
set -euo pipefail

if [[ -z ${DISPLAY:-} ]]; then
  # -noreset: the sides start one after another, and a start just as the last client left
  # would find the server resetting.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi

build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
hook=$build/bench/app/libbench_first_frame_hook.so
bench=$build/bench/app/app_bench
qmlscene=/usr/lib/qt5/bin/qmlscene
work=$build/bench-app
media=$work/media
runs=${RUNS:-5}
rounds=${ROUNDS:-10}
app=${APP:-$build/application/app/quillsonvex}
for f in "$hook" "$bench" "$qmlscene"; do
  [[ -e $f ]] || { echo "missing $f (build bench_first_frame_hook and app_bench)" >&2; exit 1; }
done
mkdir -p "$media"

# shellcheck source=/dev/null
source "$here/../../scripts/lib/make-clip.sh"

# Sixteen one-minute clips, each with its own tone, and thumbnails of the first one, with
# grain so that they compress like frames of a film rather than flat test colours.
# The first-frame figures need the first only.
clips=()
last_clip=15
[[ -n ${FIRST_FRAME_ONLY:-} ]] && last_clip=0
for i in $(seq 0 "$last_clip"); do
  make_clip "$media/clip_$i.mp4" -f lavfi -i "testsrc2=size=640x360:rate=25:duration=60" \
    -f lavfi -i "sine=frequency=$((220 + 20 * i)):sample_rate=44100:duration=60" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -shortest
  clips+=("$media/clip_$i.mp4")
done
make_clip "$media/finished.mp3" -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=60" \
  -c:a libmp3lame -b:a 128k -ac 2
if [[ ! -s $media/thumbs/t_060.png ]]; then
  mkdir -p "$media/thumbs"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "${clips[0]}" -vf "fps=1,scale=160:-2,noise=alls=12:allf=t" \
    -frames:v 60 "$media/thumbs/t_%03d.png"
fi

# with_home <name> <command...>: runs with HOME, TMPDIR and the XDG folders under
# $work/home-<name>, except the cache folder, which both sides share: Mesa's and Qt's shader
# caches and the QML disk cache are the machine's, warm on a user's machine after the first
# start, and not settings. The single-instance lock lives in the account's own folders
# whatever HOME says: under the home's root instead, else an application already running
# elsewhere (a test, a user) takes the start over and no window opens.
with_home() {
  local home=$work/home-$1; shift
  mkdir -p "$home/run" "$home/tmp" "$work/cache" && chmod 700 "$home/run"
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp \
    SONVEX_INSTANCE_SYSTEM_ROOT=$home "$@"
}

# The application's profiles, made once per run of this script and put back before each
# start, in place (the saved list names paths inside its own home): "app-fresh" has only the
# agreement accepted, "app-list" also a saved list of 1000 finished items.
org=$(sed -n 's/^SONVEX_ORGANISATION_DOMAIN:STRING=//p' "$build/CMakeCache.txt")
as_app=(--org "$org" --app "Quill Sonvex")
profile() {  # profile save|restore <name>
  if [[ $1 == save ]]; then
    tar -C "$work" -cf "$work/$2.tar" "home-$2"
  else
    rm -rf "$work/home-$2" && tar -C "$work" -xf "$work/$2.tar"
  fi
}

# first_frame <result file> <command...>: appends "<ms> <peak kB>" for one start, and the
# CPU time of each kind of thread until then to <result file without .txt>.threads.
first_frame() {
  local result=$1; shift
  local before=0
  [[ -f $result ]] && before=$(wc -l < "$result")
  BENCH_RESULT=$result BENCH_THREADS=${result%.txt}.threads BENCH_T0_NS=$(date +%s%N) \
    LD_PRELOAD=$hook "$@" \
    > /dev/null 2>> "$work/first_frame.err" || true
  if [[ $(wc -l < "$result") == "$before" ]]; then
    echo "no first frame from: $*" >&2; tail -5 "$work/first_frame.err" >&2; exit 1
  fi
}

# median <file> <column>
median() {
  python3 -c '
import statistics, sys
values = [float(l.split()[int(sys.argv[2])]) for l in open(sys.argv[1]) if l.strip()]
print("%.1f" % statistics.median(values))' "$1" "$2"
}

busy=${BUSY:-0}
gap_goal=16
burners=()
stop_burners() { (( ${#burners[@]} )) && kill "${burners[@]}" 2>/dev/null; wait 2>/dev/null || true; }
trap stop_burners EXIT
if (( busy > 0 )); then
  gap_goal=50
  for _ in $(seq "$busy"); do
    nice -n 19 bash -c 'while :; do :; done' &
    burners+=($!)
  done
fi

rm -rf "$work"/*.txt "$work"/*.threads "$work/first_frame.err" "$work/cache"
ref=$work/reference.txt ours=$work/ours.txt ours_list=$work/ours_list.txt
prev=${PREV_APP:-}
[[ -z $prev || -x $prev ]] || { echo "PREV_APP is no program: $prev" >&2; exit 1; }
: > "$ref"
if [[ -n $app && -x $app ]]; then
  : > "$ours"; : > "$ours_list"
  rm -rf "$work/home-app-fresh" "$work/home-app-list"
  with_home app-fresh env QT_QPA_PLATFORM=offscreen "$bench" "${as_app[@]}" accept-agreement
  profile save app-fresh
  with_home app-list env QT_QPA_PLATFORM=offscreen "$bench" "${as_app[@]}" accept-agreement
  with_home app-list env QT_QPA_PLATFORM=offscreen "$bench" "${as_app[@]}" make-list 1000 \
    "$media/finished.mp3" "$media"/thumbs/*.png > /dev/null
  profile save app-list
fi
# One untimed start of each side fills the shared caches.
first_frame "$work/warm-up.txt" with_home ref "$qmlscene" "$here/reference.qml"
# start <result file> <program> [variable=value ...]: one start of the application with fresh
# settings.
start() {
  local result=$1 program=$2; shift 2
  profile restore app-fresh
  first_frame "$result" with_home app-fresh env "$@" "$program" --offline
}
if [[ -n $app && -x $app ]]; then
  start "$work/warm-up.txt" "$app"
  [[ -n $prev ]] && start "$work/warm-up.txt" "$prev" MESA_SHADER_CACHE_DISABLE=false
fi
for run in $(seq "$runs"); do
  first_frame "$ref" with_home ref "$qmlscene" "$here/reference.qml"
  if [[ -n $app && -x $app ]]; then
    start "$ours" "$app"
    first_frame "$ref" with_home ref "$qmlscene" "$here/reference.qml"
    profile restore app-list
    first_frame "$ours_list" with_home app-list "$app" --offline
    if [[ -n $prev ]]; then
      start "$work/prev.txt" "$prev"
      start "$work/prev_on.txt" "$prev" MESA_SHADER_CACHE_DISABLE=false
    fi
  fi
done
# Every cache emptied before each start: Mesa's shader cache, Qt's and the QML disk cache.
for run in $(seq "$runs"); do
  rm -rf "$work/cache"
  first_frame "$work/reference_cold.txt" with_home ref "$qmlscene" "$here/reference.qml"
  if [[ -n $app && -x $app ]]; then
    rm -rf "$work/cache"
    start "$work/ours_cold.txt" "$app"
    if [[ -n $prev ]]; then
      rm -rf "$work/cache"
      start "$work/prev_cold.txt" "$prev"
      rm -rf "$work/cache"
      start "$work/prev_on_cold.txt" "$prev" MESA_SHADER_CACHE_DISABLE=false
    fi
  fi
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; $busy busy processes beside; medians of $runs alternating runs"
ref_ms=$(median "$ref" 0) ref_kb=$(median "$ref" 1)
printf '%-34s %10s %10s %7s  %s\n' figure ours reference ratio goal
printf '%-34s %10s %10.1f %7s  %s\n' "reference first frame (ms)" - "$ref_ms" - "0.17 s on 8 cores"
printf '%-34s %10s %10d %7s  %s\n' "reference peak RSS (kB)" - "${ref_kb%.*}" - "121 MiB on 8 cores"
if [[ -s ${ours:-/nonexistent} ]]; then
  o_ms=$(median "$ours" 0) o_kb=$(median "$ours" 1) l_ms=$(median "$ours_list" 0)
  awk -v o="$o_ms" -v r="$ref_ms" 'BEGIN { printf "%-34s %10.1f %10.1f %7.2f  <= 1.50x %s\n", "first frame, fresh settings (ms)", o, r, o / r, o <= 1.5 * r ? "met" : "NOT met" }'
  awk -v o="$o_kb" -v r="$ref_kb" 'BEGIN { printf "%-34s %10d %10d %7.2f  <= 1.25x %s\n", "peak RSS at first frame (kB)", o, r, o / r, o <= 1.25 * r ? "met" : "NOT met" }'
  awk -v o="$l_ms" -v r="$ref_ms" 'BEGIN { printf "%-34s %10.1f %10.1f %7.2f  <= 2x ref + 200 ms (%.0f) %s\n", "first frame, 1000 saved items (ms)", o, r, o / r, 2 * r + 200, o <= 2 * r + 200 ? "met" : "NOT met" }'
  # Where the extra time goes: CPU milliseconds of each kind of thread until the first frame
  # (from a hook that writes them).
  [[ -s $work/ours.threads && -s $work/reference.threads ]] &&
  python3 - "$work/ours.threads" "$work/reference.threads" <<'PY'
import statistics, sys
def split(path):
    runs = [dict(w.split("=") for w in line.split()) for line in open(path) if line.strip()]
    return {k: statistics.median(float(r[k]) for r in runs) for k in runs[0]}
ours, ref = split(sys.argv[1]), split(sys.argv[2])
for kind in ("gui", "render", "qml", "gl", "other"):
    print("%-34s %10.1f %10.1f %7s  %+.1f ms of CPU" % ("  CPU until then, %s thread (ms)" % kind,
          ours[kind], ref[kind], "-", ours[kind] - ref[kind]))
PY
else
  echo "(main window not timed: set APP to the application's executable)"
fi
# Side by side with an earlier build and the bare window, warm and cold.
python3 - "$work" <<'PY'
import os, statistics, sys
work = sys.argv[1]
def median(name, column):
    path = os.path.join(work, name + ".txt")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    return statistics.median(float(l.split()[column]) for l in open(path) if l.strip())
sides = (("ours", "ours"), ("earlier", "prev"), ("earlier, cache on", "prev_on"),
         ("bare window", "reference"))
print("%-30s" % "medians" + "".join("%19s" % name for name, _ in sides))
for caches, suffix in (("warm", ""), ("cold", "_cold")):
    for figure, column in (("first frame (ms)", 0), ("peak RSS (kB)", 1)):
        values = [median(file + suffix, column) for _, file in sides]
        print("%-30s" % ("%s, %s caches" % (figure, caches))
              + "".join("%19s" % ("-" if v is None else "%.1f" % v) for v in values))
def goal(text, a, b, bound):
    if a is None or b is None:
        return
    print("%-52s %6.2f  <= %.2f %s" % (text, a / b, bound, "met" if a <= bound * b else "NOT met"))
goal("first frame, warm: ours / earlier with its cache on", median("ours", 0), median("prev_on", 0), 1.2)
goal("peak RSS, warm: ours / bare window", median("ours", 1), median("reference", 1), 1.25)
goal("peak RSS, cold: ours / bare window", median("ours_cold", 1), median("reference_cold", 1), 1.25)
PY
[[ -n ${FIRST_FRAME_ONLY:-} ]] && exit 0

# The saved list of 1000 finished items, restored by the view model alone.
rm -rf "$work/home-views"
with_home views env QT_QPA_PLATFORM=offscreen "$bench" make-list 1000 "$media/finished.mp3" \
  "$media"/thumbs/*.png > "$work/make-list.txt"
restore=$work/restore.txt
for run in $(seq "$runs"); do
  with_home views env QT_QPA_PLATFORM=offscreen "$bench" restore 2>> "$work/restore.err" |
    awk '/^restore_ms / { print $2, $4, $6, $8 }' >> "$restore"
done

# Batches of the sixteen clips through the real view models, without and with the long list.
batches=$work/batches.txt batches_list=$work/batches_list.txt
rm -rf "$work/home-batch"
with_home batch env QT_QPA_PLATFORM=offscreen "$bench" batch "$rounds" "$work/out" "${clips[@]}" \
  2>> "$work/batch.err" | grep -E '^(round|idle) ' > "$batches"
with_home views env QT_QPA_PLATFORM=offscreen "$bench" batch 3 "$work/out" "${clips[@]}" \
  2>> "$work/batch.err" | grep -E '^(round|idle) ' > "$batches_list"

r_ms=$(median "$restore" 0) r_items=$(median "$restore" 1) r_gui=$(median "$restore" 3)
awk -v o="$r_ms" -v n="$r_items" -v g="$r_gui" 'BEGIN { printf "%-34s %10.1f %10s %7s  GUI thread <= 200 ms of the 1000-item budget %s (%d items read on a worker beside the window; the GUI thread busy %.1f ms of it)\n", "restore 1000 items, offscreen (ms)", o, "-", "-", g <= 200 ? "met" : "NOT met", n, g }'
python3 - "$batches" "$batches_list" "$gap_goal" <<'PY'
import statistics, sys
goal = float(sys.argv[3])
def idle(path):
    words = next(l for l in open(path) if l.startswith("idle ")).split()
    return float(words[2])
def rows(path):
    result = []
    for line in open(path):
        words = line.split()
        if words[0] != "round":
            continue
        row = {k: float(words[words.index(k) + 1]) for k in
               ("round", "wall_ms", "max_gap_ms", "max_busy_ms", "rss_kb", "trimmed_rss_kb",
                "restored")}
        row["slowest"] = " ".join(words[words.index("slowest_event_ms") + 1:])
        result.append(row)
    return result
plain, listed = rows(sys.argv[1]), rows(sys.argv[2])
for name, rs, floor in (("longest GUI gap, 16-file batch", plain, idle(sys.argv[1])),
                        ("  same, %d saved items" % listed[0]["restored"], listed,
                         idle(sys.argv[2]))):
    gap = max(r["max_gap_ms"] for r in rs)
    busy = max(r["max_busy_ms"] for r in rs)
    slowest = max(rs, key=lambda r: float(r["slowest"].split()[0]))["slowest"]
    print("%-34s %10.1f %10.1f %7s  <= %d ms %s (reference: the idle heartbeat; most GUI-thread "
          "CPU between two ticks %.1f ms; batch %.1f s; slowest event %s ms)"
          % (name + " (ms)", gap, floor, "-", goal, "met" if gap <= goal else "NOT met", busy,
             statistics.median(r["wall_ms"] for r in rs) / 1000, slowest))
for key, name in (("rss_kb", "RSS after batch %d vs 1 (kB)"),
                  ("trimmed_rss_kb", "  same after malloc_trim (kB)")):
    first, last = plain[0][key], plain[-1][key]
    print("%-34s %10d %10d %7.3f  <= 1.05 %s (rounds: %s)"
          % (name.replace("%d", str(len(plain))), last, first, last / first,
             "met" if last <= 1.05 * first else "NOT met",
             " ".join(str(int(r[key])) for r in plain)))
PY
