#!/usr/bin/env bash
# Generates the small clips the media tests read. Idempotent: existing files are kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
cd "$out"

# shellcheck source=/dev/null
source "$here/../../../../scripts/lib/make-clip.sh"

# A copy of <source> cut at <percent> % of its bytes, as an interrupted download leaves it.
make_cut() {  # make_cut <file> <source> <percent>
  local file=$1 source=$2 percent=$3
  [[ -s $file ]] && return 0
  local size
  size=$(stat -c %s "$source")
  head -c $((size * percent / 100)) "$source" > "$file.tmp"
  mv "$file.tmp" "$file"
}

make_text() {  # make_text <file> <lines...>: a text file of these lines
  local file=$1; shift
  [[ -s $file ]] && return 0
  printf '%s\n' "$@" > "$file.tmp"
  mv "$file.tmp" "$file"
}

video=(-f lavfi -i "testsrc2=size=320x180:rate=25:duration=3")
tone() {  # tone <rate> <channel layout>: a 3 s tone input
  echo "-f lavfi -i sine=frequency=440:sample_rate=$1:duration=3,aformat=channel_layouts=$2"
}
gop=(-g 25 -keyint_min 25)  # one key frame a second, so a seek has several to choose from

# shellcheck disable=SC2046  # tone's words are meant to split
make_clip h264_aac_stereo.mp4 "${video[@]}" $(tone 44100 stereo) \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "${gop[@]}" -c:a aac -b:a 96k -shortest
# shellcheck disable=SC2046
make_clip mpeg4_ac3_51.mkv "${video[@]}" $(tone 48000 5.1) \
  -c:v mpeg4 -q:v 5 "${gop[@]}" -c:a ac3 -b:a 192k -shortest
# shellcheck disable=SC2046
make_clip vorbis_audio.webm $(tone 44100 stereo) -c:a libvorbis -q:a 2
# shellcheck disable=SC2046
make_clip pcm24_96k.mov "${video[@]}" $(tone 96000 stereo) \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "${gop[@]}" -c:a pcm_s24le -shortest
# shellcheck disable=SC2046
make_clip aac_mono_22k.m4a $(tone 22050 mono) -c:a aac -b:a 48k
# AAC's lowest rate, below what the Vorbis encoder sets up for.
# shellcheck disable=SC2046
make_clip aac_mono_7350.m4a $(tone 7350 mono) -c:a aac -b:a 16k
make_clip video_only.mp4 "${video[@]}" -c:v libx264 -preset veryfast -pix_fmt yuv420p "${gop[@]}"

# The index sits in front so the cut file still opens and its reading meets the missing tail.
# shellcheck disable=SC2046
make_clip h264_aac_faststart.mp4 "${video[@]}" $(tone 44100 stereo) \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "${gop[@]}" -c:a aac -b:a 96k -shortest \
  -movflags +faststart
make_cut cut_60.mp4 h264_aac_faststart.mp4 60

# MPEG-PS announces a stream only with its first packet. The sound lies between the end of the
# stream-info probe (5 s of analysis) and the tail read for the duration, so its stream
# appears while reading.
make_clip late_audio.mpg -f lavfi -i "testsrc2=size=320x180:rate=25:duration=14" \
  -itsoffset 8 -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
  -map 0:v -map 1:a -c:v mpeg2video -q:v 10 -c:a mp2 -b:a 64k -f vob

# --- Decoders, thumbnails and the audio track reader ---

# Silence with a 1 kHz tone in the last 200 ms: shows whether the very end of the sound arrives.
make_clip aac_end_marker.m4a -f lavfi \
  -i "aevalsrc=if(gt(t\,2.8)\,0.5*sin(2*PI*1000*t)\,0):s=44100:d=3" -c:a aac -b:a 96k
make_clip h264_1080p.mp4 -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p
# Pictures whose decoder needs the stored bits per pixel: QuickTime Animation, and 1-bit raw
# video in AVI (read as paletted).
make_clip qtrle.mov -f lavfi -i "testsrc2=size=320x240:rate=10:duration=1" -c:v qtrle
make_clip raw_1bit.avi -f lavfi -i "testsrc2=size=320x240:rate=10:duration=1" \
  -c:v rawvideo -pix_fmt monob
