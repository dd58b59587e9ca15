#!/usr/bin/env python3
"""Writes a small ZIP archive in a layout that the packers choose only for large files (ZIP64
fields in every combination, 64-bit data descriptors, the ZIP64 end records), with a prefix
or the longest comment, or damaged as no packer would. ZIP64 fields may carry small values,
so the archives stay tiny. Hostile shapes too: a last entry of zeros whose declared size is
not its own, end records whose count or directory size is not the directory's, entries that
no directory lists.

  zip_layout.py OUT [options] METHOD:NAME=TEXT...   (METHOD: stored or deflated)
"""
import argparse
import struct
import sys
import zlib

MARK32 = 0xFFFFFFFF
MARK16 = 0xFFFF

DAMAGE = {
    # The last entry's central ZIP64 extra one byte shorter than its fields.
    'central-short',
    # The last entry's central ZIP64 extra running past the end of its extra fields.
    'central-overrun',
    # The last entry's central fields at their markers, with no ZIP64 extra.
    'central-missing',
    # The last entry's local header offset (in its ZIP64 extra) past the end of the archive.
    'offset-past-end',
    # The last entry's local header offset at the top of the 64-bit range.
    'offset-huge',
    # The last entry's local ZIP64 extra holding one size of two.
    'local-short',
    # The last entry's local ZIP64 extra saying one byte more than the directory.
    'local-mismatch',
    # The ZIP64 end locator pointing past the end of the archive.
    'locator-past-end',
    # The ZIP64 end record's directory offset past the end of the archive.
    'directory-past-end',
    # The ZIP64 end record's two entry counts disagreeing.
    'count-mismatch',
}


