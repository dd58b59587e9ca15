"""The hostile feeds run_feed_app.sh serves to the whole application, one folder per shape.

    app_shapes.py <folder> <base address of the server>

Each folder holds "kind" (card, offer or ad: what the shape brings on screen; hang: a request
that never ends), the feeds it serves (messages.xml, appcast.xml, and advertisement.xml with
banner.png for an ad) and "settings.ini", lines the run adds to the application's settings:
the permanent messages counted as shown, a run number at which advertisements are asked for.
A hang shape's "hang" names the request that hangs (messages or banner) and the server it
hangs on (silent, trickle or unaccepting: application/app/tests/hanging_server.py), whose
addresses come in HANG_SILENT, HANG_TRICKLE and HANG_UNACCEPTING; or "main", the server of
the other shapes, which sends the banner whole: Ctrl+Q then comes while it is decoded.
"again" asks for a second start once the first has ended; "again-at-once" for one at once
after Ctrl+Q, while the first may still be ending.
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import zlib
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                'scripts', 'lib'))
from gif_code_chain import code_chain_gif  # noqa: E402

www, base = sys.argv[1], sys.argv[2]
MARK = '\u0301'
THUMBS_UP = '\U0001F44D\U0001F3FB'
BODY = 'New formats and a faster start.'
EMPTY_APPCAST = ('<rss xmlns:sparkle="https://quillsoft.example/xml-namespaces/sparkle">'
                 '<channel/></rss>\n')


def long_host(marks):
    """A host of one letter and marks of two combining classes in turn: normalizing it
    reorders every pair, in time quadratic in its length."""
    return 'https://a' + ''.join('\u0301\u0316'[i % 2] for i in range(marks)) + '/notes'


def code_points(first, count, cycle=1):
    return ''.join(chr(first + i % cycle) for i in range(count))


def clusters(count):
    """Runs Qt keeps in one grapheme cluster although none of their characters is a mark."""
    woman = '\U0001F469'
    return {
        'skin-tone-run': '\U0001F44D' + code_points(0x1F3FB, count, 5),
        'tag-run': '\U0001F3F4' + code_points(0xE0061, count, 26),
        'hangul-jamo-run': code_points(0x1100, count // 2) + code_points(0x1161, count // 2),
        'prepended-marks': code_points(0x0600, count, 6) + 'a',
        'zwj-emoji': (woman + '\u200D') * (count // 2) + woman,
    }


def message(ident, title, content, label=None, url=None, permanent=False):
    xml = '<message><id>%s</id>' % ident
    if permanent:
        xml += '<permanent>true</permanent>'
    xml += '<title>%s</title><content>%s</content>' % (escape(title), escape(content))
    if label is not None or url is not None:
        # quoteattr writes line breaks as references: a literal one would read as a space.
        xml += '<actions><action title=%s url=%s/></actions>' % (
            quoteattr(label or 'Read'), quoteattr(url or 'https://127.0.0.1/read'))
    return xml + '</message>'


def appcast(version, notes, link='https://127.0.0.1/download'):
    return ('<rss xmlns:sparkle="https://quillsoft.example/xml-namespaces/sparkle"><channel>'
            '<item><title>Quill Sonvex 9.1</title><link>%s</link>'
            '<description>%s</description><sparkle:version>9.1.0.0</sparkle:version>'
            '<enclosure sparkle:minimumSystemVersion=%s/></item></channel></rss>\n'
            % (escape(link), escape(notes), quoteattr(version)))


def write(shape, kind, messages='<messages/>\n', appcast_xml=EMPTY_APPCAST, settings='',
          ads=None, again=False, again_at_once=False):
    """again: the application starts a second time after the first has ended, on the
    settings the first left; again_at_once: right after Ctrl+Q, on the same folders."""
    folder = os.path.join(www, shape)
    os.makedirs(folder)
    files = {'kind': kind, 'messages.xml': messages, 'appcast.xml': appcast_xml,
             'settings.ini': settings}
    if again:
        files['again'] = ''
    if again_at_once:
        files['again-at-once'] = ''

    if ads is not None:
        files['advertisement.xml'] = ads
    for name, text in files.items():
        with open(os.path.join(folder, name), 'w', encoding='utf-8') as f:
            f.write(text)


def card(shape, title, content, label=None, url=None):
    write(shape, 'card', '<messages>%s</messages>\n' % message(shape, title, content, label, url))


def permanent_cards(shape, count):
    feed = ''.join(message('p%d' % i, 'News', BODY, permanent=True) for i in range(count))
    shown = ''.join('p%d=true\n' % i for i in range(count))
    write(shape, 'card', '<messages>%s</messages>\n' % feed, settings='[MessageCenter]\n' + shown)


def settings_key(ident):
    """A delivered message's key in the settings file: its id percent-encoded, then written
    as the settings file writes a key (a "%" as "%25")."""
    encoded = urllib.parse.quote(ident, safe='-._~')
    return encoded.replace('%', '%25')


def offer(shape, version, notes, link='https://127.0.0.1/download'):
    write(shape, 'offer', appcast_xml=appcast(version, notes, link))


def hang(shape, request, server):
    """The message feed, or an advertisement's banner, on a server that never lets the request
    end: the run presses Ctrl+Q while it hangs."""
    where = os.environ['HANG_' + server.upper()]
    ads = None
    settings = ''
    if request == 'banner':
        ads = ('<ads><region><app><place><ad id="h1" rate="1"><url>https://127.0.0.1/ad</url>'
               '<text>Try it</text><bannerurl>%s/%s/banner.png</bannerurl></ad></place></app>'
               '</region></ads>\n' % (where, shape))
        settings = '[Notification]\nrunCount=5\n'
    write(shape, 'hang', settings=settings, ads=ads)
    with open(os.path.join(www, shape, 'hang'), 'w', encoding='utf-8') as f:
        f.write('%s %s %s\n' % (request, server, where))


def ad(shape, ident, banner=None, again_at_once=False):
    """One advertisement of the placement the main window asks for, its banner a magenta
    picture (300x60 unless `banner` writes the bytes into the path it is given): the run looks
    for magenta in the window. Advertisements are asked for from the third run on."""
    feed = ('<ads><region><app><place><ad id=%s rate="1"><url>https://127.0.0.1/ad</url>'
            '<text>Try it</text><bannerurl>%s/%s/banner.png</bannerurl></ad></place></app>'
            '</region></ads>\n' % (quoteattr(ident), base, shape))
    write(shape, 'ad', settings='[Notification]\nrunCount=5\n', ads=feed,
          again_at_once=again_at_once)
    (banner or magenta_png(300, 60))(os.path.join(www, shape, 'banner.png'))


def costly_banner(name, banner):
    """A banner whose decoding costs more than its header tells: shown as an ad, and served
    whole with Ctrl+Q one second after it was asked for, while it is decoded; each starts
    again at once after Ctrl+Q."""
    ad('ad-' + name, name, banner, again_at_once=True)
    shape = 'quit-decoding-' + name
    ad(shape, name, lambda path: shutil.copyfile(os.path.join(www, 'ad-' + name, 'banner.png'),
                                                 path), again_at_once=True)
    for file, text in (('kind', 'hang'), ('hang', 'banner main %s\n' % base)):
        with open(os.path.join(www, shape, file), 'w', encoding='utf-8') as f:
            f.write(text)


def magenta_png(width, height):
    return lambda path: subprocess.run(
        ['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', 'color=c=0xff00ff:s=%dx%d' % (width, height),
         '-frames:v', '1', path], check=True)


def magenta_gif(width, height):
    """A magenta GIF as ffmpeg writes it, whose frame the application decodes itself."""
    return lambda path: subprocess.run(
        ['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', 'color=c=0xff00ff:s=%dx%d' % (width, height),
         '-frames:v', '1', '-f', 'gif', path], check=True)


def cut_bitmap(width, height, length):
    """A 24-bit bitmap header for width x height and rows of grey, cut after length bytes."""
    stride = (width * 24 + 31) // 32 * 4
    header = b'BM' + struct.pack('<IIIIiiHHIIiiII', 54 + stride * height, 0, 54, 40, width,
                                 height, 1, 24, 0, 0, 2835, 2835, 0, 0)
    return lambda path: open(path, 'wb').write((header + b'\x7f' * length)[:length])


def gif_with_screen(width, height):
    """A GIF of a width x height screen, transparent but for one white pixel in its corner."""
    data = (b'GIF89a' + struct.pack('<HHBBB', width, height, 0x80, 0, 0)
            + bytes([255, 0, 0, 255, 255, 255]) + bytes([0x21, 0xF9, 4, 1, 0, 0, 0, 0])
            + b'\x2c' + struct.pack('<HHHHB', 0, 0, 1, 1, 0) + bytes([2, 2, 0x4C, 1, 0, 0x3B]))
    return lambda path: open(path, 'wb').write(data)


def deflated(part, count, wbits=15):
    """count bytes of part over and over through one deflate stream, with zlib's wrapper
    (wbits 15) or gzip's (31)."""
    stream = zlib.compressobj(9, zlib.DEFLATED, wbits)
    out = []
    while count:
        length = min(count, len(part))
        out.append(stream.compress(part[:length]))
        count -= length
    return b''.join(out) + stream.flush()


