# Shared steps of the scripts that drive the whole application under Xvfb (xvfb-run -a) in
# the fresh HOME and XDG folders RunIsolated.cmake gives. Sourced; needs xdotool.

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

# Waits up to 30 s for a visible window whose whole name is $1; prints its id.
window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits up to 30 s until no window named $1 is visible.
gone() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 30 s for process $1 to end; its status is the process's.
ended() {
  for _ in $(seq 300); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return; }
    sleep 0.1
  done
  fail "process $1 still running"
}

# Focuses window $1 and presses key $2. A window that search already sees may not take the
# focus yet (X answers BadMatch while it is being mapped), so this tries for up to 5 s.
press() { # <window id> <key>
  for _ in $(seq 25); do
    xdotool windowfocus --sync "$1" key "$2" 2>/dev/null && return 0
    sleep 0.2
  done
  fail "window $1 never took the focus for $2"
}
