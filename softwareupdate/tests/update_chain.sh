#!/usr/bin/env bash
# An update taken end to end as a user takes it: the whole application under Xvfb (xvfb-run
# -a), in the fresh HOME and XDG folders RunIsolated.cmake gives, its feed served over HTTPS
# by the "http_peers" fixture's nginx, the archive by nginx or, slowly or cut short, by the
# test's own archive peer on 127.0.0.1. Screenshots of each step are kept in the artefact
# folder.
#   update_chain.sh <quillsonvex> <closewindow tool> <archive peer> <peers folder> <artefacts>
set -euo pipefail

app=$1
closewindow=$2
archive_peer=$3
peers=$4
artefacts=$5
source "$(dirname "$0")/../../scripts/lib/app-under-xvfb.sh"
source "$(dirname "$0")/update_steps.sh"

prepare_run "$peers"
# What comes by itself (the offer, the question, each notice) takes no key or click for its
# first moment. Stretched past any fixed wait a step could guess, the moment makes a step that
# presses without the application's sign (window_taking_input) fail on every run, not only when a
# loaded machine draws the window late.
export SONVEX_TEST_ARRIVAL_MOMENT_MS=5000

tag=update-chain-$RANDOM$RANDOM
www=$SONVEX_PEERS_DOCROOT/$tag
mkdir -p "$www"
trap 'rm -rf "$www"; kill $(jobs -p) 2>/dev/null || true' EXIT
http=http://127.0.0.1:$SONVEX_PEERS_HTTP_PORT
data="$XDG_DATA_HOME/quillsoft.example/Quill Sonvex"
updates="$data/Quill Sonvex/SoftwareUpdate"
marker=$HOME/install-command.txt

# The update: the start script (a harmless one of the test's own that notes how it was
# started), a text and some data, zipped as the feed's archive.
tree=$HOME/tree
mkdir -p "$tree/quillsonvex/data"
cat >"$tree/quillsonvex/quillsonvex.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$0" "\$@" >"$marker.tmp" && mv "$marker.tmp" "$marker"
SCRIPT
chmod 755 "$tree/quillsonvex/quillsonvex.sh"
echo "new copy" >"$tree/quillsonvex/readme.txt"
head -c 300000 /dev/urandom >"$tree/quillsonvex/data/payload.bin"
(cd "$tree" && zip -qr "$www/update.zip" quillsonvex)
sha=$(sha256sum "$www/update.zip" | cut -d' ' -f1)
# Not an update: only there to take its time.
head -c 20000000 /dev/urandom >"$HOME/large.bin"

offer() { # <archive url> <sha256>
  printf '<rss xmlns:sparkle="https://quillsoft.example/xml-namespaces/sparkle"><channel>'
  printf '<item><title>Quill Sonvex 9.1</title><link>https://127.0.0.1/%s/page</link>' "$tag"
  printf '<description><![CDATA[<p>New in 9.1</p>]]></description>'
  printf '<sparkle:version>9.1.0.0</sparkle:version>'
  printf '<enclosure url="%s" sparkle:sha256="%s"/></item></channel></rss>\n' "$1" "$2"
} >"$www/appcast.xml"

# Serves a file through the archive peer, a job of this shell (so that the exit trap ends
# it); its address goes to $served.
serve() { # <file> <piece bytes> <pause ms> [cut]
  local out=$HOME/peer-$RANDOM.txt
  "$archive_peer" "$@" >"$out" 2>>"$HOME/app.txt" &
  for _ in $(seq 600); do [[ -s $out ]] && break; sleep 0.1; done
  [[ -s $out ]] || fail "the archive peer did not start"
  served="http://127.0.0.1:$(head -1 "$out")/update.zip"
}

# Nothing newer than this version: what the feed says while the application starts.
nothing_newer() {
  printf '<rss xmlns:sparkle="https://quillsoft.example/xml-namespaces/sparkle"><channel>'
  printf '<item><title>Quill Sonvex 0.1</title><sparkle:version>0.1.0.0</sparkle:version>'
  printf '<enclosure url="%s/%s/update.zip" sparkle:sha256="%s"/></item></channel></rss>\n' \
    "$http" "$tag" "$sha"
} >"$www/appcast.xml"

