#!/usr/bin/env bash
# Writes the seed inputs of the text-format targets under DIR/<target>/: small well-formed
# samples of each format, for the fuzzer to start from. Usage: make_seeds.sh DIR
set -euo pipefail
out=$1

seed() { # target name text
  mkdir -p "$out/$1"
  printf '%s' "$3" >"$out/$1/$2"
}

seed appcast_fuzzer offer '<rss version="2.0"><channel><title>Q</title>
<item><title>Q 2.0</title><link>https://127.0.0.1/p</link><description><![CDATA[<p>New &amp; <b>better</b></p>]]></description>
<pubDate>Sat, 12 Dec 2026 10:00:00 +0000</pubDate><sparkle:version>2.0</sparkle:version>
<sparkle:conditionalVersion sparkle:beta="1">2.1</sparkle:conditionalVersion>
<enclosure sparkle:os="ubuntu-64" sparkle:urlLzma="https://127.0.0.1/u.7z" sparkle:md5Lzma="m" sparkle:minimumSystemVersion="22.04"/>
<enclosure url="http://127.0.0.1/u.zip" md5="z" sparkle:minimumApplicationVersion="1.5"/></item>
<item><sparkle:version>1.8</sparkle:version><description>older</description><enclosure url="https://127.0.0.1/o.zip"/></item>
</channel></rss>'
seed appcast_fuzzer declared '<?xml version="1.0" encoding="ISO-8859-1"?><rss><channel><item><sparkle:version>3</sparkle:version><link>https://x/</link><enclosure sparkle:version="3.1" sparkle:os="ubuntu-64"/></item></channel></rss>'

seed message_feed_fuzzer messages '<messages>
<message><id>welcome-2</id><title>Hi</title><content>Text &lt;b&gt;</content><permanent>TRUE</permanent>
<platforms><platform name="ubuntu-64"/><platform name="windows"/></platforms>
<date from="Fri, 11 Dec 2026 10:00:00 +0000" to="Thu, 31 Dec 2026 10:00:00 +0000"/>
<version minimum="1.0" maximum="2.0" exact=""/><launch minimum="1" maximum="9" each="3"/>
<actions><action title="Open" url="https://127.0.0.1/a"/><action title="Bad" url="file:///etc"/></actions>
<attributes><attribute name="k" value="v"/><attribute value="nameless"/></attributes></message>
<message><id>b</id><content>c</content><launch exact="3"/></message></messages>'

seed achievements_fuzzer achievements '<achievements>
<a id="convert" title="Five" logo="https://127.0.0.1/5.png" limit="5"/>
<a id="convert" title="Ten" logo="http://127.0.0.1/10.png" url="https://127.0.0.1/ten" limit="10"/>
<a id="share" title="Sharer" url="javascript:x" limit="1"/><a title="Nameless" limit="x"/></achievements>'

seed ad_feed_fuzzer ads '<?xml version="1.0"?><ads><!-- c -->
<region region="DE, fr" locale="*"><app id="sonvex" os="linux" min-version="1.0.0.0" max-version="2.0.0.0">
<placement id="main"><ad id="a1" rate="3"><url>https://127.0.0.1/a</url><text>Hallo</text><bannerurl>http://127.0.0.1/b.png</bannerurl></ad>
<ad id="a2" rate="4294967295"><url>javascript:x</url><text>x</text></ad></placement>
<placement><ad id="a3" rate="1"/></placement></app></region>
<region region="us"><app/></region></ads>'

seed release_notes_fuzzer note '<P>New<BR/>in <a href="https://example.org/?a=1&amp;b=2" target=_blank>2.1</a></P>
<ul><li><em>x</em> &#8212; &#x2014; &amp; & &unknown</li></ul><script>x</script><!-- c --><b><i>open'
seed release_notes_fuzzer tags '<a href=javascript:alert(1)>x</a><img src=x><style>p{}</style><title>t</title></b></p>1 < 2 > 0 <a title="x>y'

seed converted_list_fuzzer list '<?xml version="1.0" encoding="UTF-8"?>
<Items><Item title="Clip" outputPath="/tmp/a.mp3" duration="61000" quality="320" thumbnail="iVBORw0KGgo="/>
<Item title="Second &amp; more" outputPath="/tmp/b.m4a" duration="x" quality=""/></Items>'