# Extreme shapes: scaled to 160 wide, the other side would be under a pixel or 80000 pixels.
make_clip shape_wide.mkv -f lavfi -i "testsrc2=size=4000x8:rate=10:duration=1" -c:v ffv1
make_clip shape_tall.mkv -f lavfi -i "testsrc2=size=8x4000:rate=10:duration=1" -c:v ffv1
# An MP3 whose only picture is its cover.
make_clip cover.png -f lavfi -i "testsrc2=size=300x300" -frames:v 1
# shellcheck disable=SC2046
make_clip mp3_with_cover.mp3 $(tone 44100 stereo) -i cover.png -map 0:a -map 1:v \
  -c:a libmp3lame -b:a 128k -c:v copy -disposition:v attached_pic -id3v2_version 3
# Two MP3 streams back to back with different rates and channel counts, as joined radio
# recordings are: the decoder's format changes mid-stream.
make_clip rate_part_a.mp3 -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
  -ac 1 -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0
make_clip rate_part_b.mp3 -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=1" \
  -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0
if [[ ! -s rate_change.mp3 ]]; then
  cat rate_part_a.mp3 rate_part_b.mp3 > rate_change.mp3.tmp
  mv rate_change.mp3.tmp rate_change.mp3
fi

# --- Conversion quality: sources whose priming, padding and bit rates the converter must honour ---

# Noise under the tone, so an encoder has to spend the whole rate it is given.
noisy() {  # noisy <rate> <channel layout>: a 3 s input of tone and pink noise
  echo "-f lavfi -i sine=frequency=440:sample_rate=$1:duration=3,aformat=channel_layouts=$2[s];anoisesrc=color=pink:amplitude=0.2:seed=1:duration=3:sample_rate=$1,aformat=channel_layouts=$2[n];[s][n]amix"
}
# shellcheck disable=SC2046
make_clip aac_8k.mp4 "${video[@]}" $(noisy 8000 mono) \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 24k -shortest
# shellcheck disable=SC2046
make_clip aac_256k.mp4 "${video[@]}" $(noisy 44100 stereo) \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 256k -shortest
# shellcheck disable=SC2046
make_clip opus_audio.webm $(noisy 48000 stereo) -c:a libopus -b:a 96k
# Beside a video, Matroska gives FLAC no bit rate at all.
# shellcheck disable=SC2046
make_clip flac_video.mkv "${video[@]}" $(noisy 44100 stereo) \
  -c:v mpeg4 -q:v 5 -c:a flac -shortest

# ---- Preview playback clips ----
# Stand-in for an MP3 the converter writes (the converter does not exist yet): 44.1 kHz stereo,
# 440 Hz for 5 s then 880 Hz for 5 s, with an embedded cover picture as converter output has.
make_clip preview_tones.mp3 \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=5" \
  -f lavfi -i "sine=frequency=880:sample_rate=44100:duration=5" \
  -f lavfi -i "testsrc2=size=160x160:rate=1:duration=1" \
  -filter_complex "[0:a][1:a]concat=n=2:v=0:a=1,aformat=channel_layouts=stereo[a]" \
  -map "[a]" -map 2:v -frames:v 1 -c:v mjpeg -disposition:v attached_pic \
  -c:a libmp3lame -b:a 192k -id3v2_version 3

# Video whose picture size changes mid-stream (320x240 for 6 s, then 640x360 for 6 s), with
# sound throughout: two transport-stream parts joined without re-encoding. Its 300 pictures are
# more than a playback source keeps queued for a side nobody reads.
if [[ ! -s preview_resize.ts ]]; then
  for part in 320x240 640x360; do
    make_clip "resize_part_$part.ts" -f lavfi -i "testsrc2=size=$part:rate=25:duration=6" \
      -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=6" \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p "${gop[@]}" -c:a aac -b:a 96k -shortest
  done
  printf "file '%s'\n" resize_part_320x240.ts resize_part_640x360.ts > resize_parts.txt
  make_clip preview_resize.ts -f concat -safe 0 -i resize_parts.txt -c copy
  rm -f resize_part_*.ts resize_parts.txt