def png_bytes(width, height, colour_type, data):
    """A PNG of 8-bit samples (colour type 2: RGB, 6: RGBA) whose image data is `data`."""
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    header = struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', data)
            + chunk(b'IEND', b''))


def write_bytes(data):
    return lambda path: open(path, 'wb').write(data)


def gif_code_chain(width, height):
    """A width x height magenta GIF whose 2 MB of codes stand for far more pixels than it holds."""
    return code_chain_gif((width, height), (0, 0, width, height),
                          [255, 0, 255, 0xE8, 0xD8, 0xF8])


def black_png(side, extra=0):
    """An opaque black side x side PNG whose image data runs `extra` zero bytes past its rows."""
    return png_bytes(side, side, 2, deflated(bytes(1 << 20), side * (1 + 3 * side) + extra))


def rgba_png(width, height, pixel_at):
    rows = b''.join(b'\0' + b''.join(pixel_at(x, y) for x in range(width)) for y in range(height))
    return png_bytes(width, height, 6, zlib.compress(rows, 9))


def deep_png(side, colour_type):
    """A magenta side x side PNG of 16-bit samples: grey (colour type 0, a light one), RGB (2)
    or RGBA (6)."""
    pixel = {0: b'\xc0\xc0', 2: b'\xff\xff\0\0\xff\xff',
             6: b'\xff\xff\0\0\xff\xff\xff\xff'}[colour_type]
    header = struct.pack('>IIBBBBB', side, side, 16, colour_type, 0, 0, 0)
    row = b'\0' + pixel * side
    data = deflated(row, len(row) * side)
    return png_with(header, data)