seed http_text_fuzzer url 'https://u:p@example.com:8443/a/./b/../../c/%41+x?q=1&r=%zz;s=a=b#frag'
seed http_text_fuzzer headers 'Content-Type: text/html
Transfer-Encoding: chunked
Content-Length: 18446744073709551615
Content-Range: bytes 0-9/100
Location: /next'
seed http_text_fuzzer escapes '&amp;lt; &#65; &#x41; &#0x41; &euro; &EURO; &#xD800; \x41 \\ \/ \" \n \u00e9 \u0041\u0042 \U0001F600'

seed cookie_jar_fuzzer cookies 'https://www.example.com/a/b
id=1; Path=/; Secure; HttpOnly
lang=de; Domain=.example.com; Max-Age=3600
old=x; Expires=Wed, 21 Oct 2015 07:28:00 GMT
q="quoted"; Path=/a; Expires=Sun Nov  6 08:49:37 1994
empty=; Max-Age=-1
far=y; Expires=Fri, 31 Dec 99999 23:59:59 GMT
=novalue; Domain=com'

# Binary seeds: the same text gzip'ed and deflated, and the request fields NUL-separated.
mkdir -p "$out/body_decoding_fuzzer"
text='<html><body>Quill Sonvex &amp; friends, repeated repeated repeated repeated</body></html>'
{ printf '\000\001'; printf '%s' "$text" | gzip -c; } >"$out/body_decoding_fuzzer/gzip"
{ printf '\001\002'; printf '%s' "$text" | python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read()))'; } >"$out/body_decoding_fuzzer/deflate"
{ printf '\004\003'; printf '%s' "$text" | gzip -c | python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read()))'; } >"$out/body_decoding_fuzzer/gzip-deflate"

mkdir -p "$out/request_builder_fuzzer"
printf '/path?q=1\0004\000example.com\0008080\000http\000body\000X-Token\000abc\000Cookie\000a=b' \
  >"$out/request_builder_fuzzer/post"
printf '/\0002\000[::1]\000443\000https\000\000Host\000other\000Accept\000text/html' \
  >"$out/request_builder_fuzzer/get"

# Answers to an update download: whole, chunked, cut, refused, gzip'ed with the coded length.
archive='7z archive bytes, not really packed'
seed update_download_fuzzer whole "$(printf 'HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%s' ${#archive} "$archive")"
seed update_download_fuzzer chunked "$(printf 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n%s\r\n0\r\n\r\n' ${#archive} "$archive")"
seed update_download_fuzzer cut "$(printf 'HTTP/1.1 200 OK\r\nContent-Length: 999\r\n\r\n%s' "$archive")"
seed update_download_fuzzer missing "$(printf 'HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno\n')"
coded=$(printf '%s' "$archive" | gzip -n -c | wc -c)
{ printf 'HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n' "$coded"
  printf '%s' "$archive" | gzip -n -c; } >"$out/update_download_fuzzer/gzip-coded-length"

# The emoji target reads UTF-16: text with emoji, ZWJ sequences, flags, keycaps and emoticons.
mkdir -p "$out/emoji_fuzzer"
printf '%s' 'Hi 😀 👍🏽 ☺️ 🇺🇸 👨‍👩‍👧‍👦 🕵🏻‍♀️ #️⃣ ❤ :-) <3 :D' \
  | iconv -f UTF-8 -t UTF-16LE >"$out/emoji_fuzzer/mixed"

# Feeds nested 25,000 deep: each once exhausted the stack of the reader that built a tree.
deep=$(python3 -c 'print("<n>" * 25000 + "</n>" * 25000, end="")')
seed message_feed_fuzzer deep "<messages><message>$deep</message></messages>"
seed achievements_fuzzer deep "<achievements><a id=\"x\">$deep</a></achievements>"
seed ad_feed_fuzzer deep "<ads>$deep</ads>"
seed appcast_fuzzer deep "<rss><channel><item>$deep</item></channel></rss>"

