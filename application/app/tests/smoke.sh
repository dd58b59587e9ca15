#!/usr/bin/env bash
# The whole application started as a user would, under Xvfb (xvfb-run -a), in the fresh HOME
# and XDG folders RunIsolated.cmake gives, with the null ALSA device and every service address
# pointed at the local nginx of the "http_peers" fixture.
#   smoke.sh <quillsonvex> <closewindow tool> <peers folder>
set -euo pipefail

app=$1
closewindow=$2
peers=$3
source "$(dirname "$0")/../../../scripts/lib/app-under-xvfb.sh"

local_feeds "$peers" smoke

# Pages the application opens (the thanks page of a first run) are noted, never shown.
quiet_desktop

settings="$XDG_CONFIG_HOME/quillsoft.example/Quill Sonvex.conf"

setting() { # <key> within its [group]
  local group=${1%%/*} key=${1#*/}
  awk -v g="[$group]" -v k="$key" -F= '$0 == g { on = 1; next } /^\[/ { on = 0 }
    on && $1 == k { print substr($0, length(k) + 2) }' "$settings" 2>/dev/null
}

# 1. Escape on the agreement ends the application with status 0 and stores nothing; while
# the agreement waits and after it is rejected, nothing reaches the server (the launch hits
# and the advertisement feed go out within a second of the start once they may).
"$app" $(addresses "$tag") >>"$HOME/app.txt" 2>&1 &
pid=$!
window "Quill Sonvex" >/dev/null || fail "no main window"
agreement=$(window Agreement) || fail "no agreement dialog"
sleep 3
! grep -q "/$tag/" "$access_log" || fail "requests before the agreement: $(grep "/$tag/" "$access_log")"
press "$agreement" Escape
ended $pid || fail "Escape: exit status $?"
[[ $(setting Agreement/eula_v1) != true ]] || fail "Escape stored the acceptance"
! grep -q "/$tag/" "$access_log" || fail "requests after rejection: $(grep "/$tag/" "$access_log")"

# 2. Return accepts; a second start hands its arguments over and ends while the first stays.
"$app" $(addresses "$tag") >>"$HOME/app.txt" 2>&1 &
pid=$!
main=$(window "Quill Sonvex") || fail "no main window"
agreement=$(window Agreement) || fail "no agreement dialog"
press "$agreement" Return
for _ in $(seq 600); do [[ $(setting Agreement/eula_v1) == true ]] && break; sleep 0.1; done
[[ $(setting Agreement/eula_v1) == true ]] || fail "Return did not store the acceptance"

# The second start opens its own app log and SDK debug log before it hands over, and its app
# log says why it ended without a window. (Log names carry the second they were opened in;
# the first instance's are seconds older.)
logs_before=$(find "$XDG_DATA_HOME" -name '*.log' | sort)
sleep 1
"$app" --lg "app=d" "$HOME/movie.mp4" >>"$HOME/app.txt" 2>&1 &
second=$!
# A whole start of a sanitizer build on a loaded machine comes before the hand-over.
ended $second 300 || fail "second start: exit status $?"
kill -0 $pid 2>/dev/null || fail "the first instance ended with the second"
new_logs=$(comm -13 <(echo "$logs_before") <(find "$XDG_DATA_HOME" -name '*.log' | sort))
second_app_log=$(grep '/app_[^/]*\.log$' <<<"$new_logs") || fail "the second start opened no app log"
grep -q '/vantel_[^/]*\.log$' <<<"$new_logs" || fail "the second start opened no SDK debug log"
[[ $(wc -l <<<"$new_logs") == 2 ]] || fail "the second start opened other logs: $new_logs"
grep -q "Another instance runs: the command line goes to it" "$second_app_log" ||
  fail "the second start's log does not note the hand-over: $(cat "$second_app_log")"
# Nothing of it showed, so it left FFmpeg to a media call that never came.
! grep -q "FFmpeg loaded" "$second_app_log" || fail "the second start loaded FFmpeg"

# Add Video (Ctrl+O) starts in the Documents folder the first time: a clip there is found by
# its bare name and converts into the Music folder (the file of that name among the videos
# would not convert).
mkdir -p "$HOME/Documents" "$HOME/Videos"
ffmpeg -v error -f lavfi -i sine=duration=1 -f lavfi -i color=size=64x48:duration=1 -shortest \
  -c:v mpeg4 -c:a aac "$HOME/Documents/start.mp4" || fail "no clip"
