#!/usr/bin/env bash
# Ctrl+Q while the network hangs: every service address points at a local server that takes
# requests and never answers, sends a byte a second, or never takes the connection, and the
# request under way when Ctrl+Q comes is the message feed's or an advertisement's banner
# (one row each). The process ends within QUIT_BOUND_MS of Ctrl+Q whatever the server does,
# and a start made at once after Ctrl+Q shows its window only when the ending process has
# gone. The feeds' time-out is stretched to ten minutes (SONVEX_TEST_FEED_TIMEOUT_MS), as long
# as the decode's hold below: what the bound tells apart is a quit held by a download or a
# decode (ten minutes) from a loaded machine's slow one (a quiet one ends in 0.1 s, one at
# load 90 in up to 18 s, its render thread compiling shaders while the window closes).
# Then the quit against what the process cannot stop or hurry: a banner's decode held for ten
# minutes (SONVEX_TEST_DETACHED_HOLD_MS) does not hold the process; a start made while the
# process is held between the decision to quit and the end of its loop (it stops itself there:
# SONVEX_TEST_STOP_AT_QUIT) is not handed to the ending process but shows its own window once
# that process has gone, after a notice when the hold outlasts the start's unannounced wait.
# Under Xvfb (xvfb-run -a), in the fresh HOME and XDG folders RunIsolated.cmake gives; the
# advertisement feed that names the banner comes from the local nginx of the peers folder.
#   quit.sh <quillsonvex> <closewindow tool> <peers folder>
set -euo pipefail

app=$1
peers=$3
here=$(dirname "$0")
source "$here/../../../scripts/lib/app-under-xvfb.sh"
bound=${QUIT_BOUND_MS:-60000}
export SONVEX_TEST_FEED_TIMEOUT_MS=600000

quiet_desktop
local_feeds "$peers" quit
conf="$XDG_CONFIG_HOME/quillsoft.example/Quill Sonvex.conf"
mkdir -p "$XDG_CONFIG_HOME/quillsoft.example" "$HOME/Documents"
# Advertisements are asked for from the third run on.
printf '[Agreement]\neula_v1=true\n[Notification]\nrunCount=5\n' >"$conf"
# Added with Ctrl+O, it asks for an advertisement and converts nothing (a conversion under way
# would make Ctrl+Q ask first).
echo "not a video" >"$HOME/Documents/clip.mp4"

now_ms() { date +%s%3N; }

# How many starts so far have loaded FFmpeg (a second after their first frame, on the GUI
# thread: a Ctrl+Q meanwhile would wait for it, network or not).
ffmpeg_loads() { find "$XDG_DATA_HOME" -name 'app_*.log' -exec cat {} + 2>/dev/null | grep -c "FFmpeg loaded" || true; }

# Main windows other than $1.
other_window() {
  xdotool search --onlyvisible --name '^Quill Sonvex$' 2>/dev/null | grep -vx "$1" | head -1
}

# Adds the clip through Ctrl+O and the file dialog of main window $1.
add_clip() {
  local chooser=
  press "$1" ctrl+o
  for _ in $(seq 900); do
    chooser=$(other_window "$1") && [[ -n $chooser ]] && break
    sleep 0.1
  done
  [[ -n $chooser ]] || return 1
  sleep 1
  xdotool windowfocus --sync "$chooser" type "clip.mp4" || return 1
  press "$chooser" Return
  gone_other "$1"
}

# Waits up to 30 s until main window $1 is the only one.
gone_other() {
  for _ in $(seq 300); do
    [[ -z $(other_window "$1") ]] && return 0
    sleep 0.1
  done
  return 1
}

