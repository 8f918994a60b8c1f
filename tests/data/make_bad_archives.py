#!/usr/bin/env python3
"""Writes the archives of tests/data/bad/ that once got past the reader or the extraction;
every header checksum in them is valid. Usage: make_bad_archives.py KIVPACK OUTDIR

size_past_data_{stored,lz,ppm_solid}.kiv: the header of a.txt claims more bytes than its
    data give (the CRC is that of the real content); b.txt after it is whole.
folder_with_packed_bytes.kiv: the folder entry "d" has packed bytes that hold a whole
    file block (hidden.txt); shown.txt follows the folder's block.
dot_names.kiv: a folder entry named "." before the file ok.txt."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

MARKER = b"Kiv!\x1a\x07\x00"
TEXT_A = b"".join(b"line %d of the first file, long enough to be packed\n" % i for i in range(40))
TEXT_B = b"the second file is whole\n" * 20


def header(kind, flags, body):
    rest = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest


def file_block(name, data, folder=False):
    """A stored file, or a folder entry whose packed bytes are DATA."""
    unp, crc = (0, 0) if folder else (len(data), zlib.crc32(data))
    body = struct.pack("<IIBIIBBHI", len(data), unp, 2, crc, 0x5A8F6000, 29, 0x30, len(name),
                       0x10 if folder else 0x20) + name
    return header(0x74, 0x80E0 if folder else 0x8000, body) + data


def blocks(archive):
    """(offset, header size, data size) of each block after the marker."""
    pos = len(MARKER)
    while pos + 7 <= len(archive):
        kind, flags, size = struct.unpack_from("<BHH", archive, pos + 2)
        data = struct.unpack_from("<I", archive, pos + 7)[0] if kind in (0x74, 0x7A) else 0
        yield pos, size, data
        pos += size + data


def claim_more(archive, name, extra):
    """The archive with the unpacked size of NAME's header raised by EXTRA, checksum redone."""
    out = bytearray(archive)
    for pos, size, _ in blocks(archive):
        if out[pos + 2] == 0x74 and out[pos + 32:pos + size].startswith(name):
            unp = struct.unpack_from("<I", out, pos + 11)[0]
            struct.pack_into("<I", out, pos + 11, unp + extra)
            struct.pack_into("<H", out, pos, zlib.crc32(out[pos + 2:pos + size]) & 0xFFFF)
            return bytes(out), out[pos + size]
    raise SystemExit("no entry " + name.decode())


def kivpack(tool, options):
    with tempfile.TemporaryDirectory() as work:
        for name, data in (("a.txt", TEXT_A), ("b.txt", TEXT_B)):
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        out = os.path.join(work, "out.kiv")
        subprocess.run([tool, "create", "--mtime", "1700000000", "-o", out, "-C", work,
                        "a.txt", "b.txt"] + options, check=True, env=dict(os.environ, TZ="UTC"))
        with open(out, "rb") as f:
            return f.read()


def main():
    tool, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    archives = {}
    # -m2 never tries the text model; --ppm always uses it (its first packed byte has the
    # PPM flag 0x80).
    for case, options, ppm in (("stored", ["-m0"], None), ("lz", ["-m2"], False),
                               ("ppm_solid", ["--ppm=6,1", "--solid"], True)):
        archive, first = claim_more(kivpack(tool, options), b"a.txt", 3000)
        if ppm is not None and bool(first & 0x80) != ppm:
            raise SystemExit(case + ": the packer chose the other method")
        archives["size_past_data_%s.kiv" % case] = archive

    main_header = MARKER + header(0x73, 0, b"\0" * 6)
    end = header(0x7B, 0x4000, b"")
    hidden = file_block(b"hidden.txt", b"installed but never listed\n")
    archives["folder_with_packed_bytes.kiv"] = (
        main_header + file_block(b"d", hidden, folder=True) +
        file_block(b"shown.txt", b"listed and installed\n") + end)
    archives["dot_names.kiv"] = (main_header + file_block(b".", b"", folder=True) +
                                 file_block(b"ok.txt", b"ok\n") + end)

    for name, data in archives.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
