# Steps shared by the update tests that drive the whole application under Xvfb. Sourced
# after scripts/lib/app-under-xvfb.sh; `$main` is the main window's id, `$artefacts` the
# screenshot folder.

# Tools, then its first entry, "Check For Updates...", until the check's answer, a "Software
# Update" window, takes input; prints its id. The answer comes by itself and takes no key or
# click for its first moment: this waits for the application's sign that the moment is over
# (window_taking_input), and a user reads it first. A slow check shows its progress window (also
# "Software Update", asked for, so it takes input at once and gives no sign) before the answer.
# The menu bar is drawn by the window itself, so the entries are reached by their place; a click
# that only activates the window is tried again, each time with a longer pause for the menu to
# open (a sanitizer build under load has taken over a second).
check_for_updates() {
  for pause in 1 2 4 8; do
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    mark_input
    xdotool mousemove --window "$main" 130 21 click 1
    sleep "$pause"
    xdotool mousemove --window "$main" 170 60 click 1
    for _ in $(seq 100); do
      if xdotool search --onlyvisible --name '^Software Update$' >/dev/null 2>&1; then
        window_taking_input "Software Update"
        return
      fi
      sleep 0.1
    done
    xdotool key --window "$main" Escape >/dev/null 2>&1 || true
  done
  return 1
}

shot() { import -window root "$artefacts/$1.png"; }

# Reads where the peers listen from the peers folder $1, trusts their test CA, empties the
# screenshot folder, keeps pages from the desktop, and has an earlier start accept the
# agreement.
prepare_run() { # <peers folder>
  source <(grep -E '^SONVEX_PEERS_(HTTP_PORT|HTTPS_PORT|DOCROOT|CA_FILE)=' "$1/peers.env")
  export SSL_CERT_FILE=$SONVEX_PEERS_CA_FILE
  mkdir -p "$artefacts"
  rm -f "$artefacts"/*.png
  quiet_desktop
  local settings_dir="$XDG_CONFIG_HOME/quillsoft.example"
  mkdir -p "$settings_dir"
  printf '[Agreement]\neula_v1=true\n' >"$settings_dir/Quill Sonvex.conf"
}