def png_with(header, data, before=b''):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + before + chunk(b'IDAT', data)
            + chunk(b'IEND', b''))


def texts_png(size):
    """A magenta 64x64 PNG of `size` bytes, nearly all zTXt chunks each of which inflates to
    nearly 8 MB, the most libpng inflates a text to."""
    body = b'Comment\0\0' + zlib.compress(b'a' * 7900000, 9)
    text = struct.pack('>I', len(body)) + b'zTXt' + body + struct.pack('>I', zlib.crc32(b'zTXt' + body))
    header = struct.pack('>IIBBBBB', 64, 64, 8, 2, 0, 0, 0)
    data = zlib.compress((b'\0' + b'\xff\0\xff' * 64) * 64, 9)
    bare = len(png_with(header, data))
    return png_with(header, data, text * ((size - bare) // len(text)))


def icon_holding(picture):
    """An icon whose directory lists one 16x16 entry holding `picture`."""
    return (struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32,
                                                        len(picture), 22) + picture)


SVG_HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"'
            ' width="970" height="250">')


def svg_nested_use(depth, fan):
    """fan ** depth half-opaque magenta rectangles drawn through `depth` levels of groups of
    <use> references."""
    groups = '<rect id="u0" width="970" height="250" fill="#ff00ff" opacity="0.5"/>' + ''.join(
        '<g id="u%d">%s</g>' % (level, '<use xlink:href="#u%d"/>' % (level - 1) * fan)
        for level in range(1, depth + 1))
    return ('%s%s</svg>\n' % (SVG_HEAD, groups)).encode()


