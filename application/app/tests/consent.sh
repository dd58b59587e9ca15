#!/usr/bin/env bash
# Nothing talks to the maker's servers while the end-user agreement waits for the user, even
# past the moments the message feed (30 s) and the update check (10 s) would go out; once it
# is accepted, every service goes out: analytics, advertisement feed, message feed, appcast.
# Under Xvfb (xvfb-run -a), in the fresh HOME and XDG folders RunIsolated.cmake gives, with
# every service address pointed at the local nginx of the "http_peers" fixture.
#   consent.sh <quillsonvex> <closewindow tool> <peers folder>
set -euo pipefail

app=$1
closewindow=$2
peers=$3
source "$(dirname "$0")/../../../scripts/lib/app-under-xvfb.sh"

local_feeds "$peers" consent
quiet_desktop
# The second run, whose store page opens a second after start.
mkdir -p "$XDG_CONFIG_HOME/quillsoft.example"
printf '[Notification]\nrunCount=1\n' >"$XDG_CONFIG_HOME/quillsoft.example/Quill Sonvex.conf"

requested() { grep -q "GET /$tag/$1" "$access_log"; }

"$app" $(addresses "$tag") >>"$HOME/app.txt" 2>&1 &
pid=$!
main=$(window "Quill Sonvex") || fail "no main window"
agreement=$(window Agreement) || fail "no agreement dialog"
sleep 35
! grep -q "/$tag/" "$access_log" ||
  fail "requests while the agreement waited: $(grep "/$tag/" "$access_log")"
! grep -q "thanks-for-installing" "$HOME/opened.txt" 2>/dev/null ||
  fail "the thanks page opened while the agreement waited"
! grep -q "show-on-run" "$HOME/opened.txt" 2>/dev/null ||
  fail "the store page opened while the agreement waited"

press "$agreement" Return
for what in collect advertisement.xml messages.xml appcast.xml; do
  for _ in $(seq 300); do requested "$what" && break; sleep 0.1; done
  requested "$what" || fail "no $what request after acceptance"
done
grep -q "thanks-for-installing" "$HOME/opened.txt" || fail "no thanks page after acceptance"
for _ in $(seq 600); do grep -q "show-on-run-2" "$HOME/opened.txt" && break; sleep 0.1; done
grep -q "show-on-run-2" "$HOME/opened.txt" || fail "no store page after acceptance"

"$closewindow" "$main"
ended $pid || fail "closing the window: exit status $?"
echo "consent: all steps passed"
