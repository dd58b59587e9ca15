#!/usr/bin/env bash
# Generates the clips the application tests convert and play. Idempotent: existing files are kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
cd "$out"

# shellcheck source=/dev/null
source "$here/../../scripts/lib/make-clip.sh"

video() { echo "-f lavfi -i testsrc2=size=320x180:rate=25:duration=$1"; }
tone() { echo "-f lavfi -i sine=frequency=440:sample_rate=$1:duration=$2"; }

# shellcheck disable=SC2046  # the helpers' words are meant to split
make_clip h264_aac_2s.mp4 $(video 2) $(tone 48000 2) \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -shortest
# Long enough that a pause asked for at the start lands before the end.
# shellcheck disable=SC2046
make_clip h264_aac_60s.mp4 -f lavfi -i "testsrc2=size=64x36:rate=5:duration=60" $(tone 44100 60) \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -shortest
# shellcheck disable=SC2046
make_clip aac_only_2s.m4a $(tone 44100 2) -c:a aac -b:a 96k -ac 2
# shellcheck disable=SC2046
make_clip video_only_2s.mp4 $(video 2) -c:v libx264 -preset veryfast -pix_fmt yuv420p
# shellcheck disable=SC2046
make_clip tone_3s.wav $(tone 44100 3) -c:a pcm_s16le -ac 2
# shellcheck disable=SC2046
make_clip tone_1s.mp3 $(tone 44100 1) -c:a libmp3lame -b:a 128k -ac 2
# Text under a video name: no demuxer takes it.
if [[ ! -s broken.mp4 ]]; then
  for _ in $(seq 200); do echo "not a video"; done > broken.mp4.tmp
  mv broken.mp4.tmp broken.mp4
fi