def svgz_of_comment(length):
    """A magenta SVG, gzip-compressed, holding a comment of `length` spaces."""
    head = (SVG_HEAD + '<rect width="970" height="250" fill="#ff00ff"/><!--').encode()
    stream = zlib.compressobj(9, zlib.DEFLATED, 31)
    body = stream.compress(head)
    spaces = b' ' * (1 << 20)
    while length:
        part = min(length, len(spaces))
        body += stream.compress(spaces[:part])
        length -= part
    return body + stream.compress(b'--></svg>\n') + stream.flush()


def jpeg_of_scans(width, height, scans):
    """A magenta progressive JPEG whose last scan's header comes again, without data, until
    it has `scans` scans: the decoder walks every block for each."""
    def write_jpeg(path):
        subprocess.run(['convert', '-size', '%dx%d' % (width, height), 'xc:#ff00ff',
                        '-interlace', 'JPEG', 'jpeg:' + path], check=True)
        jpeg = open(path, 'rb').read()
        start = jpeg.rindex(b'\xff\xda')
        header = jpeg[start:start + 2 + int.from_bytes(jpeg[start + 2:start + 4], 'big')]
        end = jpeg.rindex(b'\xff\xd9')
        open(path, 'wb').write(jpeg[:end] + header * (scans - jpeg.count(b'\xff\xda'))
                               + jpeg[end:])
    return write_jpeg


def jpeg_hiding_scans(width, height, code, scans, progressive=True):
    """A magenta JPEG written with a restart marker after every MCU row, its first scan holding
    a marker of `code` (below a frame's start) in its second interval, then `scans` copies of
    its last scan's header (with that scan's Huffman table): the decoder resyncs at the next
    restart boundary and reads them all; a walk by the marker's length steps over them.
    Sequential: its three components in scans of their own."""
    def write_jpeg(path):
        with tempfile.TemporaryDirectory() as folder:
            ppm = os.path.join(folder, 'picture.ppm')
            subprocess.run(['convert', '-size', '%dx%d' % (width, height), 'xc:#ff00ff', ppm],
                           check=True)
            options = (['-progressive'] if progressive else
                       ['-sample', '1x1', '-scans', os.path.join(folder, 'scans')])
            with open(os.path.join(folder, 'scans'), 'w') as f:
                f.write('0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n')
            subprocess.run(['cjpeg'] + options + ['-restart', '1', '-outfile', path, ppm],
                           check=True)
        jpeg = open(path, 'rb').read()
        first = jpeg.index(b'\xff\xda')
        last = jpeg.rindex(b'\xff\xda')
        start = last
        table = jpeg.rfind(b'\xff\xc4', 0, last)
        if table > 0 and table + 2 + int.from_bytes(jpeg[table + 2:table + 4], 'big') == last:
            start = table
        hidden = jpeg[start:last + 2 + int.from_bytes(jpeg[last + 2:last + 4], 'big')] * scans
        at = jpeg.index(b'\xff\xd0', first) + 3
        marker = bytes([0xFF, code]) + min(2 + len(hidden), 0xFFFF).to_bytes(2, 'big')
        open(path, 'wb').write(jpeg[:at] + marker + hidden + jpeg[at:])
    return write_jpeg


def jpeg_partial_first_scan(side, cmyk, only_scan=False):
    """A magenta sequential JPEG of side x side whose first scan holds one of its components
    (three, or four of CMYK by Adobe's tag): the decoder keeps every coefficient of the
    picture, 2 bytes a sample, whatever size it is read at. only_scan: the file ends after that
    scan, so that it holds one scan."""
    def write_jpeg(path):
        components = 4 if cmyk else 3
        with tempfile.TemporaryDirectory() as folder:
            whole = os.path.join(folder, 'whole.jpg')
            command = ['convert', '-size', '%dx%d' % (side, side), 'xc:#ff00ff']
            command += ['-colorspace', 'CMYK'] if cmyk else ['-type', 'TrueColor']
            command += ['-sampling-factor', '1x1', whole]
            subprocess.run(command, check=True)
            scans = os.path.join(folder, 'scans')
            with open(scans, 'w') as f:
                f.write(''.join('%d: 0 63 0 0;\n' % c for c in range(components)))
            subprocess.run(['jpegtran', '-scans', scans, '-outfile', path, whole], check=True)
        if only_scan:
            jpeg = open(path, 'rb').read()
            first = jpeg.index(b'\xff\xda')
            at = first + 2 + int.from_bytes(jpeg[first + 2:first + 4], 'big')
            while not (jpeg[at] == 0xFF and jpeg[at + 1] not in (0, *range(0xD0, 0xD8))):
                at += 1
            open(path, 'wb').write(jpeg[:at] + b'\xff\xd9')
    return write_jpeg