echo "not a video" >"$HOME/Videos/start.mp4"
press "$main" ctrl+o
chooser=$(file_dialog "$main") || fail "Add Video showed no file dialog"
sleep 1
xdotool windowfocus --sync "$chooser" type "start.mp4" || fail "the file dialog took no typing"
press "$chooser" Return
# The name is reserved by an empty file at the start; the whole output replaces it at the end.
output() { find "$HOME/Music" -name start.mp3 -size +0 2>/dev/null; }
for _ in $(seq 900); do [[ -n $(output) ]] && break; sleep 0.1; done
[[ -n $(output) ]] || fail "no output of the Documents clip: $(find "$HOME/Music" 2>&1)"
# The window takes the conversion as done once the list of converted items names it; a close
# before that (the GUI thread lags under a sanitizer) asks whether to stop the conversion.
listed() { grep -rlF --include='*.xml' "start.mp3" "$XDG_DATA_HOME" 2>/dev/null || true; }
for _ in $(seq 900); do [[ -n $(listed) ]] && break; sleep 0.1; done
[[ -n $(listed) ]] || fail "the converted clip was not listed"

"$closewindow" "$main"
ended $pid || fail "closing the window: exit status $?"
[[ -n $(setting Dialog/mainWindowRect) ]] || fail "no Dialog/mainWindowRect"
# The first run thanked for installing, on the maker's site from the product's links.
grep -q "^http://www.quillsoft.example/thanks-for-installing?source=sonvex" "$HOME/opened.txt" ||
  fail "no thanks page opened: $(cat "$HOME/opened.txt" 2>/dev/null)"
[[ -n $(setting Settings/path) ]] || fail "no Settings/path"
# Both logs in the application's data folder.
app_log=$(find "$XDG_DATA_HOME/quillsoft.example" -name 'app_*.log' | head -1)
[[ -n $app_log ]] || fail "no app log"
ls "$(dirname "$app_log")"/vantel_*.log >/dev/null 2>&1 || fail "no SDK debug log beside $app_log"

# The server heard the launch: analytics hits of this installation (their sender names
# itself) and the advertisement feed with the application's fixed User-Agent. (The reachability
# probe's first round comes a minute after start, later than this run lasts.)
cid=$(setting Analytics/clientId)
[[ -n $cid ]] || fail "no analytics client id"
# The collector sits under this run's folder, away from the peers' own "/collect" log that
# other tests count.
for _ in $(seq 600); do grep -q "cid=$cid" "$access_log" && break; sleep 0.1; done
grep -Eq "GET /$tag/collect\?v=1&tid=UA-00000000-0&cid=$cid&.*&ec=Application&" "$access_log" ||
  fail "no launch hit with cid $cid"
grep "GET /$tag/advertisement.xml" "$access_log" | grep -q "Chrome/33.0.1750.117 Safari/537.36" ||
  fail "no ad feed request"

# 3. Offline: starts and closes cleanly, and the server hears nothing of it.
offline_tag=$tag-offline
logs_before=$(find "$XDG_DATA_HOME" -name 'app_*.log' | sort)
"$app" --offline $(addresses "$offline_tag") >>"$HOME/app.txt" 2>&1 &
pid=$!
main=$(window "Quill Sonvex") || fail "offline: no main window"
# FFmpeg is no library the system loads at start; the running window loads it a moment after
# its first frame (which a loaded machine shows half a minute after the window), before any
# file is dropped.
! readelf -d "$app" | grep -q 'NEEDED.*libav' || fail "FFmpeg is loaded at start"
for _ in $(seq 1200); do grep -q libavcodec "/proc/$pid/maps" && break; sleep 0.1; done
grep -q libavcodec "/proc/$pid/maps" || fail "FFmpeg was not loaded after start"
"$closewindow" "$main"
ended $pid || fail "offline: exit status $?"
! grep -q "$offline_tag" "$access_log" || fail "offline run reached the server"
# It loaded after the window's first frame, never before: the user sees the window first.
offline_log=$(comm -13 <(echo "$logs_before") <(find "$XDG_DATA_HOME" -name 'app_*.log' | sort))
frame_at=$(grep -n "The main window has shown its first frame" "$offline_log" | head -1 | cut -d: -f1)
loaded_at=$(grep -n "FFmpeg loaded in" "$offline_log" | head -1 | cut -d: -f1)
[[ -n $frame_at && -n $loaded_at && $frame_at -lt $loaded_at ]] ||
  fail "FFmpeg did not load after the first frame: $(cat "$offline_log")"

# 4. A bare "suinstall" (no validated update hand-off) copies and runs nothing, shows no
# window and fails.
target=$HOME/installed
mkdir -p "$target"
echo original >"$target/file.txt"
status=0
"$app" --suinstall "$target" --offline >>"$HOME/app.txt" 2>&1 || status=$?
[[ $status != 0 ]] || fail "a bare suinstall reported success"
[[ $(ls -A "$target") == file.txt && $(<"$target/file.txt") == original ]] ||
  fail "a bare suinstall changed $target"

echo "smoke: all steps passed"
