#!/usr/bin/env bash
# Ctrl+Q while the network hangs: every service address points at a local server that takes
# requests and never answers, sends a byte a second, or never takes the connection. The
# process ends within QUIT_BOUND_MS of Ctrl+Q whatever the server does (without the network
# it ends in 1-2 s on a loaded machine; a download held it for its time-out of 15 s), and a
# start made at once after Ctrl+Q shows its window only when the ending process has gone.
# Under Xvfb (xvfb-run -a), in the fresh HOME and XDG folders RunIsolated.cmake gives.
#   quit.sh <quillsonvex> <closewindow tool> <peers folder (unused)>
set -euo pipefail

app=$1
here=$(dirname "$0")
source "$here/../../../scripts/lib/app-under-xvfb.sh"
bound=${QUIT_BOUND_MS:-2000}

quiet_desktop
mkdir -p "$XDG_CONFIG_HOME/quillsoft.example"
printf '[Agreement]\neula_v1=true\n' >"$XDG_CONFIG_HOME/quillsoft.example/Quill Sonvex.conf"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

now_ms() { date +%s%3N; }

# How many starts so far have loaded FFmpeg (a second after their first frame, on the GUI
# thread: a Ctrl+Q meanwhile would wait for it, network or not).
ffmpeg_loads() { find "$XDG_DATA_HOME" -name 'app_*.log' -exec cat {} + 2>/dev/null | grep -c "FFmpeg loaded" || true; }

# Main windows other than $1.
other_window() {
  xdotool search --onlyvisible --name '^Quill Sonvex$' 2>/dev/null | grep -vx "$1" | head -1
}

for shape in silent trickle unaccepting; do
  requests=$HOME/$shape-requests.txt
  : >"$requests"
  # The message feed has a server of its own: a handshake waiting for the one that never
  # accepts is then the feed's.
  servers=()
  for role in feed rest; do
    rm -f "$HOME/$role.port"
    python3 "$here/hanging_server.py" "$shape" "$HOME/$role.port" "$requests" &
    servers+=($!)
  done
  for role in feed rest; do
    for _ in $(seq 300); do [[ -s $HOME/$role.port ]] && break; sleep 0.1; done
    [[ -s $HOME/$role.port ]] || fail "$shape: the server did not start"
  done
  feed_port=$(<"$HOME/feed.port")
  base=http://127.0.0.1:$(<"$HOME/rest.port")
  addresses=(--appcast "$base/appcast.xml" --messages "http://127.0.0.1:$feed_port/messages.xml"
    --advertisement "$base/advertisement.xml" --collector "$base/collect" --probe "$base/probe")

  loads=$(ffmpeg_loads)
  "$app" "${addresses[@]}" >>"$HOME/app.txt" 2>&1 &
  first=$!
  main=$(window "Quill Sonvex") || fail "$shape: no main window"
  # The message feed goes out 30 s after the start, on a worker of Qt's global pool (which the
  # application object waits for as it goes); the server that never accepts sees nothing.
  if [[ $shape == unaccepting ]]; then
    for _ in $(seq 600); do
      [[ -n $(ss -Htn state syn-sent "( dport = :$feed_port )") ]] && break
      sleep 0.1
    done
    [[ -n $(ss -Htn state syn-sent "( dport = :$feed_port )") ]] ||
      fail "$shape: the message feed did not try to connect"
    sleep 1
  else
    for _ in $(seq 600); do grep -q messages.xml "$requests" && break; sleep 0.1; done
    grep -q messages.xml "$requests" || fail "$shape: the message feed was not asked for"
    sleep 1
  fi
  kill -0 $first 2>/dev/null || fail "$shape: the application ended by itself"

  press "$main" ctrl+q
  asked=$(now_ms)
  # Started as a user would start it again at once: it must not show a window beside the
  # process that is still ending.
  "$app" "${addresses[@]}" >>"$HOME/app.txt" 2>&1 &
  second=$!
  while kill -0 $first 2>/dev/null; do
    (($(now_ms) - asked <= bound)) || fail "$shape: still running $bound ms after Ctrl+Q"
    [[ -z $(other_window "$main") ]] || fail "$shape: a second window beside the ending process"
    sleep 0.05
  done
  took=$(($(now_ms) - asked))
  ((took <= bound)) || fail "$shape: ended $took ms after Ctrl+Q"
  wait $first || fail "$shape: Ctrl+Q: exit status $?"
  echo "$shape: ended $took ms after Ctrl+Q"

  again=$(window "Quill Sonvex") || fail "$shape: the start made during the quit showed no window"
  kill -0 $second 2>/dev/null || fail "$shape: the start made during the quit ended"
  for _ in $(seq 300); do (($(ffmpeg_loads) > loads + 1)) && break; sleep 0.1; done
  press "$again" ctrl+q
  asked=$(now_ms)
  ended $second 10 || fail "$shape: the later start's Ctrl+Q: exit status $?"
  took=$(($(now_ms) - asked))
  ((took <= bound)) || fail "$shape: the later start ended $took ms after Ctrl+Q"
  kill "${servers[@]}"
  wait "${servers[@]}" 2>/dev/null || true
done
echo "quit: all steps passed"
