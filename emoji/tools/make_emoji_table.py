#!/usr/bin/env python3
"""Writes emoji/emoji_data.cpp, the packed emoji table, from Unicode's emoji-test.txt
(Debian package unicode-data) and the picker order in emoji_order.txt.

Usage: make_emoji_table.py [--test-file PATH] [--order PATH] [--output PATH] [--check]
With --check the table is built and compared with the existing output instead of written;
the exit status is 1 when they differ.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TEST_FILE = '/usr/share/unicode/emoji/emoji-test.txt'
DEFAULT_ORDER = os.path.join(HERE, 'emoji_order.txt')
DEFAULT_OUTPUT = os.path.join(os.path.dirname(HERE), 'emoji_data.cpp')

ZWJ = 0x200D
VS16 = 0xFE0F
KEYCAP = 0x20E3
MODIFIERS = [0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF]
TONE_NAMES = ['light skin tone', 'medium-light skin tone', 'medium skin tone',
              'medium-dark skin tone', 'dark skin tone']
REGIONAL_A = 0x1F1E6
FEMALE, MALE = 0x2640, 0x2642

# The table holds Emoji 4.0 (Unicode 9.0) and nothing newer.
MAX_EMOJI_VERSION = 4.0
COLUMNS = 40

# Single code points left out: they appear only inside sequences, or not at all.
EXCLUDED_SINGLES = {0x23CF, FEMALE, MALE, 0x2695}
GENDER_ONLY_PERSONS = [0x1F926, 0x1F937, 0x1F938, 0x1F939, 0x1F93C, 0x1F93D, 0x1F93E]
WOMAN_FORMS = [0x1F471, 0x1F473, 0x1F46E, 0x1F477, 0x1F482, 0x1F575, 0x1F647, 0x1F6B6,
               0x1F3C3, 0x1F3CB, 0x26F9, 0x1F3CC, 0x1F3C4, 0x1F3CA, 0x1F6A3, 0x1F6B4,
               0x1F6B5]
MAN_FORMS = [0x1F481, 0x1F645, 0x1F646, 0x1F64B, 0x1F64E, 0x1F64D, 0x1F487, 0x1F486,
             0x1F46F]
PROFESSION_OBJECTS = [0x2695, 0x2696, 0x2708, 0x1F33E, 0x1F373, 0x1F393, 0x1F3A4, 0x1F3A8,
                      0x1F3EB, 0x1F3ED, 0x1F4BB, 0x1F4BC, 0x1F527, 0x1F52C, 0x1F680,
                      0x1F692]
MAN, WOMAN, BOY, GIRL, HEART, KISS_MARK = 0x1F468, 0x1F469, 0x1F466, 0x1F467, 0x2764, 0x1F48B
# The family of man, woman and boy is the single U+1F46A.
EXCLUDED_FAMILY = (MAN, ZWJ, WOMAN, ZWJ, BOY)
COUPLES = [(WOMAN, ZWJ, HEART, ZWJ, WOMAN), (MAN, ZWJ, HEART, ZWJ, MAN),
           (WOMAN, ZWJ, HEART, ZWJ, KISS_MARK, ZWJ, WOMAN),
           (MAN, ZWJ, HEART, ZWJ, KISS_MARK, ZWJ, MAN)]
OTHER_SEQUENCES = [(0x1F441, ZWJ, 0x1F5E8), (0x1F3F3, ZWJ, 0x1F308)]

CATEGORY_COUNT = 7
EXPECTED = {
    'entries': 2168, 'picker': 1433, 'pool': 7584, 'toned': 147,
    'singles': 1072, 'toned singles': 78, 'sequences': 102, 'toned sequences': 69,
    'keycaps': 12, 'flags': 247, 'secondary': 131,
    'category sizes': [291, 159, 86, 80, 119, 173, 525],
}


class TableError(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TableError(message)


def core(code_points):
    return tuple(c for c in code_points if c != VS16)


def read_test_file(path):
    """Emoji-test rows of at most MAX_EMOJI_VERSION: {core: (fully-qualified, name)} and the
    cores that have skin-toned forms."""
    rows = {}
    toned = set()
    line_re = re.compile(r'^([0-9A-F ]+?)\s*;\s*([a-z-]+)\s*#\s*\S+\s+E(\d+\.\d+)\s+(.*)$')
    with open(path, encoding='utf-8') as f:
        for line in f:
            m = line_re.match(line.strip())
            if not m or float(m.group(3)) > MAX_EMOJI_VERSION:
                continue
            cps = tuple(int(x, 16) for x in m.group(1).split())
            status, name = m.group(2), m.group(4)
            c = core(cps)
            if len(c) >= 2 and c[1] in MODIFIERS:
                toned.add((c[0],) + c[2:])
                continue
            if status == 'fully-qualified':
                rows[c] = (cps, name)
    return rows, toned


def table_sequences(rows):
    """The cores the table holds, by kind."""
    singles = [c for c in rows if len(c) == 1 and c[0] not in EXCLUDED_SINGLES
               and c[0] not in GENDER_ONLY_PERSONS]
    gendered = set()
    for p in WOMAN_FORMS:
        gendered.add((p, ZWJ, FEMALE))
    for p in MAN_FORMS:
        gendered.add((p, ZWJ, MALE))
    for p in GENDER_ONLY_PERSONS:
        gendered.update({(p, ZWJ, FEMALE), (p, ZWJ, MALE)})
    for o in PROFESSION_OBJECTS:
        gendered.update({(WOMAN, ZWJ, o), (MAN, ZWJ, o)})
    families = [c for c in rows if ZWJ in c and c != EXCLUDED_FAMILY
                and all(x in (MAN, WOMAN, BOY, GIRL, ZWJ) for x in c)]
    sequences = sorted(gendered) + families + COUPLES + OTHER_SEQUENCES
    for s in sequences:
        check(s in rows, 'sequence %s missing from the emoji test file' % fmt(s))
    keycaps = [c for c in rows if len(c) == 2 and c[1] == KEYCAP]
    flags = [c for c in rows if len(c) == 2 and REGIONAL_A <= c[0] < REGIONAL_A + 26]
    return {'singles': singles, 'sequences': sequences, 'keycaps': keycaps, 'flags': flags}


def fmt(cps):
    return ' '.join('%04X' % c for c in cps)


def parse_token(token):
    return core(ZWJ if part == '+' else ord(part) for part in token)


def parse_region(word):
    if re.fullmatch('[A-Z][A-Z]', word):
        return tuple(REGIONAL_A + ord(letter) - ord('A') for letter in word)
    return parse_token(word)


def read_order(path):
    order = {'categories': [], 'untoned': set(), 'bare': set(), 'secondary': []}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            head = words[0]
            if head == 'category':
                check(int(words[1]) == len(order['categories']),
                      'line %d: categories must be numbered in order' % number)
                order['categories'].append([])
            elif head == 'flags':
                order['categories'][-1] += [parse_region(w) for w in words[1:]]
            elif head in ('untoned', 'bare'):
                order[head].update(parse_token(w) for w in words[1:])
            elif head == 'secondary':
                order['secondary'] += [parse_token(w) for w in words[1:]]
            else:
                check(order['categories'], 'line %d: entries before the first category' % number)
                order['categories'][-1] += [parse_token(w) for w in words]
    return order


def build(test_file, order_file):
    rows, toned = read_test_file(test_file)
    kinds = table_sequences(rows)
    order = read_order(order_file)
    known = {c: kind for kind, cores in kinds.items() for c in cores}

    placed = [c for cat in order['categories'] for c in cat]
    for c in placed:
        check(c in known, 'order file names %s, which the table does not hold' % fmt(c))
    check(len(placed) == len(set(placed)), 'order file names an entry twice')
    # Flags outside the order file's list stay out of the table.
    missing = set(known) - set(placed) - set(kinds['flags'])
    check(not missing, 'order file lacks %s' % ', '.join(fmt(c) for c in sorted(missing)))
    for c in order['untoned'] | order['bare']:
        check(c in known, 'directive names %s, which the table does not hold' % fmt(c))

    secondary = set(order['secondary'])
    entries = []  # (text, base index or -1, secondary, has skin tones, category, name)
    picker = []
    for category, cat in enumerate(order['categories']):
        for c in cat:
            has_tones = c in toned and c not in order['untoned']
            if len(c) == 1:
                text = c
            elif c in order['bare']:
                text = c
            else:
                text = rows[c][0]
            picker.append(len(entries))
            base = len(entries)
            name = rows[c][1]
            entries.append((text, -1, c in secondary, has_tones, category, name))
            if has_tones:
                for m, tone in zip(MODIFIERS, TONE_NAMES):
                    entries.append((text[:1] + (m,) + text[1:], base, False, False, category,
                                    '%s: %s' % (name, tone)))
    verify(entries, picker, order, kinds, toned)
    return entries, picker, [len(cat) for cat in order['categories']]


def utf16(cps):
    units = []
    for c in cps:
        if c >= 0x10000:
            c -= 0x10000
            units += [0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF)]
        else:
            units.append(c)
    return units


def verify(entries, picker, order, kinds, toned):
    """The rules every row keeps; a failure means the order file or the filter is off."""
    e = EXPECTED
    count = lambda kind: len(kinds[kind])
    check(len(entries) == e['entries'], 'table has %d entries' % len(entries))
    check(len(picker) == e['picker'], 'picker has %d entries' % len(picker))
    check(count('singles') == e['singles'], '%d single code points' % count('singles'))
    check(count('sequences') == e['sequences'], '%d joiner sequences' % count('sequences'))
    check(count('keycaps') == e['keycaps'], '%d keycaps' % count('keycaps'))
    flags_placed = [c for cat in order['categories'] for c in cat if c in kinds['flags']]
    check(len(flags_placed) == e['flags'], '%d flags' % len(flags_placed))
    toned_bases = [x for x in entries if x[3]]
    check(len(toned_bases) == e['toned'], '%d toned bases' % len(toned_bases))
    check(sum(1 for x in toned_bases if len(x[0]) == 1) == e['toned singles'],
          'toned single code points')
    check(sum(1 for x in toned_bases if ZWJ in x[0]) == e['toned sequences'],
          'toned joiner sequences')
    sizes = [len(cat) for cat in order['categories']]
    check(sizes == e['category sizes'], 'category sizes %s' % sizes)
    pool = sum(len(utf16(x[0])) for x in entries)
    check(pool == e['pool'], 'text pool of %d units' % pool)
    cores = [core(x[0]) for x in entries]
    check(len(set(cores)) == len(cores), 'two entries share a core')
    check(max(len(utf16(x[0])) for x in entries) == 11, 'longest text is not 11 units')
    secondary = [x[0] for x in entries if x[2]]
    check(secondary == order['secondary'], 'secondary flags out of table order or unknown')
    check(len(secondary) == e['secondary'], '%d secondary flags' % len(secondary))


def render(entries, picker, sizes):
    out = []
    w = out.append
    w('// Generated by emoji/tools/make_emoji_table.py from emoji-test.txt (Debian\'s')
    w('// unicode-data) and emoji/tools/emoji_order.txt. Do not edit; run the script instead.')
    w('#include "emoji_data.h"')
    w('')
    w('namespace Emoji {')
    w('')
    w('const PackedEntry packedEntries[kEntryCount] = {')
    for i, (text, base, secondary, tones, _, name) in enumerate(entries):
        row, column = divmod(i, COLUMNS)
        flags = row | (0x40 if secondary else 0) | (0x80 if tones else 0)
        w('    {%d, %d, %d, 0x%02X, 0},  // %d %s' % (base + 1, len(utf16(text)), column, flags,
                                                 i, name))
    w('};')
    w('')
    units = [u for x in entries for u in utf16(x[0])]
    w('const quint16 textPool[kTextPoolSize] = {')
    for i in range(0, len(units), 10):
        w('    ' + ' '.join('0x%04X,' % u for u in units[i:i + 10]))
    w('};')
    w('')
    w('const quint16 pickerIndices[kPickerCount] = {')
    for i in range(0, len(picker), 12):
        w('    ' + ' '.join('%d,' % p for p in picker[i:i + 12]))
    w('};')
    w('')
    w('const qint32 categorySizes[kCategoryCount] = {%s};' % ', '.join(str(s) for s in sizes))
    w('')
    w('}  // namespace Emoji')
    return '\n'.join(out) + '\n'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--test-file', default=DEFAULT_TEST_FILE)
    parser.add_argument('--order', default=DEFAULT_ORDER)
    parser.add_argument('--output', default=DEFAULT_OUTPUT)
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args()
    try:
        text = render(*build(args.test_file, args.order))
    except TableError as e:
        print('make_emoji_table: %s' % e, file=sys.stderr)
        return 2
    if args.check:
        with open(args.output, encoding='utf-8') as f:
            if f.read() != text:
                print('make_emoji_table: %s is out of date' % args.output, file=sys.stderr)
                return 1
        return 0
    with open(args.output, 'w', encoding='utf-8') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
