#!/usr/bin/env bash
# Writes small 7z and ZIP archives, made by the packers from a tree of files, folders and
# links, as the seeds of the archive fuzzers: <seed root>/<fuzzer>/. ZIP archives with ZIP64
# fields, the longest comment or a stub come from the extraction tests' layout writer.
set -euo pipefail
root=$1
layout=$(cd "$(dirname "$0")/.." && pwd)/softwareupdate/extract/tests/zip_layout.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

src=$work/src
mkdir -p "$src/dir/sub"
printf 'update text\n%.0s' {1..20} > "$src/a.txt"
head -c 700 /dev/zero > "$src/dir/zeros.bin"
printf '#!/bin/sh\nexit 0\n' > "$src/dir/run.sh"
chmod 755 "$src/dir/run.sh"
: > "$src/dir/sub/empty"
ln -s ../a.txt "$src/dir/up"
ln -s run.sh "$src/dir/link"

seven=$root/seven_zip_extract_fuzzer
header=$root/seven_zip_header_fuzzer
zips=$root/zip_extract_fuzzer
mkdir -p "$seven" "$header" "$zips"
rm -f "$seven"/* "$header"/* "$zips"/*

cd "$src"
seven_zip() { 7zz a -bd -snl "$@" a.txt dir >/dev/null; }
seven_zip "$seven/lzma2-solid.7z"
seven_zip -mhc=off "$seven/plain-header.7z"
seven_zip -m0=lzma -ms=off "$seven/lzma-not-solid.7z"
seven_zip -m0=copy "$seven/copy.7z"
seven_zip -mf=BCJ2 "$seven/bcj2.7z"
seven_zip -m0=deflate "$seven/deflate.7z"
seven_zip -m0=bzip2 "$seven/bzip2.7z"
seven_zip -m0=ppmd "$seven/ppmd.7z"
bsdtar --format=7zip -cf "$seven/by-bsdtar.7z" a.txt dir
cp "$seven"/*.7z "$header/"

zip -qry "$zips/deflate.zip" a.txt dir
zip -qry -0 "$zips/stored.zip" a.txt dir
zip -qry -fz "$zips/zip64.zip" a.txt dir
zip -qry -Z bzip2 "$zips/bzip2.zip" a.txt dir
bsdtar --format=zip -cf "$zips/by-bsdtar.zip" a.txt dir

# Every combination of the central ZIP64 fields, the local header's sizes in its own ZIP64
# field or in a 64-bit data descriptor, every other one with ZIP64 end records.
entries=("stored:a.txt=$(cat a.txt)" "deflated:dir/run.sh=$(cat dir/run.sh)")
i=0
for fields in '' u c uc o uo co uco d ud cd ucd od uod cod ucod; do
  options=(--zip64="$fields" --local-zip64)
  ((i % 2)) && options+=(--end64=nso)
  ((i % 4 >= 2)) && options+=(--descriptor)
  python3 "$layout" "$zips/zip64-${fields:-none}.zip" "${options[@]}" "${entries[@]}"
  i=$((i + 1))
done
python3 "$layout" "$zips/longest-comment.zip" --comment=65535 "${entries[@]}"
python3 "$layout" "$zips/longest-comment-zip64.zip" --comment=65535 --end64=nso --zip64=ucod \
  "${entries[@]}"
python3 "$layout" "$zips/after-stub-zip64.zip" --prefix=64 --end64=nso --zip64=ucod \
  --local-zip64 "${entries[@]}"
# Sizes whose sum wraps, and end records whose count or directory size is not the directory's.
python3 "$layout" "$zips/sizes-wrapping.zip" --zip64=uc --local-zip64 --zeros=65536 \
  --declared-size=18446744073709551615 stored:a.txt=x deflated:zeros.bin=
python3 "$layout" "$zips/count-short.zip" --count=1 "${entries[@]}"
python3 "$layout" "$zips/count-zero-zip64.zip" --count=0 --end64=nso --zip64=ucod "${entries[@]}"
python3 "$layout" "$zips/count-over.zip" --count=3 "${entries[@]}"
python3 "$layout" "$zips/directory-slack-zip64.zip" --directory-slack=7 --end64=nso "${entries[@]}"
# Archives that hold no file: nothing, entries no directory lists, folders alone.
bsdtar --format=zip -cf "$zips/nothing.zip" -T /dev/null
python3 "$layout" "$zips/without-directory.zip" --without-directory "${entries[@]}"
python3 "$layout" "$zips/without-directory-zip64.zip" --without-directory --end64=nso "${entries[@]}"
mkdir -p "$work/folders/a/b" "$work/folders/c"
(cd "$work/folders" && zip -qr "$zips/folders.zip" a c && 7zz a -bd "$seven/folders.7z" a c >/dev/null)
