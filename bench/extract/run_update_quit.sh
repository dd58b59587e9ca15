#!/usr/bin/env bash
# Ctrl+Q during an update's extraction, as a user meets it: the whole application under Xvfb
# in fresh HOME, XDG and temporary folders, its feed and an update of one 3.9 GiB entry of
# zeros (softwareupdate/tests/large_entry_zip.py) served on 127.0.0.1. The silent check 10 s
# after the start opens the offer, Return takes it; once the entry is being written, Ctrl+Q
# goes to the main window and a second start follows at once. Prints one line per run:
#   update-extract-quit quit_ms <Ctrl+Q to the end of the process, ">N" when it outlived the
#   wait> again_window_ms <from the second start to its main window; "none" when it ended
#   without one>
#   bench/extract/run_update_quit.sh <Release build folder> [runs]
# Needs the target quillsonvex, and xvfb-run, xdotool and python3.
set -euo pipefail

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

build=$(realpath "$1")
runs=${2:-3}
root=$(realpath "$(dirname "$0")/../..")
app=$build/application/app/quillsonvex
[[ -x $app ]] || { echo "missing $app" >&2; exit 1; }
quit_wait=60

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www"
python3 "$root/softwareupdate/tests/large_entry_zip.py" "$work/www/large.zip" 3900
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/www" "$port" >/dev/null 2>&1 &
base=http://127.0.0.1:$port
{
  printf '<rss xmlns:sparkle="https://quillsoft.example/xml-namespaces/sparkle"><channel>'
  printf '<item><title>Quill Sonvex 9.1</title><sparkle:version>9.1.0.0</sparkle:version>'
  printf '<enclosure url="%s/large.zip" sparkle:sha256="%s"/></item></channel></rss>\n' "$base" \
    "$(sha256sum "$work/www/large.zip" | cut -d' ' -f1)"
} >"$work/www/appcast.xml"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# shellcheck source=/dev/null
source "$root/scripts/lib/app-under-xvfb.sh"

now_ms() { date +%s%3N; }

start_app() {
  "$app" --appcast "$base/appcast.xml" --messages "$base/none.xml" \
    --advertisement "$base/none.xml" --collector "$base/collect" --probe "$base/probe" \
    --lg "app_Gui=d" >>"$HOME/app.txt" 2>&1 &
}

for ((run = 1; run <= runs; run++)); do
  export HOME=$work/home-$run
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  export TMPDIR=$HOME/tmp SONVEX_INSTANCE_SYSTEM_ROOT=$HOME
  mkdir -p "$XDG_CONFIG_HOME/quillsoft.example" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
  printf '[Agreement]\neula_v1=true\n' >"$XDG_CONFIG_HOME/quillsoft.example/Quill Sonvex.conf"
  quiet_desktop
  updates="$XDG_DATA_HOME/quillsoft.example/Quill Sonvex/Quill Sonvex/SoftwareUpdate"

  mark_input
  start_app
  pid=$!
  # The offer comes by itself: Return once it takes input.
  if ! main=$(window "Quill Sonvex") || ! offer=$(window_taking_input "Software Update"); then
    echo "update-extract-quit no main window or no offer"
    kill "$pid"
    continue
  fi
  press "$offer" Return
  for _ in $(seq 600); do
    [[ -n $(find "$updates" -name large.bin -size +1M 2>/dev/null) ]] && break
    sleep 0.1
  done

  asked=$(now_ms)
  timeout 5 xdotool windowfocus --sync "$main" key ctrl+q 2>/dev/null || true
  started=$(now_ms)
  start_app
  again=$!
  quit_ms=">$((quit_wait * 1000))"
  while (($(now_ms) < asked + quit_wait * 1000)); do
    kill -0 "$pid" 2>/dev/null || { quit_ms=$(($(now_ms) - asked)); break; }
    sleep 0.02
  done
  again_ms=none
  for _ in $(seq 600); do
    # By the process: a start that connects once the ended copy has let go of the display
    # may be given its window's very id.
    if xdotool search --onlyvisible --pid "$again" --name '^Quill Sonvex$' >/dev/null 2>&1; then
      again_ms=$(($(now_ms) - started))
      break
    fi
    kill -0 "$again" 2>/dev/null || break
    sleep 0.05
  done
  kill "$pid" "$again" 2>/dev/null || true
  wait "$pid" "$again" 2>/dev/null || true
  echo "update-extract-quit quit_ms $quit_ms again_window_ms $again_ms"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