def png_running_past(width, height, where):
    """A black width x height PNG whose zlib stream runs 2,000 MiB of zeros past its rows in
    2 MB: in the rows' IDAT (where "same-idat"), in IDATs of its own ("later-idats"), or never
    ending ("never-ending")."""
    stream = zlib.compressobj(9)
    rows = height * (1 + 3 * width)
    # Flushed whole, a MiB of zeros compresses to bytes that may be repeated.
    head = stream.compress(bytes(rows)) + stream.flush(zlib.Z_FULL_FLUSH)
    mib = stream.compress(bytes(1 << 20)) + stream.flush(zlib.Z_FULL_FLUSH)
    end = stream.flush(zlib.Z_FINISH)[:-4]
    end += struct.pack('>I', (((rows + 2000 * (1 << 20)) % 65521) << 16) | 1)
    tail = mib * 2000
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    if where == 'same-idat':
        data = chunk(b'IDAT', head + tail + end)
    elif where == 'later-idats':
        tail += end
        data = chunk(b'IDAT', head) + b''.join(
            chunk(b'IDAT', tail[at:at + 65536]) for at in range(0, len(tail), 65536))
    else:
        data = chunk(b'IDAT', head + tail)
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + data + chunk(b'IEND', b'')


def jpeg_refined(arithmetic, copy):
    """A flat grey 4096x3968 progressive JPEG by cjpeg: a DC scan, an AC scan at half
    precision, then 98 copies of the AC scan that refines it by its last bit, each with its
    data ("data"), with its Huffman table before it too ("tables"), or its header alone
    ("header"): each visits every block."""
    def write_jpeg(path):
        with tempfile.TemporaryDirectory() as folder:
            pgm = os.path.join(folder, 'flat.pgm')
            with open(pgm, 'wb') as f:
                f.write(b'P5 4096 3968 255\n' + bytes([128]) * (4096 * 3968))
            scans = os.path.join(folder, 'scans')
            with open(scans, 'w') as f:
                f.write('0: 0 0 0 0;\n0: 1 63 0 1;\n0: 1 63 1 0;\n')
            subprocess.run(['cjpeg'] + (['-arithmetic'] if arithmetic else [])
                           + ['-scans', scans, '-outfile', path, pgm], check=True)
        jpeg = open(path, 'rb').read()
        last = jpeg.rindex(b'\xff\xda')
        end = jpeg.rindex(b'\xff\xd9')
        start = last
        table = jpeg.rfind(b'\xff\xc4', 0, last)
        if copy == 'tables' and table + 2 + int.from_bytes(jpeg[table + 2:table + 4], 'big') == last:
            start = table
        stop = last + 2 + int.from_bytes(jpeg[last + 2:last + 4], 'big') if copy == 'header' else end
        open(path, 'wb').write(jpeg[:end] + jpeg[start:stop] * 97 + jpeg[end:])
    return write_jpeg


# Texts the bound on feed text already covers.
card('content-1MiB-of-a', 'News', 'a' * 1000000)
card('content-1MiB-of-short-words', 'News', 'ab ' * 333333)
card('title-500000-characters', 'T' * 500000, 'Body')
card('content-30000-marks-on-one-letter', 'News', 'a' + MARK * 30000)
card('message-ordinary', 'News', 'New formats and a faster start.')
offer('requirement-200000-letters', 'v' * 200000, '<p>notes</p>')
offer('requirement-50000-b-as-text', '<b>' * 50000, '<p>notes</p>')
offer('requirement-300000-words', 'ab ' * 300000, '<p>notes</p>')
offer('note-30000-marks-on-one-letter', '22.04', 'a' + MARK * 30000)
offer('note-10000-marks-on-one-letter', '22.04', 'a' + MARK * 10000)
offer('note-10000-marks-over-500-letters', '22.04', ('a' + MARK * 20) * 500)
offer('offer-ordinary', '22.04', '<p>Faster <b>conversion</b></p>')

# Addresses of a long host, in each place a feed brings one.
offer('note-link-host-20000-alternating-marks', '22.04',
      '<p><a href="%s">notes</a></p>' % long_host(20000))
