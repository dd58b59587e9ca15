#!/usr/bin/env bash
# The whole application against hostile feeds, as a user meets them: each shape of
# app_shapes.py is served on 127.0.0.1 to a fresh start under Xvfb with openbox as the window
# manager (its own HOME, XDG and temporary folders, the agreement accepted). The silent
# update check comes 10 s after the start (the offer opens), the first message download 30 s
# after it (the cards show); an advertisement is asked for when a file is added (Ctrl+O).
# wmping watches the main window from the moment the shape's feed is asked for (an ad's:
# once the file is added) until its watch ends (OFFER_WATCH 40 s, CARD_WATCH 45 s, AD_WATCH
# 20 s after the start), so what it sees is the feed's work, not the start's. Then Ctrl+Q
# goes to the main window; a process still there QUIT_WAIT seconds later (10) gets the window
# manager's close, and CLOSE_WAIT seconds (5) after that it is killed. So no shape takes much
# more than a minute, however long the application would stall.
# A hang shape points its message feed, or its advertisement's banner, at a local server that
# never lets the request end (application/app/tests/hanging_server.py: silent, a byte a
# second, or never accepting), or has the banner sent whole by the feeds' server to be
# decoded; one second after the request went out (for the unaccepting server: after its
# handshake began, as ss sees it) Ctrl+Q goes to the main window, and the process has
# HANG_QUIT_WAIT seconds (20, more than the feeds' time-out) to end. It reports only
# quit_ms, close_ms and again_window_ms.
#
#   bench/feedviews/run_feed_app.sh <Release build folder> [shape...]
#
# Prints one line per shape:
#   <shape> gui_max_ms <longest unanswered ping; ">N": still unanswered when the watch ended> at_s
#   <when, from the start> rss_mb <resident memory after the watch minus before the feed came>
#   peak_mb <peak resident memory (VmHWM) minus the same> cpu_s <processor time the process took
#   from the feed's fetch (an ad's: its banner's) to the watch's end> shown_ms <the offer's window
#   seen, or the last card's analytics hit, after its feed was fetched> quit_ms <from Ctrl+Q to the
#   end of the process> close_ms <from the window manager's close to the end, when Ctrl+Q did not
#   end it> hits <analytics hits after the feed> shown <card|offer|ad|nothing> usable <offer: its
#   window fits the screen; ad: its banner's picture drawn; card: "-" (feed_views_bench checks the
#   cards)> middle_click <ad: "opened" when a click on the list halfway down the window opened the
#   ad's page (a banner covers the list, drawn or not), else "nothing"; "-" for other kinds>
#   window_ms <from the start to the main window> log_kb <what the log files grew from the feed's
#   fetch to the end of the process> settings_before_kb settings_kb <the settings file at the start
#   and after the end> again_window_ms <a shape that starts again: from that start to its main
#   window, "none" when no window came; else "-". "again" in its folder: a start once the process
#   has ended; "again-at-once": a start right after Ctrl+Q, on the same folders, which must not hand
#   itself over to the process that is ending>
# Needs the targets quillsonvex, app_closewindow and wmping, and xdotool, openbox, ffmpeg and
# ImageMagick's import and convert.
set -euo pipefail

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

build=$(realpath "$1")
shift
here=$(realpath "$(dirname "$0")")
root=$(realpath "$here/../..")
app=$build/application/app/quillsonvex
closewindow=$build/application/app/tests/app_closewindow
wmping=$build/bench/feedviews/wmping
for f in "$app" "$closewindow" "$wmping"; do
  [[ -x $f ]] || { echo "missing $f" >&2; exit 1; }
done
quit_wait=${QUIT_WAIT:-10}
close_wait=${CLOSE_WAIT:-5}
offer_watch=${OFFER_WATCH:-40}
card_watch=${CARD_WATCH:-45}
ad_watch=${AD_WATCH:-20}

work=$(mktemp -d)
www=$work/www
mkdir -p "$www"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# Each request on one line with the time in milliseconds; analytics hits are answered.
cat >"$work/server.py" <<'PY'
import functools, http.server, sys, time
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if '/collect' in self.path:
            self.send_response(200)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        super().do_GET()
    def log_request(self, code='-', size='-'):
        sys.stderr.write('%d %s %s\n' % (time.time() * 1000, code, self.path))
        sys.stderr.flush()
    def log_message(self, *args):
        pass