def field(tag, data):
    return struct.pack('<HH', tag, len(data)) + data


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('output')
    parser.add_argument('entries', nargs='+')
    parser.add_argument('--zip64', default='',
                        help='fields in the central ZIP64 extra: any of u (size), c (packed '
                             'size), o (local header offset), d (disk)')
    parser.add_argument('--local-zip64', action='store_true',
                        help="both sizes in the local header's ZIP64 extra")
    parser.add_argument('--descriptor', action='store_true',
                        help='checksum and sizes in a data descriptor (64-bit sizes with '
                             '--local-zip64)')
    parser.add_argument('--end64', default=None,
                        help='a ZIP64 end record and locator, the end record having at their '
                             'markers any of n (entries), s (directory size), o (directory '
                             'offset)')
    parser.add_argument('--other-extra', action='store_true',
                        help='an unrelated extra field before the ZIP64 one')
    parser.add_argument('--prefix', type=int, default=0,
                        help='bytes before the archive, its offsets not counting them')
    parser.add_argument('--comment', type=int, default=0, help="the archive comment's length")
    parser.add_argument('--damage', choices=sorted(DAMAGE))
    parser.add_argument('--zeros', type=int, default=None,
                        help='the last entry holds this many zero bytes instead of its text')
    parser.add_argument('--declared-size', type=int, default=None,
                        help="the last entry's size as its headers say (in the ZIP64 fields "
                             'when they carry it)')
    parser.add_argument('--count', type=int, default=None,
                        help='the entry count of the end records, whatever the directory holds')
    parser.add_argument('--directory-slack', type=int, default=0,
                        help='bytes after the central headers that the directory size counts')
    parser.add_argument('--without-directory', action='store_true',
                        help='no central directory: the end records count no entries in a '
                             'directory of 0 bytes after the local entries')
    args = parser.parse_args()
    if set(args.zip64) - set('ucod') or set(args.end64 or '') - set('nso'):
        parser.error('unknown field letter')
    if args.declared_size is not None and args.declared_size >= MARK32 and (
            'u' not in args.zip64 or not args.local_zip64):
        parser.error('a declared size this large needs --zip64 with u and --local-zip64')

    local = b''
    central = b''
    last = len(args.entries) - 1
    for index, spec in enumerate(args.entries):
        method_name, _, rest = spec.partition(':')
        name, _, text = rest.partition('=')
        data = text.encode()
        if index == last and args.zeros is not None:
            data = bytes(args.zeros)
        method = {'stored': 0, 'deflated': 8}[method_name]
        if method == 8:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = packer.compress(data) + packer.flush()
        else:
            packed = data
        crc = zlib.crc32(data)
        size = len(data)
        if index == last and args.declared_size is not None:
            size = args.declared_size
        damage = args.damage if index == last else None
        offset = len(local)
        flags = 0x800 | (0x8 if args.descriptor else 0)

        # Local header: with a descriptor, checksum and sizes are left empty.
        known = not args.descriptor
        local_crc = crc if known else 0
        local_sizes = (size, len(packed)) if known else (0, 0)
        local_extra = b''
        if args.local_zip64:
            sizes = [local_sizes[0], local_sizes[1]]
            if damage == 'local-mismatch':
                sizes[0] += 1
            values = struct.pack('<QQ', *sizes)
            if damage == 'local-short':
                values = values[:8]
            local_extra = field(0x0001, values)
            header_sizes = (MARK32, MARK32)
        else:
            header_sizes = local_sizes
        local += (b'PK\x03\x04' +
                  struct.pack('<HHHHHIIIHH', 45, flags, method, 0, 0x21, local_crc,
                              header_sizes[1], header_sizes[0], len(name.encode()),
                              len(local_extra)) +
                  name.encode() + local_extra + packed)
        if args.descriptor:
            if args.local_zip64:
                local += b'PK\x07\x08' + struct.pack('<IQQ', crc, len(packed), size)
            else:
                local += b'PK\x07\x08' + struct.pack('<III', crc, len(packed), size)

        # Central header: each field named in --zip64 at its marker, its value in the extra,
        # in the order the format fixes.
        fields = args.zip64
        if damage in ('offset-past-end', 'offset-huge') and 'o' not in fields:
            fields += 'o'
        if damage == 'offset-past-end':
            offset = 1 << 40
        elif damage == 'offset-huge':
            offset = (1 << 64) - 16
        values = b''
        if 'u' in fields:
            values += struct.pack('<Q', size)
        if 'c' in fields:
            values += struct.pack('<Q', len(packed))
        if 'o' in fields:
            values += struct.pack('<Q', offset)
        if 'd' in fields:
            values += struct.pack('<I', 0)
        extra = b''
        if args.other_extra:
            extra += field(0x5455, struct.pack('<BI', 1, 0))
        if damage == 'central-short':
            extra += field(0x0001, values[:-1])
        elif damage == 'central-overrun':
            extra += field(0x0001, values)[:-1]
        elif damage != 'central-missing' and fields:
            extra += field(0x0001, values)
        central += (b'PK\x01\x02' +
                    struct.pack('<HHHHHHIIIHHHHHII', 0x031E, 45, flags, method, 0, 0x21, crc,
                                MARK32 if 'c' in fields else len(packed),
                                MARK32 if 'u' in fields else size,
                                len(name.encode()), len(extra), 0,
                                MARK16 if 'd' in fields else 0, 0, 0o100644 << 16,
                                MARK32 if 'o' in fields else offset) +
                    name.encode() + extra)

    central += bytes(0xA5 for _ in range(args.directory_slack))
    count = len(args.entries) if args.count is None else args.count
    if args.without_directory:
        central = b''
        count = 0
    end = b''
    if args.end64 is not None:
        record_at = len(local) + len(central)
        directory_at = len(local)
        if args.damage == 'directory-past-end':
            directory_at = 1 << 40
        end += (b'PK\x06\x06' +
                struct.pack('<QHHIIQQQQ', 44, 45, 45, 0, 0,
                            count + (1 if args.damage == 'count-mismatch' else 0), count,
                            len(central), directory_at))
        if args.damage == 'locator-past-end':
            record_at = 1 << 40
        end += b'PK\x06\x07' + struct.pack('<IQI', 0, record_at, 1)
    markers = args.end64 or ''
    comment = bytes((i * 7 + 1) % 251 for i in range(args.comment))
    end += (b'PK\x05\x06' +
            struct.pack('<HHHHIIH', 0, 0,
                        MARK16 if 'n' in markers else count,
                        MARK16 if 'n' in markers else count,
                        MARK32 if 's' in markers else len(central),
                        MARK32 if 'o' in markers else len(local), len(comment)) +
            comment)
    prefix = b'#!/bin/sh\nexit 0\n'.ljust(args.prefix, b'\0')[:args.prefix]
    with open(args.output, 'wb') as out:
        out.write(prefix + local + central + end)


if __name__ == '__main__':
    sys.exit(main())