# Starts the application and waits until its first silent check, 10 s after the start, has
# ended. That check finds nothing newer, so it shows nothing, and the feed each step offers
# afterwards is the one the user's check reads: a slow start (a sanitizer build under load)
# once had the silent check still running at the user's click, and its stale offer taken.
start_app() {
  nothing_newer
  mark_log
  "$app" --appcast "https://127.0.0.1:$SONVEX_PEERS_HTTPS_PORT/$tag/appcast.xml" \
    --messages "$http/$tag/none.xml" --advertisement "$http/$tag/none.xml" \
    --collector "$http/$tag/collect" --probe "$http/$tag/probe" --lg "SoftwareUpdate=t;app_Gui=d" "$@" \
    >>"$HOME/app.txt" 2>&1 &
  pid=$!
  main=$(window "Quill Sonvex") || fail "no main window"
  [[ " $* " == *" --offline "* ]] && return 0
  wait_log "no update available" 900 || fail "the silent check did not end: $(new_log | tail -3)"
  sleep 1
}

# The updater's log lines of this run after line $mark.
log_lines() { find "$data" -name '*.log' -print0 | sort -z | xargs -0 cat 2>/dev/null || true; }
mark_log() { mark=$(log_lines | wc -l); }
new_log() { log_lines | tail -n +$((mark + 1)); }
wait_log() { # <fixed text> [tenths of a second]
  for _ in $(seq "${2:-300}"); do new_log | grep -qF -- "$1" && return 0; sleep 0.1; done
  return 1
}

visible_updates() { xdotool search --onlyvisible --name '^Software Update$' 2>/dev/null | wc -l; }

# Takes the offer ("Install Update", its default button); what comes by itself after it (the
# question, a notice) gives its sign after the mark made here.
take_offer() { # <step name>
  local id
  id=$(check_for_updates) || fail "$1: no offer"
  press "$id" Return
  mark_input
}

# 1. The whole chain: the offer, the download with its progress, the digest, the extraction,
# "Install and Relaunch", and the install command at quit.
serve "$www/update.zip" 15000 100
start_app
offer "$served" "$sha"
mark_log
offer_id=$(check_for_updates) || fail "no offer"
shot 1-offer
press "$offer_id" Return
mark_input
wait_log "download progress:" || fail "no download progress"
sleep 0.3
shot 2-downloading
# The download dialog's title bar has no window buttons: it tells the window manager that it
# can be moved and resized but not closed, minimised or maximised (Motif functions 0x20, 0x8,
# 0x10).
hints=$(xprop -id "$(window "Software Update")" _MOTIF_WM_HINTS | sed -n 's/.*= //p')
IFS=', ' read -r hint_flags hint_functions _ <<<"$hints"
[[ -n $hint_functions ]] && (((hint_flags & 0x1) && !(hint_functions & 0x38))) ||
  fail "the download dialog offers window buttons: Motif hints $hints"
