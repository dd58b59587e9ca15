#!/usr/bin/env bash
# Draws the application's images and sound from the text sources beside this script and writes
# the resource list for rcc. Usage: make_assets.sh <output folder>
set -euo pipefail
shopt -s extglob
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out/image" "$out/audio" "$out/frames"
# /usr/local/bin may hold a non-ImageMagick "convert"; Debian's is in /usr/bin.
convert=/usr/bin/convert

render() { # svg width height png
  rsvg-convert -w "$2" -h "$3" -o "$4" "$1"
}

# Four bundles, each registered on its own: the application's images (icon, logo), its alert
# sound, the family's shared images, and the social-link icons that the family's links own.
files=()
application=()
social=()
while read -r name size; do
  [[ -z $name || $name == \#* ]] && continue
  svg=$here/svg/$name.svg
  # The placeholder is a 16:9 picture; everything else is square.
  height=$size
  [[ $name == details-content-placeholder ]] && height=$((size * 9 / 16))
  render "$svg" "$size" "$height" "$out/image/$name.png"
  render "$svg" $((size * 2)) $((height * 2)) "$out/image/$name@2x.png"
  if [[ $name == status-@(globe|facebook|reddit|twitter|youtube) ]]; then
    social+=("image/$name.png" "image/$name@2x.png")
  else
    files+=("image/$name.png" "image/$name@2x.png")
  fi
done < "$here/images.txt"

render "$here/svg/logo.svg" 256 256 "$out/image/application-logo.png"
render "$here/svg/logo.svg" 512 512 "$out/image/application-logo@2x.png"
render "$here/svg/logo.svg" 64 64 "$out/image/osx-messagebox-icon.png"
render "$here/svg/logo.svg" 128 128 "$out/image/osx-messagebox-icon@2x.png"
application+=(image/application-logo.png image/application-logo@2x.png
              image/osx-messagebox-icon.png image/osx-messagebox-icon@2x.png)

icon_sizes=(256 128 96 64 48 32 24 16)
icon_frames=()
for s in "${icon_sizes[@]}"; do
  render "$here/svg/logo.svg" "$s" "$s" "$out/frames/icon-$s.png"
  icon_frames+=("$out/frames/icon-$s.png")
done
"$convert" "${icon_frames[@]}" -define png:color-type=6 "$out/image/application-icon.ico"
application+=(image/application-icon.ico)

# Spinners: twelve frames of one arc turning by 30 degrees.
spinner() { # colour name size
  local frames=()
  for i in $(seq 0 11); do
    local f=$out/frames/$2-$3-$i.png
    sed -e "s/@ANGLE@/$((i * 30))/" -e "s/@COLOUR@/$1/" "$here/spinner.svg.in" > "$f.svg"
    render "$f.svg" "$3" "$3" "$f"
    frames+=("$f")
  done
  "$convert" -delay 8 -loop 0 -dispose Background "${frames[@]}" "$out/image/$2"
}
spinner '#5f6368' spinner.gif 16
spinner '#5f6368' spinner@2x.gif 32
spinner '#ffffff' white-spinner.gif 16
spinner '#ffffff' white-spinner@2x.gif 32
files+=(image/spinner.gif image/spinner@2x.gif image/white-spinner.gif image/white-spinner@2x.gif)

# The alert: a short two-note chime, 41519 stereo frames of 16-bit PCM at 48 kHz.
sox -q -n -r 48000 -c 2 -b 16 -e signed-integer "$out/audio/alert.wav" \
  synth 41519s pluck E5 pluck B5 fade q 0.005 41519s 0.35 vol 0.6

write_qrc() { # name file...
  local name=$1
  shift
  {
    echo '<RCC>'
    echo '  <qresource prefix="/">'
    for f in "$@"; do echo "    <file>$f</file>"; done
    echo '  </qresource>'
    echo '</RCC>'
  } > "$out/$name.tmp"
  mv "$out/$name.tmp" "$out/$name"
}
write_qrc application-images.qrc "${application[@]}"
write_qrc application-sound.qrc audio/alert.wav
write_qrc family-images.qrc "${files[@]}"
write_qrc social-links.qrc "${social[@]}"