# Responses and proxy replies as the transport reads them: the first byte picks the piece size
# and HEAD (the response target) or the protocol (the proxy target), the rest is the peer's.
mkdir -p "$out/http_response_fuzzer" "$out/proxy_reply_fuzzer"
printf '\040HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello' >"$out/http_response_fuzzer/length"
printf '\003HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n0\r\nT: 1\r\n\r\n' \
  >"$out/http_response_fuzzer/chunked"
printf '\001HTTP/1.1 302 Found\r\nLocation: ../x?y#z\r\nContent-Length: 0\r\n\r\n' >"$out/http_response_fuzzer/redirect"
printf '\201HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n' >"$out/http_response_fuzzer/head"
printf '\005HTTP/1.0 200 OK\r\nSet-Cookie: a=1\r\n\r\nuntil the end' >"$out/http_response_fuzzer/close-delimited"
printf '\000\000\132\000\120\177\000\000\001' >"$out/proxy_reply_fuzzer/socks4-granted"
printf '\001\005\000\005\000\000\001\177\000\000\001\000\120' >"$out/proxy_reply_fuzzer/socks5-granted"
printf '\002\005\002\001\000\005\000\000\003\004host\000\120' >"$out/proxy_reply_fuzzer/socks5-user-name"
printf '\001\005\000\005\000\000\004\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\001\273' \
  >"$out/proxy_reply_fuzzer/socks5-ipv6"
printf '\003HTTP/1.1 200 Connection established\r\n\r\n' >"$out/proxy_reply_fuzzer/connect"
printf '\007HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n' >"$out/proxy_reply_fuzzer/connect-407"

# A megabyte of attributes on one element, and a megabyte of attribute declarations: Qt's
# reader checks both in time quadratic in their number (about a minute each). The entity
# bombs, small enough to keep, are in each target's regressions folder.
flood=$(python3 -c 'print("".join(" a%d=\"\"" % i for i in range(100000)), end="")')
declarations=$(python3 -c 'print("".join(" a%d CDATA \"\"" % i for i in range(60000)), end="")')
seed message_feed_fuzzer attributes "<messages><message$flood><id>a</id><content>c</content></message></messages>"
seed achievements_fuzzer attributes "<achievements><a id=\"x\" limit=\"1\"$flood/></achievements>"
seed ad_feed_fuzzer attributes "<ads$flood/>"
seed appcast_fuzzer attributes "<rss><channel><item><enclosure$flood/></item></channel></rss>"
for target in message_feed_fuzzer achievements_fuzzer ad_feed_fuzzer appcast_fuzzer; do
  seed "$target" attribute-declarations "<!DOCTYPE r [<!ATTLIST r$declarations>]><r/>"
done

# Banner and logo pictures in each format a download may bring, drawn by ffmpeg, and a PNG
# whose header claims 100,000 pixels a side over a few bytes of data.
mkdir -p "$out/picture_fuzzer"
for format in png jpg gif bmp ico; do
  ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x16:rate=1 -frames:v 1 \
    "$out/picture_fuzzer/banner.$format"
done
# GIFs as ImageMagick writes them, whose first frame the service decodes itself: interlaced on
# a larger screen, and with a transparent colour.
convert "$out/picture_fuzzer/banner.png" -interlace GIF -page 40x24+3+4 \
  "$out/picture_fuzzer/banner-interlaced-on-a-screen.gif"
convert "$out/picture_fuzzer/banner.png" -fuzz 30% -transparent "#ff0000" \
  "$out/picture_fuzzer/banner-transparent.gif"
python3 - "$out/picture_fuzzer/claims-100000-a-side.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
header = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
# An icon whose entry holds a PNG, which Qt decodes at the PNG's own size, and a progressive
# JPEG of 1,000 scans, each of which the decoder walks over every block.
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x16:rate=1 -frames:v 1 -c:v png \
  -pix_fmt rgba "$out/picture_fuzzer/banner-holding-png.ico"