# Ctrl+Q to the first start ($first, main window $main; $name in messages), then a start with
# "${addresses[@]}" as soon as the window is gone: the first ends within $1 ms of Ctrl+Q, never
# beside a window of the second, and the second shows its window and ends within the bound of
# its own Ctrl+Q. $loads: the FFmpeg loads before the first start.
quit_then_start_again() { # <bound in ms>
  local limit=$1 asked took second again
  press "$main" ctrl+q
  asked=$(now_ms)
  # Started again as a user would once the window is gone: it must not show a window beside
  # the process that is still ending. (Before the key is taken the process is not ending yet:
  # a start then hands its command line over, which a sanitizer build's slow key reaches.)
  while xdotool search --onlyvisible --name '^Quill Sonvex$' 2>/dev/null | grep -qx "$main"; do
    (($(now_ms) - asked <= limit)) || fail "$name: the window still shown $limit ms after Ctrl+Q"
    sleep 0.02
  done
  "$app" "${addresses[@]}" >>"$HOME/app.txt" 2>&1 &
  second=$!
  while kill -0 $first 2>/dev/null; do
    (($(now_ms) - asked <= limit)) || fail "$name: still running $limit ms after Ctrl+Q"
    [[ -z $(other_window "$main") ]] || fail "$name: a second window beside the ending process"
    sleep 0.05
  done
  took=$(($(now_ms) - asked))
  ((took <= limit)) || fail "$name: ended $took ms after Ctrl+Q"
  wait $first || fail "$name: Ctrl+Q: exit status $?"
  echo "$name: ended $took ms after Ctrl+Q"

  again=$(window "Quill Sonvex") || fail "$name: the start made during the quit showed no window"
  kill -0 $second 2>/dev/null || fail "$name: the start made during the quit ended"
  quit_second "$again" $second
}

# Ctrl+Q to main window $1 of a later start $2, once it has loaded FFmpeg.
quit_second() {
  local asked took
  for _ in $(seq 600); do (($(ffmpeg_loads) > loads + 1)) && break; sleep 0.1; done
  press "$1" ctrl+q
  asked=$(now_ms)
  ended $2 $((bound / 1000)) || fail "$name: the later start's Ctrl+Q: exit status $?"
  took=$(($(now_ms) - asked))
  ((took <= bound)) || fail "$name: the later start ended $took ms after Ctrl+Q"
}

# <request under way at Ctrl+Q> <server>
rows=("messages silent" "messages trickle" "messages unaccepting"
  "banner silent" "banner trickle" "banner unaccepting")
for row in "${rows[@]}"; do
  read -r request shape <<<"$row"
  name="$request/$shape"
  requests=$HOME/$shape-requests.txt
  : >"$requests"
  # The request under way has a server of its own: a handshake waiting for the one that never
  # accepts is then that request's.
  servers=()
  for role in hang rest; do
    rm -f "$HOME/$role.port"
    python3 "$here/hanging_server.py" "$shape" "$HOME/$role.port" "$requests" &
    servers+=($!)
  done
  for role in hang rest; do
    for _ in $(seq 600); do [[ -s $HOME/$role.port ]] && break; sleep 0.1; done
    [[ -s $HOME/$role.port ]] || fail "$name: the server did not start"
  done
  hang_port=$(<"$HOME/hang.port")
  hang=http://127.0.0.1:$hang_port
  rest=http://127.0.0.1:$(<"$HOME/rest.port")
  if [[ $request == messages ]]; then
    path=/messages.xml
    messages=$hang$path
    ads=$rest/advertisement.xml
  else
    path=/$tag/banner.png
    messages=$rest/messages.xml
    ads=$base/$tag/$shape-advertisement.xml
    printf '<ads><region><app><place><ad id="h1" rate="1"><url>https://127.0.0.1/ad</url><text>Try it</text><bannerurl>%s</bannerurl></ad></place></app></region></ads>\n' \
      "$hang$path" >"$SONVEX_PEERS_DOCROOT/$tag/$shape-advertisement.xml"
  fi
  addresses=(--appcast "$rest/appcast.xml" --messages "$messages" --advertisement "$ads"
    --collector "$rest/collect" --probe "$rest/probe")

  loads=$(ffmpeg_loads)
  "$app" "${addresses[@]}" >>"$HOME/app.txt" 2>&1 &
  first=$!
  main=$(window "Quill Sonvex") || fail "$name: no main window"
  # The message feed goes out 30 s after the start, on a worker of Qt's global pool (which the
  # application object waits for as it goes); a banner is asked for when a file is added,
  # after the advertisement feed has come (a moment after the start) and FFmpeg has loaded.
  # Either way Ctrl+Q comes once FFmpeg has loaded: a loaded machine's first frame comes so
  # late that the load (seconds then) may still be under way when the feed goes out.
  for _ in $(seq 600); do (($(ffmpeg_loads) > loads)) && break; sleep 0.1; done
  (($(ffmpeg_loads) > loads)) || fail "$name: FFmpeg did not load"
  if [[ $request == banner ]]; then
    for _ in $(seq 600); do grep -q "/$tag/$shape-advertisement.xml" "$access_log" && break; sleep 0.1; done
    add_clip "$main" || fail "$name: the clip was not added"
  fi
  # The server that never accepts sees nothing.
  if [[ $shape == unaccepting ]]; then
    for _ in $(seq 600); do
      [[ -n $(ss -Htn state syn-sent "( dport = :$hang_port )") ]] && break
      sleep 0.1
    done
    [[ -n $(ss -Htn state syn-sent "( dport = :$hang_port )") ]] ||
      fail "$name: the request did not try to connect"
    sleep 1
  else
    for _ in $(seq 600); do grep -qF " $path" "$requests" && break; sleep 0.1; done
    grep -qF " $path" "$requests" || fail "$name: $path was not asked for"
    sleep 1
  fi
  kill -0 $first 2>/dev/null || fail "$name: the application ended by itself"

  quit_then_start_again $bound
  kill "${servers[@]}"
  wait "${servers[@]}" 2>/dev/null || true
