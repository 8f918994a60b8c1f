#!/usr/bin/env python3
"""A translation is complete for a stub: its source texts, section by section, are those
that `kivpack messages STUB` lists, and kivpack puts it into an installer of that stub
right after the stub.

Usage: check_translation.py KIVPACK STUB TRANSLATION
"""
import os
import re
import subprocess
import sys
import tempfile

SECTION = re.compile(r'^\s*\[([^\]]+)\]')
SOURCE = re.compile(r'^\s*"((?:[^"\\]|\\.)*)"\s*=')


def sources(text):
    found, section = set(), None
    for line in text.splitlines():
        m = SECTION.match(line)
        if m:
            section = m.group(1)
            continue
        m = SOURCE.match(line)
        if m:
            found.add((section, m.group(1)))
    return found


def main():
    kivpack, stub, translation = sys.argv[1:4]
    if not os.path.exists(kivpack):
        print(f"no native kivpack at {kivpack}: build the linux preset first")
        return 1
    listed = subprocess.run([kivpack, "messages", stub], check=True, capture_output=True,
                            text=True, encoding="utf-8").stdout
    with open(translation, encoding="utf-8-sig") as f:
        given = sources(f.read())
    wanted = sources(listed)
    failures = 0
    for section, text in sorted(wanted - given, key=str):
        print(f'not translated: [{section}] "{text}"')
        failures += 1
    for section, text in sorted(given - wanted, key=str):
        print(f'not in the stub: [{section}] "{text}"')
        failures += 1
    print(f"{len(wanted)} texts in the stub, {len(given)} in {os.path.basename(translation)}")

    with tempfile.TemporaryDirectory() as work:
        payload = os.path.join(work, "payload")
        os.mkdir(payload)
        with open(os.path.join(payload, "readme.txt"), "w") as f:
            f.write("hello\n")
        setup = os.path.join(work, "setup.exe")
        made = subprocess.run([kivpack, "create", "--sfx", stub, "--messages", translation,
                               "-o", setup, "-C", payload, "."], capture_output=True, text=True)
        if made.returncode != 0:
            print(f"kivpack create --messages failed: {made.stderr.strip()}")
            failures += 1
        else:
            with open(setup, "rb") as f:
                data = f.read()
            at = data.find(b"***messages**\r\n")
            if at != os.path.getsize(stub):
                print(f"the messages block is at {at}, not right after the stub")
                failures += 1
            else:
                size = data.index(b"\0", at) - at + 1
                print(f"messages block at {at}, {size} bytes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
