#!/usr/bin/env python3
"""Writes an installer (STUB followed by an archive) whose stored files carry names that
try to leave the destination folder, or the NAMEs given (UTF-8, stored in CP852).
Usage: make_hostile.py STUB OUT [NAME...]"""
import struct
import sys
import zlib

NAMES = [
    b"..\\..\\x1.txt",
    b"C:\\x2.txt",
    b"\\\\srv\\share\\x3.txt",
    b"a\\..\\..\\x4.txt",
    b"/abs/x5.txt",
    b"..//..\\mixed/x6.txt",
]


def header(kind, flags, body):
    size = 7 + len(body)
    rest = struct.pack("<BHH", kind, flags, size) + body
    crc = zlib.crc32(rest) & 0xFFFF
    return struct.pack("<H", crc) + rest


def file_block(name, data):
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data),
                       0x5A8F6000, 29, 0x30, len(name), 0x20) + name
    return header(0x74, 0x8000, body) + data


def main():
    stub, out = sys.argv[1], sys.argv[2]
    names = [n.encode("cp852") for n in sys.argv[3:]] or NAMES
    archive = b"Kiv!\x1a\x07\x00" + header(0x73, 0, b"\0" * 6)
    for i, name in enumerate(names):
        archive += file_block(name, b"payload %d\n" % i)
    archive += header(0x7B, 0x4000, b"")
    with open(stub, "rb") as f, open(out, "wb") as o:
        o.write(f.read() + archive)


if __name__ == "__main__":
    main()