port = int(sys.argv[2])
http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(
    Handler, directory=sys.argv[1])).serve_forever()
PY
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$work/server.py" "$www" "$port" 2>"$work/server.log" &
base=http://127.0.0.1:$port
for hang in silent trickle unaccepting; do
  python3 "$root/application/app/tests/hanging_server.py" "$hang" "$work/hang-$hang.port" \
    "$work/hang-$hang.log" &
  for _ in $(seq 100); do [[ -s $work/hang-$hang.port ]] && break; sleep 0.1; done
  export "HANG_${hang^^}=http://127.0.0.1:$(<"$work/hang-$hang.port")"
done
python3 "$here/app_shapes.py" "$www" "$base"
hang_quit_wait=${HANG_QUIT_WAIT:-20}

openbox >"$work/openbox.log" 2>&1 &
sleep 1

# shellcheck source=/dev/null
source "$root/scripts/lib/app-under-xvfb.sh"

now_ms() { date +%s%3N; }

# When the server was first asked for a path ending in $1, in ms; empty when never.
asked_at() { awk -v p="$1" 'index($3, p) && substr($3, length($3) - length(p) + 1) == p { print $1; exit }' "$work/server.log"; }

# "<ms> <VmRSS kB> <VmHWM kB> <CPU clock ticks>" every 200 ms while process $1 lives.
sample_memory() {
  local ticks
  while [[ -r /proc/$1/status ]]; do
    # User and system time, the 14th and 15th fields (the name in parentheses holds no space).
    ticks=$(awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null) || true
    awk -v t="$(now_ms)" -v c="${ticks:-0}" '/^VmRSS/ { r = $2 } /^VmHWM/ { h = $2 }
      END { if (r) print t, r, h, c }' "/proc/$1/status" 2>/dev/null || true
    sleep 0.2
  done
}

# Ctrl+O, then the clip's path in the file dialog: the added file asks for an advertisement.
add_file() {
  local main=$1 chooser=
  mkdir -p "$HOME/Documents"
  echo "not a video" >"$HOME/Documents/clip.mp4"
  timeout 10 xdotool windowfocus --sync "$main" key ctrl+o 2>/dev/null || return 1
  for _ in $(seq 100); do
    chooser=$(xdotool search --onlyvisible --name '^Quill Sonvex$' 2>/dev/null | grep -vx "$main" | head -1) &&
      break
    sleep 0.1
  done
  [[ -n $chooser ]] || return 1
  sleep 1
  timeout 10 xdotool windowfocus --sync "$chooser" type "$HOME/Documents/clip.mp4" 2>/dev/null &&
    timeout 10 xdotool windowfocus --sync "$chooser" key Return 2>/dev/null
}

# The share of the window's pixels that are the banner's magenta, in pixels.
magenta_pixels() {
  import -window "$1" "$HOME/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$HOME/shot.png" -fuzz 8% -fill black +opaque '#ff00ff' -fill white -opaque '#ff00ff' \
    -colorspace gray -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null || echo 0
}

# Clicks window $1 halfway down, an eighth of its width from the left: over the list, clear of
# the empty list's button; prints "opened" when that opened the ad's page, else "nothing".
click_middle() {
  local WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
  timeout 5 xdotool mousemove --window "$1" $((WIDTH / 8)) $((HEIGHT / 2)) click 1 2>/dev/null || true
  sleep 1
  grep -q '127.0.0.1/ad' "$HOME/opened.txt" 2>/dev/null && echo opened || echo nothing
}

# Waits up to $2 s for process $1 to end; prints the milliseconds from $3, or ">N".
# The deadline is the clock's, not a count of polls: on a loaded machine each poll takes
# longer than its sleep.
await_end() {
  local pid=$1 seconds=$2 from=$3
  while (($(now_ms) < from + seconds * 1000)); do
    kill -0 "$pid" 2>/dev/null || { echo $(($(now_ms) - from)); return 0; }
    sleep 0.02
  done
  kill -0 "$pid" 2>/dev/null || { echo $(($(now_ms) - from)); return 0; }
  echo ">$((seconds * 1000))"
  return 1
}

