# Shared steps of the scripts that drive the whole application under Xvfb (xvfb-run -a) in
# the fresh HOME and XDG folders RunIsolated.cmake gives. Sourced; needs xdotool.

# Mesa's shader cache writes on threads of the lowest priority (SCHED_BATCH, nice 19), and
# closing the display waits for them: beside a loaded machine's work in the same session they
# hardly ran, and a quit took from seconds to minutes. A fresh HOME never reuses that cache.
export MESA_SHADER_CACHE_DISABLE=true

# The application's own output (Qt messages, scene graph facts) shows only when a step fails.
fail() {
  echo "FAIL: $*" >&2
  grep -v GL_EXTENSIONS "$HOME/app.txt" >&2 2>/dev/null || true
  exit 1
}

# Sound goes to the null ALSA device; pages the application opens are noted in
# $HOME/opened.txt, never shown.
quiet_desktop() {
  printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
  mkdir -p "$HOME/bin"
  cat >"$HOME/bin/xdg-open" <<SCRIPT
#!/bin/sh
echo "\$1" >>"$HOME/opened.txt"
SCRIPT
  chmod +x "$HOME/bin/xdg-open"
  export PATH=$HOME/bin:$PATH
}

opened() { cat "$HOME/opened.txt" 2>/dev/null || true; }

# Waits up to 3 minutes for a visible window whose whole name is $1; prints its id. (A plain
# build's first frame has come 35 s after its start at load 90; a sanitizer's is slower.)
window() {
  local id
  for _ in $(seq 1800); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits up to 90 s for the file dialog that window $1 opened (named as the main window, which
# it is not); prints its id. A sanitizer build under load takes longer than the other waits to
# build it.
file_dialog() { # <main window id>
  local id
  for _ in $(seq 900); do
    id=$(xdotool search --onlyvisible --name '^Quill Sonvex$' 2>/dev/null | grep -vx "$1" | head -1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits up to 2 minutes until no window named $1 is visible.
gone() {
  for _ in $(seq 1200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 2 minutes (or $2 s) for process $1 to end; its status is the process's (a quit
# has taken 18 s at load 90). A process that stays shows where its threads wait (when gdb is
# at hand).
ended() {
  for _ in $(seq $((${2:-120} * 10))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return; }
    sleep 0.1
  done
  if command -v gdb >/dev/null; then
    gdb -p "$1" -batch -ex "thread apply all bt 12" 2>/dev/null | grep -E '^(Thread|#)' >&2 || true
  fi
  fail "process $1 still running"
}

# Focuses window $1 and presses key $2. A window that search already sees may not take the
# focus yet (X answers BadMatch while it is being mapped), so this tries for up to 30 s, as
# long as the other waits: a sanitizer build maps its windows slowly.
press() { # <window id> <key>
  for _ in $(seq 150); do
    xdotool windowfocus --sync "$1" key "$2" 2>/dev/null && return 0
    sleep 0.2
  done
  fail "window $1 never took the focus for $2"
}

# What came by itself (an update's offer, question or notice, a card, the banner) takes no key
# or click for its first moment (Gui::ArrivalGuard), which begins when it is first drawn and
# which a loaded machine draws late. Its end is the application's sign that it takes input, a
# line of its log at debug level on the "app_Gui" channel (start it with --lg "app_Gui=d"):
# `Takes input: window <id> "<title>"`, or `Takes input: item "<name>" in window <id> "<title>"`.
# A step that presses into what came waits for that sign, never for a time of its own.

# The application's log in this HOME: every start's file, in the order they were opened.
app_log() {
  find "$XDG_DATA_HOME/quillsoft.example" -name 'app_*.log' -print0 2>/dev/null | sort -z |
    xargs -0r cat 2>/dev/null || true
}

# Marks how far the log has come: a sign counts only once logged after the last mark. A step
# marks before what it does brings the window.
mark_input() { input_mark=$(app_log | wc -l); }

# The signs logged since the mark.
signs() {
  app_log | tail -n +$((${input_mark:-0} + 1)) | grep -F '[ArrivalGuard] Takes input: ' || true
}

# Waits up to 2 minutes for the sign that window $1 (an id), or the item named $2 in it, takes
# input.
takes_input() { # <window id> [item name]
  local sign="Takes input: window $1 "
  [[ -n ${2:-} ]] && sign="Takes input: item \"$2\" in window $1 "
  for _ in $(seq 1200); do
    signs | grep -qF -- "$sign" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 2 minutes for the sign that a window whose whole name is $1 takes input; prints
# the id of the first one since the mark.
window_taking_input() { # <name>
  local id
  for _ in $(seq 1200); do
    id=$(signs | awk -v name="\"$1\"" '{
        at = index($0, "Takes input: window ")
        if (at && substr($0, length($0) - length(name) + 1) == name) {
          split(substr($0, at + 20), word, " ")
          print word[1]
          exit
        }
      }')
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Serves the application's feeds from the local nginx of the "http_peers" fixture, under a
# folder of this run's own so other tests' hits never count as ours. Sets access_log, base
# and tag (prefix $2 and a random number); addresses <tag> prints the options that point
# every service there. Removes the folder and ends leftover jobs on exit.
local_feeds() { # <peers folder> <tag prefix>
  source <(grep -E '^SONVEX_PEERS_(HTTP_PORT|DOCROOT)=' "$1/peers.env")
  access_log=$1/nginx-access.log
  base=http://127.0.0.1:$SONVEX_PEERS_HTTP_PORT
  tag=$2-$RANDOM$RANDOM
  mkdir -p "$SONVEX_PEERS_DOCROOT/$tag"
  printf '<ads><region><app><place id="main"/></app></region></ads>\n' \
    >"$SONVEX_PEERS_DOCROOT/$tag/advertisement.xml"
  printf '<messages><message><id>%s</id><content>Hello</content></message></messages>\n' "$2" \
    >"$SONVEX_PEERS_DOCROOT/$tag/messages.xml"
  printf '<rss xmlns:sparkle="https://quillsoft.example/xml-namespaces/sparkle"><channel/></rss>\n' \
    >"$SONVEX_PEERS_DOCROOT/$tag/appcast.xml"
  trap 'rm -rf "$SONVEX_PEERS_DOCROOT/$tag"; kill $(jobs -p) 2>/dev/null || true' EXIT
}

addresses() { # <tag>
  echo --appcast "$base/$1/appcast.xml" --messages "$base/$1/messages.xml" \
    --advertisement "$base/$1/advertisement.xml" --collector "$base/$1/collect" --probe "$base/$1/probe"
}