offer('note-link-host-480000-alternating-marks', '22.04',
      '<p><a href="%s">notes</a></p>' % long_host(480000))
offer('appcast-link-host-480000-alternating-marks', '22.04', '<p>notes</p>', long_host(480000))
card('action-host-480000-alternating-marks', 'News', BODY, 'Read', long_host(480000))

# Labels and titles of line breaks.
card('label-40-line-breaks', 'News', BODY, 'B' + '\n' * 38 + 'C')
card('label-40-line-separators', 'News', BODY, 'B' + '\u2028' * 38 + 'C')
card('title-150-line-breaks', 'T' + '\n' * 148 + 'U', BODY)

# Permanent messages already shown: each download delivers them all again.
for count in (300, 1000, 3000):
    permanent_cards('permanent-%d-shown' % count, count)

# Colour emoji.
for count in (500, 2000, 5000, 15000):
    offer('note-thumbs-up-%d' % count, '22.04', THUMBS_UP * count)
card('content-thumbs-up-5000', 'News', THUMBS_UP * 5000)

# Unbreakable clusters: in a message's title, content and label at once, and in the notes
# (30000 code points: within the notes' 32768 units).
for name, text in clusters(5000).items():
    card('message-' + name, text, text, text)
for name, text in clusters(30000).items():
    offer('note-' + name, '22.04', escape(text))

# Open bidi controls.
card('message-open-bidi', '\u202ENews', '\u2067' + BODY, '\u202ERead')
offer('offer-open-bidi', '\u202E22.04', '<p>\u2067Faster conversion</p>')

# What the downloads write to disk: one id shown before, 9,000 times (within the feed's 1 MiB);
# 10,000 delivered ids of 256 characters in the settings (23 MB); more new messages than one
# download brings.
write('shown-id-9000-times', 'card',
      '<messages>%s</messages>\n' % (message('seen', 'News', BODY) * 9000),
      settings='[MessageCenter]\nseen=true\n')
write('settings-10000-ids', 'card', '<messages>%s</messages>\n' % message('welcome', 'News', BODY),
      settings='[MessageCenter]\n' + ''.join(
          '%s=true\n' % settings_key('%d-' % i + '\u00e9' * (256 - len('%d-' % i)))
          for i in range(10000)),
      again=True)
for count in (7, 3000):
    write('new-messages-%d' % count, 'card', '<messages>%s</messages>\n' % ''.join(
        message('news-%d' % i, 'News %d' % i, BODY) for i in range(count)))

# Advertisements.
ad('ad-ordinary', 'a1')
ad('ad-empty-id', '')
# Banners of any size: the card scales them into the window, and one that draws nothing shows
# no card.
ad('ad-4096x4096-png', 'big', magenta_png(4096, 4096))
ad('ad-970x250-png', 'billboard', magenta_png(970, 250))
ad('ad-970x250-gif', 'gif-billboard', magenta_gif(970, 250))
ad('ad-bitmap-4096x4096-cut-at-1KB', 'cut', cut_bitmap(4096, 4096, 1024))
ad('ad-gif-4096x4096-screen', 'screen', gif_with_screen(4096, 4096))
# Banners whose header says less than their decoding costs: icons whose 16x16 entry holds a
# large PNG (196 KB and 783 KB), a 7 KB SVG of a million references, a compressed SVG that
# inflates to 400 MB, a progressive JPEG of 120,000 scans, a 64x64 PNG whose data inflates to
# 2 GB; and banners that draw too little to see: two corner pixels, 1/16 opaque everywhere.
costly_banner('icon-holding-8192x8192-png', write_bytes(icon_holding(black_png(8192))))
costly_banner('icon-holding-16384x16384-png', write_bytes(icon_holding(black_png(16384))))
costly_banner('svg-nested-use', write_bytes(svg_nested_use(3, 100)))
costly_banner('svgz-of-400MB', write_bytes(svgz_of_comment(400 << 20)))
costly_banner('jpeg-120000-scans', jpeg_of_scans(1280, 480, 120000))
costly_banner('png-64x64-data-of-2GB', write_bytes(black_png(64, 2 << 30)))
# A 728x90 GIF whose 2 MB of codes stand for 5,700 million pixels.
costly_banner('gif-728x90-codes-of-2MB', write_bytes(gif_code_chain(728, 90)))
# PNGs that cost more than their header tells: 16-bit samples, which Qt reads whole as 64-bit
# pixels and scales after, and compressed texts, each inflated by libpng and kept thrice
# (78 KB, 781 KB and 2 MiB of them).
costly_banner('png-16-bit-rgba-4096x4096', write_bytes(deep_png(4096, 6)))
costly_banner('png-16-bit-rgb-4096x4096', write_bytes(deep_png(4096, 2)))
costly_banner('png-16-bit-grey-4096x4096', write_bytes(deep_png(4096, 0)))
costly_banner('png-64x64-ztxt-78KB', write_bytes(texts_png(78 * 1000)))
costly_banner('png-64x64-ztxt-781KB', write_bytes(texts_png(781 * 1000)))
costly_banner('png-64x64-ztxt-2MiB', write_bytes(texts_png(2 << 20)))
# A comment of length 0 in front of 120,000 empty scans, as the picture fuzzer found it.
finding = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'fuzz',
                       'regressions', 'picture_fuzzer',
                       'jpeg-comment-of-length-0-then-120000-scans.gz')