done

# The quit against what the process cannot stop or hurry, all feeds served at once.
addresses=($(addresses "$tag"))
printf '<ads><region><app><place><ad id="p1" rate="1"><url>https://127.0.0.1/ad</url><text>Try it</text><bannerurl>%s</bannerurl></ad></place></app></region></ads>\n' \
  "$base/$tag/banner.png" >"$SONVEX_PEERS_DOCROOT/$tag/advertisement.xml"
ffmpeg -v error -f lavfi -i color=c=0xff00ff:s=300x60 -frames:v 1 "$SONVEX_PEERS_DOCROOT/$tag/banner.png"

# Starts the first copy with the environment given ("NAME=value"...) and waits for its window.
start_first() {
  loads=$(ffmpeg_loads)
  env "$@" "$app" "${addresses[@]}" >>"$HOME/app.txt" 2>&1 &
  first=$!
  main=$(window "Quill Sonvex") || fail "$name: no main window"
}

# A banner's decode that cannot be stopped. The banner is asked for when a file is added, after
# the advertisement feed and FFmpeg; its download ends at once and its decode is held.
name="banner decode held"
start_first SONVEX_TEST_DETACHED_HOLD_MS=600000
for _ in $(seq 600); do (($(ffmpeg_loads) > loads)) && break; sleep 0.1; done
for _ in $(seq 600); do grep -q "/$tag/advertisement.xml" "$access_log" && break; sleep 0.1; done
add_clip "$main" || fail "$name: the clip was not added"
for _ in $(seq 600); do grep -q "/$tag/banner.png" "$access_log" && break; sleep 0.1; done
grep -q "/$tag/banner.png" "$access_log" || fail "$name: the banner was not asked for"
sleep 1
quit_then_start_again $bound

# Stops the first copy where the quit is decided (it stops itself there) and starts a second.
quit_and_hold() {
  start_first SONVEX_TEST_STOP_AT_QUIT=1
  for _ in $(seq 600); do (($(ffmpeg_loads) > loads)) && break; sleep 0.1; done
  press "$main" ctrl+q
  for _ in $(seq 600); do grep -q '^State:.*stopped' /proc/$first/status 2>/dev/null && break; sleep 0.1; done
  grep -q '^State:.*stopped' /proc/$first/status || fail "$name: the quit was not held"
  "$app" "${addresses[@]}" >>"$HOME/app.txt" 2>&1 &
  second=$!
}

# Lets the held first copy go on: it ends within the bound, then the second shows its window.
release_held() {
  local asked took
  kill -CONT $first
  asked=$(now_ms)
  ended $first $((bound / 1000)) || fail "$name: the held process: exit status $?"
  took=$(($(now_ms) - asked))
  ((took <= bound)) || fail "$name: ended $took ms after it went on"
  again=$(window "Quill Sonvex") || fail "$name: no main window once the ending process had gone"
}

# Held between the decision to quit and the end of the loop, as a loaded machine's window
# teardown holds it: a start in that moment is not handed to the ending process.
name="start between the decision to quit and the loop's end"
quit_and_hold
# A start that hands its command line over ends within this.
sleep 3
kill -0 $second 2>/dev/null || fail "$name: the start was handed to the ending process and ended"
release_held
quit_second "$again" $second
echo "$name: its window once the ending process had gone"

# Held for longer than a start waits unannounced (10 s): the start shows a notice as long as it
# waits, and its main window once the ending process has gone.
name="start while the ending process is held"
quit_and_hold
window "Quill Sonvex is still closing" >/dev/null || fail "$name: no notice while the start waits"
[[ -z $(other_window "$main") ]] || fail "$name: a main window beside the held process"
release_held
gone "Quill Sonvex is still closing" || fail "$name: the notice stayed over the main window"
quit_second "$again" $second
echo "$name: notice, then the main window"
echo "quit: all steps passed"
