# Shared by the scripts that generate test clips with the ffmpeg tool; sourced, not run.

# Written to a temporary name first so an interrupted run never leaves a half-made clip behind.
# Idempotent: an existing clip is kept.
make_clip() {  # make_clip <file> <ffmpeg args...>
  local file=$1; shift
  [[ -s $file ]] && return 0
  local tmp="$file.tmp.${file##*.}"
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$tmp"
  mv "$tmp" "$file"
}