wait_log "extract completed" || fail "the update was not extracted: $(new_log | tail -5)"
# The question comes with the extraction's end, in the download dialog: once it takes input.
ready=$(window_taking_input "Software Update") || fail "no Install and Relaunch"
shot 3-ready
[[ ! -e $marker ]] || fail "the install command ran before quitting"
press "$ready" Return
ended $pid || fail "install: exit status $?"
for _ in $(seq 600); do [[ -e $marker ]] && break; sleep 0.1; done
[[ -e $marker ]] || fail "the install command did not run at quit"
script=$(sed -n 1p "$marker")
update=$(dirname "$(dirname "$script")")
[[ $script == "$update/quillsonvex/quillsonvex.sh" && $update == "$updates"/* ]] ||
  fail "the command ran $script"
[[ $(sed -n 2p "$marker") == "--suinstall=$(dirname "$(realpath "$app")")" ]] ||
  fail "the command was given $(sed -n '2,$p' "$marker")"
diff -r "$tree" "$update" || fail "the extracted tree differs from the archive's"
[[ -x $update/quillsonvex/quillsonvex.sh ]] || fail "the start script lost its mode"
record=$updates/install-handoff
[[ $(stat -c %a "$record") == 600 ]] || fail "the hand-off record is missing or readable by others"
grep -qF "\"$update/quillsonvex\"" "$record" && grep -qF "\"$(dirname "$(realpath "$app")")\"" "$record" ||
  fail "the hand-off record names $(cat "$record")"
progress=$(new_log | grep -o 'download progress: [0-9]*%' | sort -u | wc -l)
((progress >= 2)) || fail "the progress took $progress values"
[[ ! -e $updates/update.zip.part ]] || fail "a part file was left"

# 2. Failures, each one notice naming its step and nothing left behind; then the user can
# check again.
failure_row() { # <name> <archive url> <sha256> <logged failure>
  offer "$2" "$3"
  mark_log
  take_offer "$1"
  wait_log "$4" || fail "$1: no '$4' in the log: $(new_log | grep failed)"
  # The progress window gives way to the notice, which a loaded or sanitizer run draws seconds
  # after the progress window has gone; the notice takes a key once it gives its sign.
  local notice
  notice=$(window_taking_input "Software Update") || fail "$1: no notice took input"
  [[ $(visible_updates) == 1 ]] || fail "$1: $(visible_updates) update windows instead of the notice"
  shot "4-failure-$1"
  press "$notice" Escape
  gone "Software Update" || fail "$1: the notice stayed"
  [[ $(new_log | grep -c "failed, error:") == 1 ]] || fail "$1: not one failure: $(new_log | grep failed)"
  [[ ! -e $updates ]] || fail "$1: left $(find "$updates")"
}

start_app
failure_row digest "$http/$tag/update.zip" "$(printf '0%.0s' $(seq 64))" \
  "failed, error: 5, description: the archive's SHA-256 is not the one the update names"
failure_row not-found "$http/$tag/missing.zip" "$sha" "failed, error: 1, description: download failed: the server answered 404 Not Found"
serve "$www/update.zip" 50000 50 150000
failure_row cut "$served" "$sha" \
  "failed, error: 1, description: download failed: "
# An archive of nothing (its end record alone, 22 bytes) is no update: refused when it is
# unpacked, not reported ready to install.
{ printf 'PK\005\006'; head -c 18 /dev/zero; } >"$www/empty.zip"
failure_row empty "$http/$tag/empty.zip" "$(sha256sum "$www/empty.zip" | cut -d' ' -f1)" \
  "failed, error: 5, description: archive holds no files"

# Cancel (Escape, as the Cancel button) stops the download and removes the partial file; no
# notice follows.
serve "$HOME/large.bin" 65536 200
offer "$served" "$sha"
mark_log
take_offer cancel
wait_log "download progress:" || fail "cancel: no download progress"
for _ in $(seq 100); do [[ -n $(find "$updates" -name '*.part' -size +1k) ]] && break; sleep 0.1; done
[[ -n $(find "$updates" -name '*.part' -size +1k) ]] || fail "cancel: no part file while downloading"
sleep 0.3
shot 5-cancel
press "$(window "Software Update")" Escape
gone "Software Update" || fail "cancel: the download dialog stayed"
wait_log "failed, error: 0," || fail "cancel: the download did not end as cancelled"
sleep 1
[[ $(visible_updates) == 0 ]] || fail "cancel: a notice came up"
[[ ! -e $updates ]] || fail "cancel: left $(find "$updates")"

# The user can check again after all that.
rm -f "$marker"
offer "$http/$tag/update.zip" "$sha"
mark_log
take_offer again
wait_log "extract completed" || fail "again: the update was not extracted: $(new_log | tail -5)"

# 3. Closing the main window ends the application whatever update window is up: the ready
# dialog (the update is not installed), the download dialog (the download stops and leaves no
# file) and the offer.
"$closewindow" "$main"
ended $pid || fail "closing with the ready dialog: exit status $?"
sleep 0.5
[[ ! -e $marker ]] || fail "closing with the ready dialog ran the install command"
[[ -z $(find "$updates" -type f 2>/dev/null) ]] || fail "the ready update was left: $(find "$updates")"

serve "$HOME/large.bin" 65536 200
start_app
offer "$served" "$sha"
mark_log
take_offer close-downloading
wait_log "download progress:" || fail "close: no download progress"
"$closewindow" "$main"
ended $pid || fail "closing while downloading: exit status $?"
[[ -z $(find "$updates" -type f 2>/dev/null) ]] || fail "close: left $(find "$updates")"

# Closing the main window with the offer on screen ends the application too.
start_app
offer "$served" "$sha"
check_for_updates >/dev/null || fail "no offer to close over"
"$closewindow" "$main"
ended $pid || fail "closing with the offer: exit status $?"

# 4. Ctrl+Q while the update's work runs: the download, the archive's SHA-256 check and the
# extraction of a large entry each stop when the quit is decided, and the process ends. The
# process holds itself where the quit is decided (SONVEX_TEST_STOP_AT_QUIT): the log must say
# that the work was asked to stop before the test lets it go, where a stop at the teardown
# comes after, however fast the teardown. What the work does once let go is measured from
# that moment (the kernel's count of the process's writes for the download and the
# extraction, the archive's read position for the check, which a sanitizer's reads at exit
# leave alone): nothing, or a piece of the work (32 to 256 KiB), when it stopped there; 2 to
# 60 MiB in a plain build when the download or the extraction went on through the teardown
# until the updater was destroyed, 240 to 800 MiB under AddressSanitizer, and the rest of the
# archive when the check ran to its end. The time to the end is printed, and judged only past a
# minute.
held() { grep -q '^State:.*stopped' "/proc/$pid/status" 2>/dev/null; }
written() { sed -n 's/^wchar: //p' "/proc/$pid/io" 2>/dev/null; }
# Milliseconds into the day: of a line of this run's log ($1 a fixed text), or of now.
log_ms() {
  { new_log | grep -F -- "$1" || true; } |
    awk 'NR == 1 { split($1, t, ":"); printf "%d\n", ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 }'
}
day_ms() { date +%H:%M:%S.%N | awk '{ split($1, t, ":"); printf "%d\n", ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 }'; }

# Ctrl+Q; waits until the process holds where the quit is decided.
hold_quit() { # <row>
  press "$main" ctrl+q
  for _ in $(seq 600); do held && break; sleep 0.1; done
  held || fail "$1: the quit was not held where it is decided"
}

# Lets the held process go and judges its end: the work was asked to stop while it was held,
# and it did less than $3 bytes afterwards, as its probe counts them (a count that grows with
# the work, nothing once the work has let its file go).
let_go() { # <row> <probe> <bound in bytes> <log line of the stop>
  local before released took most after decided stopped
  before=$($2)
  (while [[ -e /proc/$pid ]]; do $2; sleep 0.02; done) >"$HOME/counted.txt" &
  released=$(day_ms)
  kill -CONT "$pid"
  ended $pid 60 || fail "$1: exit status $?"
  took=$(($(day_ms) - released))
  most=$(grep . "$HOME/counted.txt" | sort -n | tail -1 || true)
  after=$((${most:-${before:-0}} - ${before:-0}))
  decided=$(log_ms "The quit is decided")
  stopped=$(log_ms "$4")
  [[ -n $decided ]] || fail "$1: the log does not say when the quit was decided"
  [[ -n $stopped ]] || fail "$1: the work was not asked to stop when the quit was decided: $(new_log | tail -5)"
  echo "$1: work asked to stop $((stopped - decided)) ms after the quit was decided, held" \
    "$((released - decided)) ms, ended $took ms after it was let go; $((after >> 10)) KiB done since"
  ((stopped < released)) || fail "$1: the work was asked to stop $((stopped - released)) ms after the process was let go"
  ((after < $3)) || fail "$1: the work went on for $((after >> 20)) MiB after the quit was decided"
  [[ -z $(find "$updates" -type f 2>/dev/null) ]] || fail "$1: left $(find "$updates" -type f)"
}

# An archive of 1000 MiB (the downloads stop at 1 GiB), sparse here: its check takes seconds.
# Not an update: the rows quit before it would be unpacked.
truncate -s 1000M "$www/big.zip"
big_sha=$(sha256sum "$www/big.zip" | cut -d' ' -f1)
part_size() { stat -c %s "$updates/update.zip.part" 2>/dev/null || echo 0; }

SONVEX_TEST_STOP_AT_QUIT=1 start_app
offer "$http/$tag/big.zip" "$big_sha"
mark_log
take_offer quit-downloading
for _ in $(seq 600); do (($(part_size) > 1 << 20)) && break; sleep 0.05; done
(($(part_size) > 1 << 20)) || fail "quit while downloading: no download under way: $(new_log | tail -3)"
hold_quit "quit while downloading"
# A download that stopped at the decision may have removed its part file before the hold.
(($(part_size) < 744 << 20)) || fail "quit while downloading: the download was nearly done at the quit"
let_go "quit while downloading" written $((4 << 20)) "the quit is decided: the download stops"

# Where the process's descriptor on the file $1 reads, removed or not; nothing when it has none
# open.
read_position() {
  local fd
  fd=$(find "/proc/$pid/fd" \( -lname "$1" -o -lname "$1 (deleted)" \) -printf '%f\n' 2>/dev/null |
    head -1)
  if [[ -n $fd ]]; then sed -n 's/^pos:\s*//p' "/proc/$pid/fdinfo/$fd"; fi
}

SONVEX_TEST_STOP_AT_QUIT=1 start_app
offer "$http/$tag/big.zip" "$big_sha"
mark_log
take_offer quit-checking
# The check reads the downloaded archive on a worker that a loaded machine starts late: the
# quit waits until it reads.
checked() { read_position "$(realpath -m "$updates/update.zip")"; }
checking() { local at; at=$(checked); ((${at:-0} > 0)); }
for _ in $(seq 1200); do checking && break; sleep 0.05; done
checking || fail "quit while checking: the check did not start: $(new_log | tail -3)"
hold_quit "quit while checking"
# A check that stopped at the decision has closed the archive before the process held itself.
position=$(checked)
((${position:-0} < 872 << 20)) || fail "quit while checking: the check was nearly done at the quit"
let_go "quit while checking" checked $((4 << 20)) \
  "the quit is decided: the archive's check and extraction stop"

# The extraction: an entry of 3.9 GiB of zeros, which took minutes to write out under load
# before an entry could be stopped in the middle.
large_mib=3900
python3 "$(dirname "$0")/large_entry_zip.py" "$www/large.zip" $large_mib
SONVEX_TEST_STOP_AT_QUIT=1 start_app
offer "$http/$tag/large.zip" "$(sha256sum "$www/large.zip" | cut -d' ' -f1)"
mark_log
take_offer quit-extracting
large_file() { find "$updates" -name large.bin -size +1M 2>/dev/null | head -1; }
for _ in $(seq 600); do [[ -n $(large_file) ]] && break; sleep 0.1; done
[[ -n $(large_file) ]] || fail "quit while extracting: the large entry was not being extracted: $(new_log | tail -3)"
shot 7-quit-extracting
hold_quit "quit while extracting"
# An entry stopped at the decision may have been removed before the hold.
large_size() { stat -c %s "$(large_file)" 2>/dev/null || echo 0; }
(($(large_size) < (large_mib - 1024) << 20)) || fail "quit while extracting: the entry was nearly written at the quit"
let_go "quit while extracting" written $((4 << 20)) \
  "the quit is decided: the archive's check and extraction stop"

# 5. Offline, "Check For Updates" tells the user so, without a network failure.
start_app --offline
mark_log
notice=$(check_for_updates) || fail "offline: no notice"
shot 6-offline
wait_log "offline: no feed to check" 600 || fail "offline: the check went on: $(new_log | grep -v " \[debug\] ")"
press "$notice" Escape
gone "Software Update" || fail "offline: the notice stayed"
"$closewindow" "$main"
ended $pid || fail "offline: exit status $?"

echo "update chain: all steps passed; screenshots in $artefacts"