fi

# ---- Subtitles for the stream copy ----
# Three cues in SubRip text, then the same cues as the subtitle stream of each container that
# carries text subtitles: SubRip and ASS in Matroska, mov_text in MP4, each beside 3 s of sound.
make_text cues.srt 1 '00:00:00,200 --> 00:00:00,900' 'First line' '' \
  2 '00:00:01,100 --> 00:00:01,750' 'Second line' '' \
  3 '00:00:02,000 --> 00:00:02,600' 'Third line' ''
# shellcheck disable=SC2046
make_clip cues_srt.mkv $(tone 44100 stereo) -i cues.srt -c:a aac -b:a 96k -c:s srt
# shellcheck disable=SC2046
make_clip cues_ass.mkv $(tone 44100 stereo) -i cues.srt -c:a aac -b:a 96k -c:s ass
# shellcheck disable=SC2046
make_clip cues_mov_text.mp4 $(tone 44100 stereo) -i cues.srt -c:a aac -b:a 96k -c:s mov_text
# The cues alone, marked as the default subtitles and as forced ones.
make_clip cues_default.mkv -i cues.srt -c:s srt -disposition:s default
make_clip cues_forced.mkv -i cues.srt -c:s srt -disposition:s forced
# Cues of which the last to start ends before it starts, in SubRip and in WebVTT. (FFmpeg's
# readers end such a cue where the next begins, when there is one.)
make_text cues_backwards.srt 1 '00:00:00,200 --> 00:00:00,900' 'First line' '' \
  2 '00:00:05,000 --> 00:00:01,000' 'Backwards' '' \
  3 '00:00:02,000 --> 00:00:02,600' 'Third line' ''
make_text cues_backwards.vtt WEBVTT '' '00:00.200 --> 00:00.900' 'First line' '' \
  '00:05.000 --> 00:01.000' 'Backwards' '' '00:02.000 --> 00:02.600' 'Third line' ''
# Cues of which the last to start lasts 597 hours, longer than MP4 stores for one sample
# (2^31 - 1 ms), and 2.6 million hours, past Matroska's times in signed 64-bit nanoseconds.
make_text cues_597h.vtt WEBVTT '' '00:00.200 --> 00:00.900' 'First line' '' \
  '00:02.000 --> 00:02.600' 'Third line' '' '00:05.000 --> 597:00:05.000' 'Long' ''
make_text cues_2600000h.vtt WEBVTT '' '00:00.200 --> 00:00.900' 'First line' '' \
  '00:02.000 --> 00:02.600' 'Third line' '' '00:05.000 --> 2600000:00:05.000' 'Longer' ''
# Cues of which the last starts 2^31 ms, 2^31 - 1 ms or 2^31 - 2 ms after the one before ends:
# MP4 stores at most 2^31 - 2 from one sample to the next. A file whose only cue starts at 600
# hours, further after the track's start.
make_text cues_gap_2p31.vtt WEBVTT '' '00:00.200 --> 00:00.900' 'First line' '' \
  '00:02.000 --> 00:02.600' 'Third line' '' '596:31:26.248 --> 596:31:26.748' 'Far' ''
make_text cues_gap_2p31_less_1.vtt WEBVTT '' '00:00.200 --> 00:00.900' 'First line' '' \
  '00:02.000 --> 00:02.600' 'Third line' '' '596:31:26.247 --> 596:31:26.747' 'Far' ''
make_text cues_gap_2p31_less_2.vtt WEBVTT '' '00:00.200 --> 00:00.900' 'First line' '' \
  '00:02.000 --> 00:02.600' 'Third line' '' '596:31:26.246 --> 596:31:26.746' 'Far' ''
make_text cues_first_at_600h.vtt WEBVTT '' '600:00:00.000 --> 600:00:00.500' 'Far' ''
# A cue whose text is not UTF-8: no decoder reads it.
make_text cues_not_utf8.srt 1 '00:00:00,200 --> 00:00:00,900' $'Latin-1 \xe9t\xe9' ''