convert "$out/picture_fuzzer/banner.png" -interlace JPEG "$out/picture_fuzzer/progressive.jpg"
python3 - "$out/picture_fuzzer/progressive.jpg" "$out/picture_fuzzer/scans-1000.jpg" <<'PY'
import sys
jpeg = open(sys.argv[1], "rb").read()
# The last scan's header again and again, without data, before the end.
start = jpeg.rindex(b"\xff\xda")
header = jpeg[start:start + 2 + int.from_bytes(jpeg[start + 2:start + 4], "big")]
end = jpeg.rindex(b"\xff\xd9")
open(sys.argv[2], "wb").write(jpeg[:end] + header * (1000 - jpeg.count(b"\xff\xda")) + jpeg[end:])
PY
# What Qt holds beyond what the picture's header tells: 16-bit PNGs, which it reads whole as
# 64-bit pixels (as a banner, the 4096x4096 one took 260 MB), and PNGs whose compressed texts
# libpng inflates (three of 8 MB, before or after the image) or whose ICC profile it inflates;
# JPEGs with a comment, application or DNL segment of each short length before more scans than
# the reader takes; and bitmaps of each header, one top-down.
python3 - "$out/picture_fuzzer" <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(name, width, height, depth, colour, pixel, before=b"", after=b""):
    rows = (b"\0" + pixel * width) * height
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + before
                + chunk(b"IDAT", zlib.compress(rows, 9)) + after + chunk(b"IEND", b""))
png("rgba16-4096x4096.png", 4096, 4096, 16, 6, b"\x5a\x5a\x2e\x2e\x9a\x9a\xff\xff")
png("rgba16-1024x1024.png", 1024, 1024, 16, 6, b"\x5a\x5a\x2e\x2e\x9a\x9a\xff\xff")
png("rgb16-512x512.png", 512, 512, 16, 2, b"\x5a\x5a\x2e\x2e\x9a\x9a")
png("grey16-with-trns.png", 512, 512, 16, 0, b"\x5a\x5a", chunk(b"tRNS", b"\x5a\x5a"))
text = zlib.compress(b"a" * 7900000, 9)
ztxt = chunk(b"zTXt", b"Comment\0\0" + text)
itxt = chunk(b"iTXt", b"Comment\0\1\0\0\0" + text)
png("ztxt-before.png", 64, 64, 8, 2, b"\xe8\xd8\xf8", ztxt * 3)
png("itxt-after.png", 64, 64, 8, 2, b"\xe8\xd8\xf8", after=itxt * 3)
png("text-chunks.png", 64, 64, 8, 2, b"\xe8\xd8\xf8", chunk(b"tEXt", b"Comment\0" + b"a" * 100) * 10)
profile = bytearray(132)
struct.pack_into(">I", profile, 0, 1 << 20)
profile[12:24] = b"mntrRGB XYZ "
profile[36:40] = b"acsp"
png("iccp.png", 64, 64, 8, 2, b"\xe8\xd8\xf8",
    chunk(b"iCCP", b"p\0\0" + zlib.compress(bytes(profile) + bytes((1 << 20) - 132), 9)))
jpeg = open(os.path.join(out, "progressive.jpg"), "rb").read()
start = jpeg.rindex(b"\xff\xda")
scan = jpeg[start:start + 2 + int.from_bytes(jpeg[start + 2:start + 4], "big")]
end = jpeg.rindex(b"\xff\xd9")
scans = jpeg[:end] + scan * 150 + jpeg[end:]
for marker in (0xFE, 0xE0, 0xE1, 0xEE, 0xDC):
    for length in range(4):
        segment = bytes([0xFF, marker, 0, length]) + b"x" * max(0, length - 2)
        with open(os.path.join(out, "segment-%02x-of-length-%d.jpg" % (marker, length)), "wb") as f:
            f.write(scans[:2] + segment + scans[2:])
def bitmap(name, width, height, core=False):
    stride = (width * 3 + 3) // 4 * 4
    if core:
        info = struct.pack("<IhhHH", 12, width, height, 1, 24)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 2835, 2835, 0, 0)
    rows = (b"\x9a\x2e\x5a" * width).ljust(stride, b"\0") * abs(height)
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
                + info + rows)