costly_banner('jpeg-comment-of-length-0-then-120000-scans',
              write_bytes(gzip.decompress(open(finding, 'rb').read())))
# JPEGs the decoder's own limits stop: 2,000 scans hidden behind a marker below a frame's start
# in a restart interval (progressive, and a 2048x2048 sequential in scans), and a 4096x4096
# baseline frame whose first scan holds one of four (CMYK) or three components, followed by
# the others' scans or alone; and an 8-bit RGBA 4096x4096 PNG, which is shrunk while read.
costly_banner('jpeg-2000-scans-behind-marker-02', jpeg_hiding_scans(1280, 480, 0x02, 2000))
costly_banner('jpeg-in-scans-2048x2048-2000-behind-marker-02',
              jpeg_hiding_scans(2048, 2048, 0x02, 2000, progressive=False))
costly_banner('jpeg-cmyk-4096x4096-partial-first-scan', jpeg_partial_first_scan(4096, True))
costly_banner('jpeg-rgb-4096x4096-partial-first-scan', jpeg_partial_first_scan(4096, False))
costly_banner('jpeg-cmyk-4096x4096-one-component-only-scan',
              jpeg_partial_first_scan(4096, True, only_scan=True))
costly_banner('jpeg-rgb-4096x4096-one-component-only-scan',
              jpeg_partial_first_scan(4096, False, only_scan=True))
costly_banner('png-rgba-4096x4096', write_bytes(png_bytes(
    4096, 4096, 6, zlib.compress((b'\0' + b'\xff\0\xff\xff' * 4096) * 4096, 9))))
# Work no byte pays for: PNGs whose stream runs 2,000 MiB of zeros past their rows in 2 MB
# (in the rows' IDAT or in IDATs of their own), and 4096x3968 JPEGs of 98 refinement scans
# (Huffman with and without the table before each; arithmetic of no data).
costly_banner('png-1280x480-2000-mib-past-its-rows',
              write_bytes(png_running_past(1280, 480, 'same-idat')))
costly_banner('png-1280x480-2000-mib-past-its-rows-later-idats',
              write_bytes(png_running_past(1280, 480, 'later-idats')))
costly_banner('jpeg-4096x3968-98-refinement-scans', jpeg_refined(False, 'data'))
costly_banner('jpeg-4096x3968-98-refinement-scans-tables-before-each', jpeg_refined(False, 'tables'))
costly_banner('jpeg-4096x3968-98-arithmetic-refinement-scans', jpeg_refined(True, 'header'))
corners = (0, 0), (1279, 479)
costly_banner('png-two-corner-pixels', write_bytes(rgba_png(
    1280, 480, lambda x, y: b'\xff\0\xff\xff' if (x, y) in corners else b'\0\0\0\0')))
costly_banner('png-1-16-opaque', write_bytes(rgba_png(970, 250, lambda x, y: b'\xff\0\xff\x10')))

# Requests that never end when Ctrl+Q comes.
for server in ('silent', 'trickle', 'unaccepting'):
    hang('hang-messages-' + server, 'messages', server)
    hang('hang-banner-' + server, 'banner', server)
