#!/usr/bin/env bash
# The update check as a new user meets it: the whole application under Xvfb (xvfb-run -a), in
# the fresh HOME and XDG folders RunIsolated.cmake gives, its feed served over HTTPS by the
# "http_peers" fixture's nginx and trusted through the test CA. Screenshots of each step are
# kept in the artefact folder.
#   ui_check.sh <quillsonvex> <closewindow tool> <peers folder> <artefact folder>
set -euo pipefail

app=$1
closewindow=$2
peers=$3
artefacts=$4
source "$(dirname "$0")/../../scripts/lib/app-under-xvfb.sh"
source "$(dirname "$0")/update_steps.sh"

prepare_run "$peers"

tag=ui-check-$RANDOM$RANDOM
feed=$SONVEX_PEERS_DOCROOT/$tag/appcast.xml
mkdir -p "$(dirname "$feed")"
trap 'rm -rf "$SONVEX_PEERS_DOCROOT/$tag"; kill $(jobs -p) 2>/dev/null || true' EXIT
http=http://127.0.0.1:$SONVEX_PEERS_HTTP_PORT
download_page=https://127.0.0.1/$tag/download-page

item() { # <version> <notes> -- a manual offer (no archive) for every platform
  printf '<rss xmlns:sparkle="https://quillsoft.example/xml-namespaces/sparkle"><channel>'
  printf '<item><title>Quill Sonvex %s</title><link>%s</link>' "$1" "$download_page"
  printf '<description><![CDATA[%s]]></description>' "$2"
  printf '<sparkle:version>%s</sparkle:version>' "$1"
  printf '<enclosure sparkle:minimumSystemVersion="22.04"/></item></channel></rss>\n'
}


# The first silent check, 10 s after the start, finds nothing newer and shows nothing; the
# steps wait for its end, so that each feed below is read by the user's own check.
item 0.1.0.0 '<p>old</p>' >"$feed"
"$app" --appcast "https://127.0.0.1:$SONVEX_PEERS_HTTPS_PORT/$tag/appcast.xml" \
  --messages "$http/$tag/none.xml" --advertisement "$http/$tag/none.xml" \
  --collector "$http/$tag/collect" --probe "$http/$tag/probe" --lg "app_Gui=d" >>"$HOME/app.txt" 2>&1 &
pid=$!
main=$(window "Quill Sonvex") || fail "no main window"
for _ in $(seq 900); do grep -qF "no update available" "$HOME/app.txt" && break; sleep 0.1; done
grep -qF "no update available" "$HOME/app.txt" || fail "the silent check did not end"
sleep 1
item 9.1.0.0 '<p>New in 9.1:</p><ul><li>Faster <b>conversion</b></li></ul><img src="file:///etc/hosts">' \
  >"$feed"

# 1. A manual offer: its notes with the requirement band; "Download Update" (the default
# button) opens the download page and closes the offer.
# (The local feed answers too fast to catch "Checking for update..."; the controller's own
# tests hold that state.)
offer=$(check_for_updates) || fail "no offer"
shot 1-offer
before=$(opened | wc -l)
press "$offer" Return
gone "Software Update" || fail "the offer stayed after Download Update"
for _ in $(seq 600); do [[ $(opened | wc -l) -gt $before ]] && break; sleep 0.1; done
opened | tail -1 | grep -qxF "$download_page" || fail "download page not opened: $(opened)"

# 2. A broken feed: the failure notice; "View Site" (its default) opens the site.
printf '<rss><channel><item>' >"$feed"
notice=$(check_for_updates) || fail "no failure notice"
shot 2-failure
before=$(opened | wc -l)
press "$notice" Return
gone "Software Update" || fail "the failure notice stayed"
for _ in $(seq 600); do [[ $(opened | wc -l) -gt $before ]] && break; sleep 0.1; done
opened | tail -1 | grep -q "^http://www.quillsoft.example" || fail "site not opened: $(opened)"

# 3. Nothing newer: "You're up-to-date!" with a single OK, which opens nothing.
item 0.1.0.0 '<p>old</p>' >"$feed"
notice=$(check_for_updates) || fail "no up-to-date notice"
shot 3-up-to-date
before=$(opened | wc -l)
press "$notice" Return
gone "Software Update" || fail "the up-to-date notice stayed"
sleep 1
[[ $(opened | wc -l) -eq $before ]] || fail "the up-to-date notice opened a page: $(opened)"

"$closewindow" "$main"
ended $pid || fail "exit status $?"
echo "ui check: all steps passed; screenshots in $artefacts"
