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
# Entries without modes; and what is refused by name: a filter before LZMA, LZMA's literal
# bits beyond 4, an encrypted header.
seven_zip -mtr=off "$seven/without-modes.7z"
seven_zip -mf=ARM -m0=lzma "$seven/arm-lzma.7z"
seven_zip -m0=lzma:lc=5 "$seven/lzma-lc5.7z"
seven_zip -psecret -mhe=on "$seven/encrypted-header.7z"
# Folders whose header says they hold 100 bytes over 64 KiB of packed noise: refused from the
# header, whatever the coder.
run_on() {
  python3 - "$seven/run-on-$1.7z" "${@:2}" <<'PY'
import os, random, subprocess, sys, tempfile, zlib

def number(value, extra=None):
    if extra is None:
        extra = next(e for e in range(8) if value >> (8 * e) < 1 << (7 - e))
    return bytes([((0xFF00 >> extra) & 0xFF) | (value >> (8 * extra))]) + \
        value.to_bytes(8, 'little')[:extra]

declared = 100
data = b'x' * declared + random.Random(5).randbytes(65536)
with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, 'data.bin'), 'wb') as f:
        f.write(data)
    subprocess.run(['7zz', 'a', '-bd', '-mhc=off', *sys.argv[2:], sys.argv[1], 'data.bin'],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
archive = bytearray(open(sys.argv[1], 'rb').read())
start = 32 + int.from_bytes(archive[12:20], 'little')
header = bytes(archive[start:])
size = number(len(data))
header = header.replace(size, number(declared, len(size) - 1))
header = header.replace(zlib.crc32(data).to_bytes(4, 'little'),
                        zlib.crc32(data[:declared]).to_bytes(4, 'little'))
archive[start:] = header
archive[28:32] = zlib.crc32(header).to_bytes(4, 'little')
archive[8:12] = zlib.crc32(archive[12:32]).to_bytes(4, 'little')
open(sys.argv[1], 'wb').write(archive)
PY
}
run_on bzip2 -m0=bzip2
run_on lzma -m0=lzma
run_on bcj2 -mf=BCJ2 -m0=lzma
cp "$seven"/*.7z "$header/"

zip -qry "$zips/deflate.zip" a.txt dir
zip -qry -0 "$zips/stored.zip" a.txt dir
zip -qry -fz "$zips/zip64.zip" a.txt dir
zip -qry -Z bzip2 "$zips/bzip2.zip" a.txt dir
bsdtar --format=zip -cf "$zips/by-bsdtar.zip" a.txt dir
zip -qry -P secret "$zips/zipcrypto.zip" a.txt dir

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
