#!/usr/bin/env python3
"""Writes the seeds of archive_structure_fuzz: one small tree packed by kivpack with every
method (stored, the five LZ levels, the text model), solid and not, with a comment and as
an installer behind a small stub, and the crafted archives of tests/data/bad/.
Usage: make_structure_seeds.py KIVPACK OUTDIR"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

MODES = {
    "stored": ["-m0"],
    "lz1": ["-m1"],
    "lz2": ["-m2"],
    "lz3-comment": ["-m3", "--comment", "SCRIPT"],
    "lz4-solid": ["-m4", "--solid"],
    "lz5": ["-m5"],
    "lz5-solid-comment": ["-m5", "--solid", "--comment", "SCRIPT"],
    "ppm": ["--ppm=6,1"],
    "ppm-solid": ["--ppm=2,1", "--solid"],
    "ppm64": ["--ppm=64,1"],
    "sfx": ["-m3", "--sfx", "STUB"],
}


def near(rng):
    """A 32-bit call or jump displacement to somewhere nearby."""
    return rng.randrange(1 << 12).to_bytes(4, "little")


def make_tree(root):
    rng = random.Random(29)
    files = {
        "readme.txt": b"".join(b"Line %d: the quick brown fox jumps over the lazy dog.\n" % i
                               for i in range(4)),
        "data.bin": bytes(rng.randrange(256) for _ in range(64)),
        # Calls and jumps with nearby targets, as in x86 code: the packer filters them.
        "code.bin": b"".join(bytes([0x55, 0x8B, 0xEC, 0xE8]) + near(rng) + bytes([0x5D, 0xC3, 0xE9])
                             + near(rng) for _ in range(24)),
        "records.bin": b"".join(bytes([i, i * 3 & 0xFF, 7, 0]) * 2 for i in range(32)),
        "empty.dat": b"",
        "sub/nested.txt": b"nested\n" * 2,
        "\u017elu\u0165.txt".encode(): b"wide name\n",
    }
    for name, data in files.items():
        path = os.path.join(root, name.decode() if isinstance(name, bytes) else name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "none"))


def main():
    tool, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        make_tree(tree)
        script = os.path.join(work, "script.txt")
        with open(script, "wb") as f:
            f.write(b"Title=Seed\r\nPath=.\\seed\r\nSilent=1\r\nOverwrite=1\r\n")
        stub = os.path.join(work, "stub.exe")
        with open(stub, "wb") as f:
            f.write(b"MZ" + bytes(254))
        for name, options in MODES.items():
            options = [{"SCRIPT": script, "STUB": stub}.get(o, o) for o in options]
            subprocess.run([tool, "create", "--mtime", "1700000000", "-o",
                            os.path.join(outdir, name + ".kiv"), "-C", tree, "."] + options,
                           check=True, env=dict(os.environ, TZ="UTC"))
    bad = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "bad")
    for name in sorted(os.listdir(bad)):
        shutil.copy(os.path.join(bad, name), os.path.join(outdir, "bad-" + name))


if __name__ == "__main__":
    main()
