#!/usr/bin/env bash
# The whole application whose home fills after its first frame (a download, the conversion's own
# output on the same disk): new text, a file dialog and a new row with its picture then make new
# shaders, which Mesa's shader cache, on, records in its index, and the application runs on and
# ends normally. The home is a small file system in a mount namespace of the test's own.
#   fullhome.sh <quillsonvex> <closewindow tool> <peers folder>
set -euo pipefail

if [[ -z ${FULLHOME_INSIDE:-} ]]; then
  if [[ $(id -u) != 0 ]] || ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skipped: no mount namespace of the test's own here"
    exit 0
  fi
  exec env FULLHOME_INSIDE=1 unshare --mount --propagation private -- bash "$0" "$@"
fi

app=$1
closewindow=$2
source "$(dirname "$0")/../../../scripts/lib/app-under-xvfb.sh"
# The application's own choice is what is tried here.
unset MESA_SHADER_CACHE_DISABLE MESA_GLSL_CACHE_DISABLE

# Mesa's cache lies in the home's .cache ($XDG_CACHE_HOME).
mount -t tmpfs -o size=48m,mode=0700 tmpfs "$HOME"
[[ $XDG_CACHE_HOME == "$HOME"/* ]] || fail "the cache is not in the home: $XDG_CACHE_HOME"
quiet_desktop
mkdir -p "$HOME/Documents"
ffmpeg -v error -f lavfi -i sine=duration=1 -f lavfi -i testsrc=size=160x120:duration=1 -shortest \
  -c:v mpeg4 -c:a aac "$HOME/Documents/clip.mp4" || fail "no clip"
# Its output lies outside the home, which fills.
applog() { cat "$TMPDIR/app.txt" 2>/dev/null || true; }

"$app" --offline --lg "app=d" >>"$TMPDIR/app.txt" 2>&1 &
pid=$!
main=$(window "Quill Sonvex") || fail "no main window"
agreement=$(window Agreement) || fail "no agreement dialog"
for _ in $(seq 1200); do applog | grep -q "has shown its first frame" && break; sleep 0.1; done
applog | grep -q "has shown its first frame" || fail "no first frame: $(applog)"
# Mesa maps the cache's index only while the cache is on; softpipe, which the address
# sanitizer's runs take, keeps no shader cache at all.
index=$XDG_CACHE_HOME/mesa_shader_cache/index
if [[ ${GALLIUM_DRIVER:-} != softpipe ]]; then
  grep -qF "$index" /proc/$pid/maps || fail "Mesa's shader cache is off"
fi
read -r blocks unit size < <(stat -c '%b %B %s' "$index")
(( blocks * unit >= size )) || fail "the cache's index has holes"

# Full to the last byte.
dd if=/dev/zero of="$HOME/filler" bs=64k 2>/dev/null && fail "the home never filled"
[[ $(stat -f -c %a "$HOME") == 0 ]] || fail "the home has room left"

press "$agreement" Return
gone Agreement || fail "the agreement stayed"
press "$main" ctrl+o
chooser=$(file_dialog "$main") || fail "Add Video showed no file dialog"
sleep 1
# Glyphs no frame has shown yet.
xdotool windowfocus --sync "$chooser" type "WQZ jyxk 7349 %&@ " || fail "the file dialog took no typing"
xdotool windowfocus --sync "$chooser" key ctrl+a BackSpace 2>/dev/null || true
xdotool windowfocus --sync "$chooser" type "clip.mp4" || fail "the file dialog took no typing"
press "$chooser" Return
# Its row, picture and title show; its output finds no room, which the row tells.
for _ in $(seq 300); do applog | grep -qi "no space left" && break; sleep 0.1; done
sleep 3
if ! kill -0 $pid 2>/dev/null; then
  status=0
  wait $pid || status=$?
  applog | tail -40 >&2
  fail "the application ended with status $status once its home was full"
fi

"$closewindow" "$main"
ended $pid || { status=$?; applog | tail -40 >&2; fail "closing the window: exit status $status"; }
echo "ok: the home filled after the first frame and the application ran on"
