#!/usr/bin/env bash
# The whole application against hostile feeds, as a user meets them: each shape is served by
# python's http.server on 127.0.0.1 to a fresh start under Xvfb (its own HOME and XDG
# folders, the agreement accepted). wmping watches the main window from the third second to
# the 42nd, which holds the silent update check (10 s after the start: the offer opens) and
# the first message download (30 s: the card shows); then the main window is asked to close
# as a window manager's close button does.
#
#   bench/feedviews/run_feed_app.sh <Release build folder> [shape...]
#
# Prints per shape: "<shape> gui max_ms <longest unanswered ping> at_s <when> pings <n> close_ms
# <from the close request to the end of the process> shown <card|offer|nothing>".
# Needs the targets quillsonvex, app_closewindow and wmping.
set -euo pipefail

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

build=$(realpath "$1")
shift
root=$(realpath "$(dirname "$0")/../..")
app=$build/application/app/quillsonvex
closewindow=$build/application/app/tests/app_closewindow
wmping=$build/bench/feedviews/wmping
for f in "$app" "$closewindow" "$wmping"; do
  [[ -x $f ]] || { echo "missing $f" >&2; exit 1; }
done

work=$(mktemp -d)
www=$work/www
mkdir -p "$www"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# One folder per shape: messages.xml and appcast.xml (a manual offer of 9.1 for every
# platform, with the notes and the minimum system version of the shape).
python3 - "$www" <<'PY'
import os, sys
from xml.sax.saxutils import escape, quoteattr
www = sys.argv[1]
mark = '\u0301'
messages = {
    'content-1MiB-of-a': ('News', 'a' * 1000000),
    'content-1MiB-of-short-words': ('News', 'ab ' * 333333),
    'title-500000-characters': ('T' * 500000, 'Body'),
    'content-30000-marks-on-one-letter': ('News', 'a' + mark * 30000),
    'message-ordinary': ('News', 'New formats and a faster start.'),
}
offers = {
    'requirement-200000-letters': ('v' * 200000, '<p>notes</p>'),
    'requirement-50000-b-as-text': ('<b>' * 50000, '<p>notes</p>'),
    'requirement-300000-words': ('ab ' * 300000, '<p>notes</p>'),
    'note-30000-marks-on-one-letter': ('22.04', 'a' + mark * 30000),
    'note-10000-marks-on-one-letter': ('22.04', 'a' + mark * 10000),
    'note-10000-marks-over-500-letters': ('22.04', ('a' + mark * 20) * 500),
    'offer-ordinary': ('22.04', '<p>Faster <b>conversion</b></p>'),
}
def write(shape, messages_xml, appcast_xml):
    os.makedirs(os.path.join(www, shape))
    for name, text in (('messages.xml', messages_xml), ('appcast.xml', appcast_xml)):
        with open(os.path.join(www, shape, name), 'w', encoding='utf-8') as f:
            f.write(text)
empty_feed = '<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel/></rss>\n'
for shape, (title, content) in messages.items():
    write(shape, '<messages><message><id>%s</id><title>%s</title><content>%s</content>'
                 '</message></messages>\n' % (shape, escape(title), escape(content)), empty_feed)
for shape, (version, notes) in offers.items():
    write(shape, '<messages/>\n',
          '<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>'
          '<item><title>Quill Sonvex 9.1</title><link>https://127.0.0.1/download</link>'
          '<description>%s</description><sparkle:version>9.1.0.0</sparkle:version>'
          '<enclosure sparkle:minimumSystemVersion=%s/></item></channel></rss>\n'
          % (escape(notes), quoteattr(version)))
PY

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$www" "$port" >"$work/server.log" 2>&1 &
base=http://127.0.0.1:$port

shapes=("$@")
[[ ${#shapes[@]} -gt 0 ]] || mapfile -t shapes < <(ls "$www")

for shape in "${shapes[@]}"; do
  export HOME=$work/home-$shape
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  mkdir -p "$XDG_CONFIG_HOME/quillsoft.example" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  printf '[Agreement]\neula_v1=true\n' >"$XDG_CONFIG_HOME/quillsoft.example/Quill Sonvex.conf"
  # shellcheck source=/dev/null
  source "$root/scripts/lib/app-under-xvfb.sh"
  quiet_desktop

  "$app" --appcast "$base/$shape/appcast.xml" --messages "$base/$shape/messages.xml" \
    --advertisement "$base/none.xml" --collector "$base/collect" --probe "$base/probe" \
    >>"$HOME/app.txt" 2>&1 &
  pid=$!
  main=$(window "Quill Sonvex") || fail "$shape: no main window"
  sleep 3
  gui=$("$wmping" "$main" 39)
  shown=nothing
  xdotool search --onlyvisible --name '^Software Update$' >/dev/null 2>&1 && shown=offer
  grep -q "GET /$shape/messages.xml" "$work/server.log" && [[ $shown == nothing ]] &&
    [[ $shape == content-* || $shape == title-* || $shape == message-* ]] && shown=card
  start=$(date +%s%N)
  "$closewindow" "$main"
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  if kill -0 "$pid" 2>/dev/null; then
    close="more than 3000"
    kill "$pid"
  else
    close=$((($(date +%s%N) - start) / 1000000))
  fi
  wait "$pid" 2>/dev/null || true
  echo "$shape gui $gui close_ms $close shown $shown"
done