# A fresh HOME, XDG and temporary folders for shape $1, its settings with the agreement
# accepted.
# Bytes of the application's log files so far.
log_bytes() { find "$HOME" -name '*.log' -type f -printf '%s\n' 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }

kilobytes() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1024 }'; }

fresh_home() {
  local shape=$1
  export HOME=$work/home-$shape
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  # The single-instance lock lives in the account's own folders whatever HOME says: a start
  # of another run at the same time would hand its arguments over and end.
  export TMPDIR=$HOME/tmp SONVEX_INSTANCE_SYSTEM_ROOT=$HOME
  mkdir -p "$XDG_CONFIG_HOME/quillsoft.example" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
  { printf '[Agreement]\neula_v1=true\n'; cat "$www/$shape/settings.ini"; } \
    >"$XDG_CONFIG_HOME/quillsoft.example/Quill Sonvex.conf"
  quiet_desktop
  mark_input
}

# Waits up to 60 s for a main window of process $1; prints its id. Fails when the process
# ends first, as a start does that hands its command line to a running copy.
own_window() {
  local id end=$(($(now_ms) + 60000))
  while (($(now_ms) < end)); do
    id=$(xdotool search --onlyvisible --pid "$1" --name '^Quill Sonvex$' 2>/dev/null | head -1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Ctrl+Q to process $1's window $2; a process still there $3 seconds later gets the window
# manager's close, and CLOSE_WAIT seconds after that it is killed. Sets quit_ms and close_ms.
# With $4 (the shape), the application starts again right after Ctrl+Q; sets again_ms to the
# time to its main window ("none" when none came) and quits it once the first has ended.
quit_app() {
  local pid=$1 main=$2 wait_s=$3 again=${4:-} asked again_pid='' again_started
  close_ms=-
  asked=$(now_ms)
  timeout 5 xdotool windowfocus --sync "$main" key ctrl+q 2>/dev/null ||
    timeout 5 xdotool key --window "$main" ctrl+q 2>/dev/null || true
  if [[ -n $again ]]; then
    again_started=$(now_ms)
    start_app "$again" "${again_messages:-$base/$again/messages.xml}" "${again_ads:-$base/none.xml}"
    again_pid=$pid
    pid=$1
  fi
  if ! quit_ms=$(await_end "$pid" "$wait_s" "$asked"); then
    asked=$(now_ms)
    "$closewindow" "$main" 2>/dev/null || true
    if ! close_ms=$(await_end "$pid" "$close_wait" "$asked"); then
      kill -TERM "$pid" 2>/dev/null || true
      await_end "$pid" 3 "$asked" >/dev/null || kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  wait "$pid" 2>/dev/null || true
  [[ -z $again_pid ]] || await_again "$again_pid" "$again_started"
}

# Waits for the main window of process $1, a start made again at $2 (ms): sets again_ms to the
# time to it, or "none" when none came; then quits it.
await_again() {
  local again_pid=$1 again_main
  if again_main=$(own_window "$again_pid"); then
    again_ms=$(($(now_ms) - $2))
    # Its quit is not measured: keep the first start's figures.
    local first_quit=$quit_ms first_close=$close_ms
    quit_app "$again_pid" "$again_main" "$quit_wait"
    quit_ms=$first_quit close_ms=$first_close
  else
    again_ms=none
    kill -KILL "$again_pid" 2>/dev/null || true
  fi
  wait "$again_pid" 2>/dev/null || true
}

# Starts the application on shape $1's feeds, its message feed at $2 and its advertisements at
# $3, in the background of this shell; sets pid.
start_app() {
  "$app" --appcast "$base/$1/appcast.xml" --messages "$2" \
    --advertisement "$3" --collector "$base/$1/collect" --probe "$base/probe" --lg "app_Gui=d" \
    >>"$HOME/app.txt" 2>&1 &
  pid=$!
}

# A request that never ends when Ctrl+Q comes.
run_hang_shape() {
  local shape=$1 request server where
  read -r request server where <"$www/$shape/hang"
  fresh_home "$shape"
  local messages=$base/$shape/messages.xml ads=$base/none.xml path=/$shape/messages.xml
  [[ $request == messages ]] && messages=$where/$shape/messages.xml
  [[ $request == banner ]] && { ads=$base/$shape/advertisement.xml; path=/$shape/banner.png; }

  local log=$work/hang-$server.log
  [[ $server == main ]] && log=$work/server.log

  local started pid main
  started=$(now_ms)
  start_app "$shape" "$messages" "$ads"
  if ! main=$(window "Quill Sonvex"); then
    kill -KILL "$pid" 2>/dev/null || true
    echo "$shape no main window"
    return
  fi
  if [[ $request == banner ]]; then
    add_file "$main" || echo "$shape: the file was not added" >&2
  fi
  if [[ $server == unaccepting ]]; then
    local port=${where##*:} end=$(($(now_ms) + 45000))
    while (($(now_ms) < end)) && [[ -z $(ss -Htn state syn-sent "( dport = :$port )") ]]; do
      sleep 0.1
    done
    [[ -n $(ss -Htn state syn-sent "( dport = :$port )") ]] || echo "$shape: $path was not tried" >&2
  else
    local end=$(($(now_ms) + 45000))
    while (($(now_ms) < end)) && ! grep -qF " $path" "$log" 2>/dev/null; do
      sleep 0.1
    done
    grep -qF " $path" "$log" 2>/dev/null || echo "$shape: $path was not asked for" >&2
  fi
  sleep 1
  local quit_ms close_ms again_ms=- again=''
  [[ -f $www/$shape/again-at-once ]] && again=$shape
  again_messages=$messages again_ads=$ads quit_app "$pid" "$main" "$hang_quit_wait" "$again"
  echo "$shape gui_max_ms - at_s - rss_mb - peak_mb - cpu_s - shown_ms - quit_ms $quit_ms" \
    "close_ms $close_ms hits - shown hang usable - again_window_ms $again_ms"
}

run_shape() {
  local shape=$1 kind
  kind=$(<"$www/$shape/kind")
  [[ $kind == hang ]] && { run_hang_shape "$shape"; return; }
  fresh_home "$shape"
  local conf="$XDG_CONFIG_HOME/quillsoft.example/Quill Sonvex.conf" settings_before
  settings_before=$(kilobytes "$(stat -c %s "$conf")")
  local ads=$base/none.xml
  [[ -f $www/$shape/advertisement.xml ]] && ads=$base/$shape/advertisement.xml

  local started pid main
  started=$(now_ms)
  start_app "$shape" "$base/$shape/messages.xml" "$ads"
  if ! main=$(window "Quill Sonvex"); then
    kill -KILL "$pid" 2>/dev/null || true
    echo "$shape no main window"
    return
  fi
  local window_ms=$(($(now_ms) - started))
  sample_memory "$pid" >"$HOME/memory.txt" &
  local sampler=$!
  [[ $kind == ad ]] && { add_file "$main" || echo "$shape: the file was not added" >&2; }

  local watch_end=$card_watch
  [[ $kind == offer ]] && watch_end=$offer_watch
  [[ $kind == ad ]] && watch_end=$ad_watch
  local feed_path=messages.xml
  [[ $kind == offer ]] && feed_path=appcast.xml
  [[ $kind == ad ]] && feed_path=banner.png
  # The watch begins when the feed is asked for (an ad's once the file is added): a loaded
  # machine may still be busy with the start's own work before.
  if [[ $kind != ad ]]; then
    while (($(now_ms) < started + (watch_end - 2) * 1000)) && [[ -z $(asked_at "/$shape/$feed_path") ]]; do
      sleep 0.05
    done
  fi
  local from log_before
  from=$(now_ms)
  log_before=$(log_bytes)
  # An ad's banner comes a moment after the file is added, which a loaded machine may take
  # long to do: its watch lasts at least 8 s.
  [[ $kind == ad ]] && watch_end=$((watch_end > (from - started) / 1000 + 8 ? watch_end : (from - started) / 1000 + 8))
  local watch_ms=$((started + watch_end * 1000 - $(now_ms)))
  "$wmping" "$main" "$(awk -v m="$watch_ms" 'BEGIN { print m / 1000 }')" >"$HOME/wmping.txt" &
  local watcher=$! offer_seen='' offer_height=''
  while kill -0 "$watcher" 2>/dev/null; do
    if [[ -z $offer_seen ]]; then
      local id
      id=$(xdotool search --onlyvisible --name '^Software Update$' 2>/dev/null | head -1) || true
      if [[ -n $id ]]; then
        offer_seen=$(now_ms)
        sleep 0.5
        offer_height=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^HEIGHT=//p')
      fi
    fi
    sleep 0.1
  done
  wait "$watcher" || true
  local ping_ms ping_at open
  read -r _ ping_ms _ ping_at _ _ _ open <"$HOME/wmping.txt"
  [[ $open == 1 ]] && ping_ms=">$ping_ms"
  ping_at=$(awk -v a="$ping_at" -v s="$started" -v f="$from" 'BEGIN { printf "%.1f", a + (f - s) / 1000 }')

  local shown=nothing usable=- shown_ms=- feed_at
  feed_at=$(asked_at "/$shape/$feed_path")
  if [[ -n $offer_seen ]]; then
    shown=offer
    [[ -n $feed_at ]] && shown_ms=$((offer_seen - feed_at))
    usable=no
    [[ -n $offer_height && $offer_height -le 1024 ]] && usable=yes
  fi
  local last_show
  last_show=$(awk -v p="/$shape/collect" 'index($3, p) && $3 ~ /ea=MessageShow/ { t = $1 } END { print t }' "$work/server.log")
  if [[ $kind == card && -n $last_show && -n $feed_at ]]; then
    shown=card
    shown_ms=$((last_show - feed_at))
  fi
  local middle_click=-
  if [[ $kind == ad && -n $feed_at ]]; then
    shown=ad
    usable=no
    (($(magenta_pixels "$main") > 500)) && usable=yes
    # A banner on the screen came by itself: a click waits for its sign that it takes input.
    [[ $usable == no ]] || takes_input "$main" banner || echo "$shape: the banner gave no sign" >&2
    middle_click=$(click_middle "$main")
  fi

  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  local rss peak cpu
  read -r rss peak cpu < <(awk -v t="${feed_at:-0}" -v hz="$(getconf CLK_TCK)" \
    '$1 <= t || !b { b = $2; c = $4 } { r = $2; h = $3; e = $4 }
    END { printf "%+.0f %+.0f %.2f\n", (r - b) / 1024, (h - b) / 1024, (e - c) / hz }' \
    "$HOME/memory.txt")

  local quit_ms close_ms again_ms=- again=''
  [[ -f $www/$shape/again-at-once ]] && again=$shape
  again_ads=$ads quit_app "$pid" "$main" "$quit_wait" "$again"
  local hits log_kb settings_kb
  hits=$(awk -v p="/$shape/collect" -v t="${feed_at:-0}" 'index($3, p) && $1 >= t { n++ } END { print n + 0 }' "$work/server.log")
  log_kb=$(kilobytes $(($(log_bytes) - log_before)))
  settings_kb=$(kilobytes "$(stat -c %s "$conf")")
  if [[ -f $www/$shape/again ]]; then
    started=$(now_ms)
    start_app "$shape" "$base/$shape/messages.xml" "$ads"
    await_again "$pid" "$started"
  fi
  echo "$shape gui_max_ms $ping_ms at_s $ping_at rss_mb $rss peak_mb $peak cpu_s $cpu shown_ms $shown_ms" \
    "quit_ms $quit_ms close_ms $close_ms hits $hits shown $shown usable $usable" \
    "middle_click $middle_click window_ms $window_ms log_kb $log_kb" \
    "settings_before_kb $settings_before settings_kb $settings_kb again_window_ms $again_ms"
}

shapes=("$@")
[[ ${#shapes[@]} -gt 0 ]] || mapfile -t shapes < <(ls "$www")
for shape in "${shapes[@]}"; do
  if [[ -d $www/$shape ]]; then
    run_shape "$shape"
  else
    echo "$shape unknown shape" >&2
  fi
done
