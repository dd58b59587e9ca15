"""The hostile feeds run_feed_app.sh serves to the whole application, one folder per shape.

    app_shapes.py <folder> <base address of the server>

Each folder holds "kind" (card, offer or ad: what the shape brings on screen; hang: a request
that never ends), the feeds it serves (messages.xml, appcast.xml, and advertisement.xml with
banner.png for an ad) and "settings.ini", lines the run adds to the application's settings:
the permanent messages counted as shown, a run number at which advertisements are asked for.
A hang shape's "hang" names the request that hangs (messages or banner) and the server it
hangs on (silent, trickle or unaccepting: application/app/tests/hanging_server.py), whose
addresses come in HANG_SILENT, HANG_TRICKLE and HANG_UNACCEPTING.
"""
import os
import struct
import subprocess
import sys
import urllib.parse
from xml.sax.saxutils import escape, quoteattr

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
          ads=None, again=False):
    """again: the application starts a second time after the first has ended, on the
    settings the first left."""
    folder = os.path.join(www, shape)
    os.makedirs(folder)
    files = {'kind': kind, 'messages.xml': messages, 'appcast.xml': appcast_xml,
             'settings.ini': settings}
    if again:
        files['again'] = ''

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


def ad(shape, ident, banner=None):
    """One advertisement of the placement the main window asks for, its banner a magenta
    picture (300x60 unless `banner` writes the bytes into the path it is given): the run looks
    for magenta in the window. Advertisements are asked for from the third run on."""
    feed = ('<ads><region><app><place><ad id=%s rate="1"><url>https://127.0.0.1/ad</url>'
            '<text>Try it</text><bannerurl>%s/%s/banner.png</bannerurl></ad></place></app>'
            '</region></ads>\n' % (quoteattr(ident), base, shape))
    write(shape, 'ad', settings='[Notification]\nrunCount=5\n', ads=feed)
    (banner or magenta_png(300, 60))(os.path.join(www, shape, 'banner.png'))


def magenta_png(width, height):
    return lambda path: subprocess.run(
        ['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', 'color=c=0xff00ff:s=%dx%d' % (width, height),
         '-frames:v', '1', path], check=True)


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
ad('ad-bitmap-4096x4096-cut-at-1KB', 'cut', cut_bitmap(4096, 4096, 1024))
ad('ad-gif-4096x4096-screen', 'screen', gif_with_screen(4096, 4096))

# Requests that never end when Ctrl+Q comes.
for server in ('silent', 'trickle', 'unaccepting'):
    hang('hang-messages-' + server, 'messages', server)
    hang('hang-banner-' + server, 'banner', server)