bitmap("top-down.bmp", 32, -16)
bitmap("os2.bmp", 32, 16, core=True)
bitmap("os2-top-down.bmp", 32, -16, core=True)
PY
# JPEGs whose decoding the decoder's own counts must stop: scans behind a marker below a
# frame's start inside a restart interval (the decoder resyncs to them, a walk by the marker's
# length steps over them), sequential and progressive; a first scan of one component of three
# or four (CMYK), which makes the decoder keep every coefficient of a 4096x4096 picture;
# arithmetic coding; and an 8-bit RGBA 4096x4096 PNG, which a logo must not hold whole.
pictures=$out/picture_fuzzer
made=$(mktemp -d)
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=256x128:rate=1 -frames:v 1 "$made/small.ppm"
ffmpeg -loglevel error -y -f lavfi -i color=white:size=4096x4096:rate=1 -frames:v 1 "$made/big.ppm"
printf '0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n' >"$made/three"
printf '0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n3: 0 63 0 0;\n' >"$made/four"
cjpeg -progressive -restart 1 -outfile "$made/progressive-restarts.jpg" "$made/small.ppm"
cjpeg -sample 1x1 -scans "$made/three" -restart 1 -outfile "$made/in-scans-restarts.jpg" "$made/small.ppm"
cjpeg -sample 1x1 -scans "$made/three" -outfile "$pictures/partial-first-scan-4096x4096.jpg" "$made/big.ppm"
cjpeg -grayscale -progressive -outfile "$pictures/grey-progressive-4096x4096.jpg" "$made/big.ppm"
convert "$made/big.ppm" -colorspace CMYK "$made/cmyk.jpg"
jpegtran -scans "$made/four" -outfile "$pictures/cmyk-partial-first-scan-4096x4096.jpg" "$made/cmyk.jpg"
jpegtran -arithmetic -scans "$made/four" -outfile "$pictures/cmyk-arithmetic-partial-4096x4096.jpg" "$made/cmyk.jpg"
jpegtran -arithmetic -progressive -restart 1 -outfile "$made/arithmetic-restarts.jpg" "$made/progressive-restarts.jpg"
python3 - "$made" "$pictures" <<'PY'
import os, struct, sys, zlib
made, out = sys.argv[1:]
def hidden(jpeg, code, count):
    first = jpeg.index(b"\xff\xda")
    last = jpeg.rindex(b"\xff\xda")
    start = last
    table = jpeg.rfind(b"\xff\xc4", 0, last)
    if table > 0 and table + 2 + int.from_bytes(jpeg[table + 2:table + 4], "big") == last:
        start = table
    scan = jpeg[start:last + 2 + int.from_bytes(jpeg[last + 2:last + 4], "big")] * count
    at = jpeg.index(b"\xff\xd0", first) + 3
    marker = bytes([0xFF, code]) + min(2 + len(scan), 0xFFFF).to_bytes(2, "big")
    return jpeg[:at] + marker + scan + jpeg[at:]
for name in ("progressive-restarts", "in-scans-restarts", "arithmetic-restarts"):
    jpeg = open(os.path.join(made, name + ".jpg"), "rb").read()
    for code in (0x01, 0x02, 0x4F, 0xBF):
        with open(os.path.join(out, "%s-hiding-scans-behind-%02x.jpg" % (name, code)), "wb") as f:
            f.write(hidden(jpeg, code, 2000))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = (b"\0" + b"\x5a\x2e\x9a\xff" * 4096) * 4096
