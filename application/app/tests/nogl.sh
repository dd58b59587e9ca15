#!/usr/bin/env bash
# The whole application where the display offers GLX but no OpenGL context can be made (here:
# the GL drivers are missing, as on a machine without its driver package): it draws its views
# in software instead of aborting at the first window.
#   nogl.sh <quillsonvex> <closewindow tool> <peers folder>
set -euo pipefail

app=$1
closewindow=$2
source "$(dirname "$0")/../../../scripts/lib/app-under-xvfb.sh"

quiet_desktop
mkdir -p "$HOME/no-gl-drivers"
export LIBGL_DRIVERS_PATH=$HOME/no-gl-drivers

"$app" --offline --lg "app=d" >>"$HOME/app.txt" 2>&1 &
pid=$!
main=$(window "Quill Sonvex") || fail "no main window"
agreement=$(window Agreement) || fail "no agreement dialog"
press "$agreement" Return
gone Agreement || fail "the agreement stayed"
sleep 2
kill -0 $pid 2>/dev/null || fail "the application ended with the agreement"
grep -q "drawn in software" "$HOME/app.txt" || fail "no note of software drawing"
"$closewindow" "$main"
ended $pid || fail "closing the window: exit status $?"
echo "ok: drawn in software without GL drivers"
