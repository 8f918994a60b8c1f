#!/usr/bin/env bash
# The native kivpack keys a translation as the system does: for each ANSI code page, the
# messages block it makes of the English translation equals the one kivpack.exe makes
# under Wine, where the system's own conversion (with its best fit) reads the stub's texts.
#
# Usage: wine_translation_e2e.sh KIVPACK KIVPACK.exe STUB.exe TRANSLATION
set -uo pipefail

kivpack=$(realpath "$1")
kivpack_exe=$(realpath "$2")
stub=$(realpath "$3")
translation=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-translation
source "$here/wine_common.sh"

start_wine

cd "$work"
mkdir payload && echo hello >payload/readme.txt
cp "$stub" stub.exe
cp "$kivpack_exe" kivpack.exe

# The bytes from the messages marker to the terminating NUL.
block() {
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); a = d.find(b"***messages**")
sys.stdout.buffer.write(d[a:d.index(b"\0", a)] if a >= 0 else b"none")' "$1"
}

for cp in 1250 1251 1252 1253 1254 1255 1256 1257 1258 874 932 936 949 950; do
    sed "s/^codepage = .*/codepage = $cp/" "$translation" >"t$cp.txt"
    "$kivpack" create --mtime 1700000000 --sfx stub.exe --messages "t$cp.txt" -o "native$cp.exe" \
        -C payload . 2>"native$cp.log"
    "$harness" -t 120 kivpack.exe create --mtime 1700000000 --sfx stub.exe --messages "t$cp.txt" \
        -o "windows$cp.exe" -C payload . >"windows$cp.log" 2>&1
    check "code page $cp: the same keys as the system's" \
        $([ -s "native$cp.exe" ] && [ -s "windows$cp.exe" ] &&
            cmp -s <(block "native$cp.exe") <(block "windows$cp.exe"); echo $?)
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