with open(os.path.join(out, "rgba-4096x4096.png"), "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4096, 4096, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
PY
# Work that costs no bytes: PNGs whose stream runs 2,000 MiB of zeros past their rows in 2 MB
# (in the rows' IDAT, in IDATs of its own, or never ending; alone and in an icon), which must
# not be inflated; and 4096x3968 grey progressive JPEGs whose AC refinement scan comes 98
# times, each visiting every block: Huffman-coded with its data (and again with its table
# before each copy), and arithmetic-coded with none.
python3 - "$pictures" <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def running_past(side_x, side_y, where):
    stream = zlib.compressobj(9)
    rows = side_y * (1 + 3 * side_x)
    # Flushed whole, a MiB of zeros compresses to bytes that may be repeated.
    head = stream.compress(bytes(rows)) + stream.flush(zlib.Z_FULL_FLUSH)
    mib = stream.compress(bytes(1 << 20)) + stream.flush(zlib.Z_FULL_FLUSH)
    end = stream.flush(zlib.Z_FINISH)[:-4]
    end += struct.pack(">I", (((rows + 2000 * (1 << 20)) % 65521) << 16) | 1)
    tail = mib * 2000
    if where == "same-idat":
        data = chunk(b"IDAT", head + tail + end)
    elif where == "later-idats":
        tail += end
        data = chunk(b"IDAT", head) + b"".join(
            chunk(b"IDAT", tail[at:at + 65536]) for at in range(0, len(tail), 65536))
    else:
        data = chunk(b"IDAT", head + tail)
    header = struct.pack(">IIBBBBB", side_x, side_y, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + data + chunk(b"IEND", b"")
for where in ("same-idat", "later-idats", "never-ending"):
    with open(os.path.join(out, "png-running-2000-mib-past-its-rows-%s.png" % where), "wb") as f:
        f.write(running_past(1280, 480, where))
png = running_past(256, 256, "never-ending")
with open(os.path.join(out, "icon-holding-png-running-past-its-rows.ico"), "wb") as f:
    f.write(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(png), 22)
            + png)
PY
python3 -c 'import sys; sys.stdout.buffer.write(b"P5 4096 3968 255\n" + bytes([128]) * (4096 * 3968))' \
  >"$made/flat.pgm"
printf '0: 0 0 0 0;\n0: 1 63 0 1;\n0: 1 63 1 0;\n' >"$made/refinement"
cjpeg -scans "$made/refinement" -outfile "$made/refined.jpg" "$made/flat.pgm"
cjpeg -arithmetic -scans "$made/refinement" -outfile "$made/refined-arithmetic.jpg" "$made/flat.pgm"
python3 - "$made" "$pictures" <<'PY'
import os, sys
made, out = sys.argv[1:]
def again(jpeg, copies, what):
    last = jpeg.rindex(b"\xff\xda")
    end = jpeg.rindex(b"\xff\xd9")
    start = last
    table = jpeg.rfind(b"\xff\xc4", 0, last)
    if what == "tables" and table + 2 + int.from_bytes(jpeg[table + 2:table + 4], "big") == last:
        start = table
    stop = last + 2 + int.from_bytes(jpeg[last + 2:last + 4], "big") if what == "header" else end
    return jpeg[:end] + jpeg[start:stop] * (copies - 1) + jpeg[end:]
huffman = open(os.path.join(made, "refined.jpg"), "rb").read()
arithmetic = open(os.path.join(made, "refined-arithmetic.jpg"), "rb").read()
for name, jpeg in (("jpeg-98-refinement-scans.jpg", again(huffman, 98, "data")),
                   ("jpeg-98-refinement-scans-tables-before-each.jpg", again(huffman, 98, "tables")),
                   ("jpeg-98-arithmetic-refinement-scans-of-no-data.jpg",
                    again(arithmetic, 98, "header"))):
    with open(os.path.join(out, name), "wb") as f:
        f.write(jpeg)
PY
# GIFs whose codes stand for far more pixels than their frame holds: one chain of strings each
# a pixel longer than the last until the table is full, then the longest again and again to
# 2 MB, in frames of 728x90, 4096x1024 and 1x1, a 65535x65535 frame right of a 728x90 screen
# and over it, and a 65535x4096 one over a 1024x4096 screen.
python3 - "$pictures" "$(dirname "$0")/../scripts/lib" <<'PY'
import os, sys
out = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from gif_code_chain import code_chain_gif
def chain(screen, frame, interlaced=False):
    return code_chain_gif(screen, frame, [0x5A, 0x2E, 0x9A, 0xE8, 0xD8, 0xF8],
                          interlaced=interlaced)
for name, screen, frame in (("728x90", (728, 90), (0, 0, 728, 90)),
                            ("4096x1024", (4096, 1024), (0, 0, 4096, 1024)),
                            ("1x1", (1, 1), (0, 0, 1, 1)),
                            ("frame-right-of-screen", (728, 90), (728, 0, 65535, 65535)),
                            ("frame-over-screen", (728, 90), (0, 0, 65535, 65535)),
                            ("wide-frame-over-tall-screen", (1024, 4096), (0, 0, 65535, 4096))):
    with open(os.path.join(out, "gif-code-chain-%s.gif" % name), "wb") as f:
        f.write(chain(screen, frame))
with open(os.path.join(out, "gif-code-chain-728x90-interlaced.gif"), "wb") as f:
    f.write(chain((728, 90), (0, 0, 728, 90), interlaced=True))
PY
rm -rf "$made"
