#!/usr/bin/env python3
"""Writes the 7z shapes that cost memory by what their entries declare, packed by 7zz with a
plain header that is then made over, checksums right:

  link.7z        one entry, a symbolic link whose target is 32 MiB of one letter (about 5 KB)
  dictionary.7z  200 MiB of zeros packed by LZMA with a 1 MiB dictionary whose coder declares
                 4 GiB - 1, and 3 MiB of noise that keep the archive within the ratio bound

  hostile_shapes.py OUT_FOLDER
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def make_over(archive, change):
    """Applies `change` to the plain header of `archive` and reseals it."""
    with open(archive, 'rb') as f:
        data = bytearray(f.read())
    offset, size = struct.unpack('<QQ', data[12:28])
    header = bytes(data[32 + offset:32 + offset + size])
    assert header[0] == 0x01, 'packed header'
    header = change(header)
    data = data[:32 + offset] + header
    data[20:28] = struct.pack('<Q', len(header))
    data[28:32] = struct.pack('<I', zlib.crc32(header))
    data[8:12] = struct.pack('<I', zlib.crc32(bytes(data[12:32])))
    with open(archive, 'wb') as f:
        f.write(data)


def pack(archive, folder, names, options):
    subprocess.run(['7zz', 'a', '-bd', '-bso0', '-mhc=off', *options, archive, *names],
                   cwd=folder, check=True)


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, 'link'), 'wb') as f:
            f.write(b'a' * (32 << 20))
        link = os.path.join(out, 'link.7z')
        pack(link, work, ['link'], [])
        # A regular file's mode (0100644 << 16 | 7-Zip's Unix flag and archive bit) becomes a
        # link's (0120777).
        make_over(link, lambda h: h.replace(b'\x20\x80\xa4\x81', b'\x20\x80\xff\xa1'))

        with open(os.path.join(work, 'zeros'), 'wb') as f:
            f.truncate(200 << 20)
        with open(os.path.join(work, 'noise'), 'wb') as f:
            f.write(os.urandom(3 << 20))
        dictionary = os.path.join(out, 'dictionary.7z')
        pack(dictionary, work, ['zeros', 'noise'], ['-ms=off', '-m0=lzma:d=1m'])
        # Every LZMA coder (id 03 01 01, five property bytes) declares 4 GiB - 1.
        lzma = b'\x03\x01\x01\x05'

        def declare(header):
            parts = header.split(lzma)
            return lzma.join([parts[0]] + [p[:1] + b'\xff\xff\xff\xff' + p[5:] for p in parts[1:]])

        make_over(dictionary, declare)


if __name__ == '__main__':
    sys.exit(main())
