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

source <(grep -E '^SONVEX_PEERS_(HTTP_PORT|DOCROOT)=' "$peers/peers.env")
access_log=$peers/nginx-access.log
base=http://127.0.0.1:$SONVEX_PEERS_HTTP_PORT
quiet_desktop

tag=consent-$RANDOM$RANDOM
mkdir -p "$SONVEX_PEERS_DOCROOT/$tag"
printf '<ads><region><app><place id="main"/></app></region></ads>\n' \
  >"$SONVEX_PEERS_DOCROOT/$tag/advertisement.xml"
printf '<messages><message><id>consent</id><content>Hello</content></message></messages>\n' \
  >"$SONVEX_PEERS_DOCROOT/$tag/messages.xml"
printf '<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel/></rss>\n' \
  >"$SONVEX_PEERS_DOCROOT/$tag/appcast.xml"
trap 'rm -rf "$SONVEX_PEERS_DOCROOT/$tag"; kill $(jobs -p) 2>/dev/null || true' EXIT

requested() { grep -q "GET /$tag/$1" "$access_log"; }

"$app" --appcast "$base/$tag/appcast.xml" --messages "$base/$tag/messages.xml" \
  --advertisement "$base/$tag/advertisement.xml" --collector "$base/$tag/collect" \
  --probe "$base/$tag/probe" >>"$HOME/app.txt" 2>&1 &
pid=$!
main=$(window "Quill Sonvex") || fail "no main window"
agreement=$(window Agreement) || fail "no agreement dialog"
sleep 35
! grep -q "/$tag/" "$access_log" ||
  fail "requests while the agreement waited: $(grep "/$tag/" "$access_log")"
! grep -q "thanks-for-installing" "$HOME/opened.txt" 2>/dev/null ||
  fail "the thanks page opened while the agreement waited"

press "$agreement" Return
for what in collect advertisement.xml messages.xml appcast.xml; do
  for _ in $(seq 300); do requested "$what" && break; sleep 0.1; done
  requested "$what" || fail "no $what request after acceptance"
done
grep -q "thanks-for-installing" "$HOME/opened.txt" || fail "no thanks page after acceptance"

"$closewindow" "$main"
ended $pid || fail "closing the window: exit status $?"
echo "consent: all steps passed"
