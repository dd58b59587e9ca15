#!/usr/bin/env python3
"""Writes an update ZIP whose entry quillsonvex/large.bin holds MiB mebibytes of zeros, and
then quillsonvex/noise.bin, random bytes stored so that the archive keeps within the
extraction's ratio limit (100 bytes out for every byte in). The zeros are one deflate block
of a mebibyte, ended by a full flush, written again and again: the archive of 3.9 GiB takes
a second to make where zlib would take a minute.

    large_entry_zip.py <archive> <MiB>
"""
import os
import struct
import sys
import zlib

MEBIBYTE = 1 << 20
MADE_ON_UNIX = 0x031E
FILE_MODE = 0o100644 << 16


def deflated_zeros(mebibytes):
    """The raw deflate stream of that many MiB of zeros, as pieces."""
    block = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = block.compress(bytes(MEBIBYTE)) + block.flush(zlib.Z_FULL_FLUSH)
    end = zlib.compressobj(9, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
    return [piece] * mebibytes + [end]


def zeros_crc(mebibytes):
    crc = 0
    zeros = bytes(MEBIBYTE)
    for _ in range(mebibytes):
        crc = zlib.crc32(zeros, crc)
    return crc


def main():
    path, mebibytes = sys.argv[1], int(sys.argv[2])
    size = mebibytes * MEBIBYTE
    if size >= 1 << 32:
        sys.exit("large_entry_zip.py: the entry must stay below 4 GiB (no ZIP64 here)")
    noise = os.urandom(size // 90)
    large = deflated_zeros(mebibytes)
    entries = [  # name, method, crc, packed size, size, pieces
        (b"quillsonvex/large.bin", 8, zeros_crc(mebibytes), sum(map(len, large)), size, large),
        (b"quillsonvex/noise.bin", 0, zlib.crc32(noise), len(noise), len(noise), [noise]),
    ]
    central = b""
    offset = 0
    with open(path, "wb") as archive:
        for name, method, crc, packed, unpacked, pieces in entries:
            common = struct.pack("<HHHHIIIHH", 0, method, 0, 0x21, crc, packed, unpacked,
                                 len(name), 0)
            local = b"PK\x03\x04" + struct.pack("<H", 20) + common + name
            central += (b"PK\x01\x02" + struct.pack("<HH", MADE_ON_UNIX, 20) + common +
                        struct.pack("<HHHII", 0, 0, 0, FILE_MODE, offset) + name)
            archive.write(local)
            for piece in pieces:
                archive.write(piece)
            offset += len(local) + packed
        archive.write(central)
        archive.write(b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries),
                                                  len(central), offset, 0))


if __name__ == "__main__":
    main()
