#!/usr/bin/env bash
# End-to-end runs of the stub under Wine (x64; the 32-bit one with KIV_WIN32=1): pack a
# tree with kivpack, glue it to the stub, run "setup.exe /s" in a fresh folder and compare
# every extracted file and its modification time; then damaged, hostile and crafted
# installers, each with its exit code (after the log they show is closed) and nothing
# written outside the destination.
#
# Usage: wine_e2e.sh KIVPACK STUB.exe
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-e2e
source "$here/wine_common.sh"

export TZ=Europe/Prague
start_wine

# Runs setup.exe ARGS in the folder DIR beside that driver; prints the exit code.
run_setup() {
    local dir=$1 exe=$2
    shift 2
    (cd "$dir" && "$harness" -t 120 -d "$close_log" "$exe" "$@" >"$dir.log" 2>&1)
    echo $?
}

# --- the whole tree -------------------------------------------------------------
src="$work/src"
mkdir -p "$src/docs/deep/deeper" "$src/empty" "$src/bin"
echo "read me" >"$src/README.txt"
: >"$src/zero.dat"
echo "locked" >"$src/docs/readonly.txt"
chmod a-w "$src/docs/readonly.txt"
echo "Příliš žluťoučký kůň" >"$src/docs/žluťoučký kůň.txt"
echo "日本語のテキスト" >"$src/docs/deep/日本語.txt"
head -c 5000000 /dev/urandom >"$src/bin/big.bin"
seq 1 200000 >"$src/docs/deep/deeper/numbers.txt"
touch -d '2019-06-30 23:59:59.123456700' "$src/README.txt"
touch -d '1999-01-01 00:00:01' "$src/zero.dat"

"$kivpack" create -o "$work/setup.exe" --sfx "$stub" -C "$src" . || { echo "kivpack failed"; exit 1; }
dest="$work/dest"
mkdir "$dest"
code=$(run_setup "$dest" "$work/setup.exe" /s)
check "silent install exits 0 (got $code)" $([ "$code" = 0 ]; echo $?)

(cd "$src" && find . -type f | sort) >"$work/files.src"
(cd "$dest" && find . -type f | sort) >"$work/files.dest"
check "the same files" $(cmp -s "$work/files.src" "$work/files.dest"; echo $?)
(cd "$src" && find . -type d | sort) >"$work/dirs.src"
(cd "$dest" && find . -type d | sort) >"$work/dirs.dest"
check "the same folders, the empty one too" $(cmp -s "$work/dirs.src" "$work/dirs.dest"; echo $?)
bad=0
while IFS= read -r f; do
    cmp -s "$src/$f" "$dest/$f" || { echo "  content differs: $f"; bad=1; }
    a=$(stat -c %.7Y "$src/$f")
    b=$(stat -c %.7Y "$dest/$f" 2>/dev/null)
    [ "$a" = "$b" ] || { echo "  time differs: $f ($a vs $b)"; bad=1; }
done <"$work/files.src"
check "contents and modification times match" $bad
check "the read-only file stays read-only" $([ "$(stat -c %A "$dest/docs/readonly.txt" | cut -c3,6,9)" = "---" ]; echo $?)

# --- the same tree through the text model, one solid stream over two windows -----
"$kivpack" create -o "$work/setup-ppm.exe" --sfx "$stub" --ppm=6,8 --solid -C "$src" . \
    || { echo "kivpack --ppm failed"; exit 1; }
dest="$work/dest-ppm"
mkdir "$dest"
code=$(run_setup "$dest" "$work/setup-ppm.exe" /s)
check "text-model install exits 0 (got $code)" $([ "$code" = 0 ]; echo $?)
bad=0
while IFS= read -r f; do
    cmp -s "$src/$f" "$dest/$f" || { echo "  content differs: $f"; bad=1; }
done <"$work/files.src"
check "text-model install: every file's contents match" $bad

# --- stored, solid at the strongest level, and files the coder filters -----------
# x86 code (the E8/E9 filter) and interleaved 16-bit samples and pixels (the delta filter),
# beside the tree; each installer in a folder of its own, every file and time compared.
cp -r "$src" "$work/mixed"
cp "$stub" "$work/mixed/bin/code.exe"
python3 - "$work/mixed/bin" <<'EOF'
import math, random, struct, sys
d = sys.argv[1]
r = random.Random(7)
with open(d + '/sound.raw', 'wb') as f:
    f.write(b''.join(struct.pack('<hh', int(20000 * math.sin(i / 300)) + r.randint(-3, 3),
                                 int(15000 * math.sin(i / 170)) + r.randint(-3, 3))
                     for i in range(200000)))
with open(d + '/picture.rgb', 'wb') as f:
    f.write(bytes(v for y in range(200) for x in range(300)
                  for v in ((x * 3 + y) & 255, (x + y * 2) & 255, (x ^ y) & 255)))
EOF
(cd "$work/mixed" && find . -type f | sort) >"$work/files.mixed"
# The last: the text model with the largest heap (256 MB), which a 32-bit process must
# find room for in its 2 GB address space.
for variant in "stored -m0" "solid -m5 --solid" "filtered -m3" "ppm256 --ppm=8,256 --solid"; do
    read -r name options <<<"$variant"
    # shellcheck disable=SC2086
    "$kivpack" create -o "$work/setup-$name.exe" --sfx "$stub" $options -C "$work/mixed" . \
        >/dev/null || { echo "kivpack $options failed"; exit 1; }
    dest="$work/dest-$name"
    mkdir "$dest"
    code=$(run_setup "$dest" "$work/setup-$name.exe" /s)
    check "$name install exits 0 (got $code)" $([ "$code" = 0 ]; echo $?)
    bad=0
    while IFS= read -r f; do
        cmp -s "$work/mixed/$f" "$dest/$f" || { echo "  content differs: $f"; bad=1; }
        [ "$(stat -c %.7Y "$work/mixed/$f")" = "$(stat -c %.7Y "$dest/$f" 2>/dev/null)" ] ||
            { echo "  time differs: $f"; bad=1; }
    done <"$work/files.mixed"
    check "$name install: every file's contents and time match" $bad
    check "$name install: the read-only file stays read-only" \
        $([ "$(stat -c %A "$dest/docs/readonly.txt" | cut -c3,6,9)" = "---" ]; echo $?)
done

# --- damaged and hostile installers --------------------------------------------
# A flipped data byte: that file is reported and removed, the others extracted, exit 3.
mkdir -p "$work/small/sub"
echo "first file" >"$work/small/a.txt"
echo "second file" >"$work/small/sub/b.txt"
"$kivpack" create -o "$work/small.exe" --sfx "$stub" -C "$work/small" . >/dev/null
python3 - "$work/small.exe" "$work/flipped.exe" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.rfind(b'first file')
data[at] ^= 0x01
open(sys.argv[2], 'wb').write(data)
EOF
mkdir "$work/flip"
code=$(run_setup "$work/flip" "$work/flipped.exe" /s)
check "flipped byte: exit 3 (got $code)" $([ "$code" = 3 ]; echo $?)
check "flipped byte: the damaged file is gone" $([ ! -e "$work/flip/a.txt" ]; echo $?)
check "flipped byte: the other file is there" $(cmp -s "$work/flip/sub/b.txt" "$work/small/sub/b.txt"; echo $?)

# A truncated installer: whatever was complete is extracted, no partial file stays.
size=$(stat -c %s "$work/small.exe")
head -c $((size - 13)) "$work/small.exe" >"$work/truncated.exe"
mkdir "$work/trunc"
code=$(run_setup "$work/trunc" "$work/truncated.exe" /s)
check "truncated: exit 3 (got $code)" $([ "$code" = 3 ]; echo $?)
check "truncated: no partial file" $([ ! -e "$work/trunc/sub/b.txt" ]; echo $?)

# No archive at all: the stub alone ends with a warning and writes nothing.
mkdir "$work/none"
code=$(run_setup "$work/none" "$stub" /s)
check "no archive: exit 1 (got $code)" $([ "$code" = 1 ]; echo $?)
check "no archive: nothing written" $([ -z "$(ls -A "$work/none")" ]; echo $?)

# Names that try to leave the destination all land inside it.
python3 "$here/make_hostile.py" "$stub" "$work/hostile.exe"
mkdir -p "$work/jail/dest"
code=$(run_setup "$work/jail/dest" "$work/hostile.exe" /s)
check "hostile names: exit 0 (got $code)" $([ "$code" = 0 ]; echo $?)
outside=$(cd "$work/jail" && find . -mindepth 1 -not -path './dest*' | wc -l)
check "hostile names: nothing outside the destination" $([ "$outside" = 0 ]; echo $?)
check "hostile names: all files inside" $([ "$(find "$work/jail/dest" -type f | wc -l)" = 6 ]; echo $?)

# Archives that once got past the reader (tests/data/make_bad_archives.py, every header
# checksum valid), each behind the stub and run in a folder of its own.
bad="$here/../data/bad"
run_bad() {  # run_bad NAME: prints the exit code
    mkdir -p "$work/bad-$1/dest"
    cat "$stub" "$bad/$1.kiv" >"$work/bad-$1.exe"
    run_setup "$work/bad-$1/dest" "$work/bad-$1.exe" /s
}
outside_bad() { (cd "$work/bad-$1" && find . -mindepth 1 -not -path './dest*' | wc -l); }

# A header that claims more bytes than its data give: that file is damaged and removed.
for kind in stored lz ppm_solid; do
    name=size_past_data_$kind
    code=$(run_bad $name)
    check "$name: exit 3 (got $code)" $([ "$code" = 3 ]; echo $?)
    check "$name: the short file is gone" $([ ! -e "$work/bad-$name/dest/a.txt" ]; echo $?)
    check "$name: the file after it is whole" \
        $([ "$(stat -c %s "$work/bad-$name/dest/b.txt" 2>/dev/null)" = 500 ]; echo $?)
    check "$name: nothing outside the destination" $([ "$(outside_bad $name)" = 0 ]; echo $?)
done

# A folder entry whose packed bytes hold a file block: skipped, as kivpack list skips it.
name=folder_with_packed_bytes
code=$(run_bad $name)
check "$name: exit 0 (got $code)" $([ "$code" = 0 ]; echo $?)
check "$name: the file after the folder is installed" \
    $([ -f "$work/bad-$name/dest/shown.txt" ]; echo $?)
check "$name: the file block inside the folder's bytes is not" \
    $([ -z "$(find "$work/bad-$name" -name 'hidden*')" ]; echo $?)
"$kivpack" list "$bad/$name.kiv" >"$work/$name.list"
check "$name: kivpack list does not show it either" \
    $(grep -q shown "$work/$name.list" && ! grep -q hidden "$work/$name.list"; echo $?)

# A folder named ".": the installer still refuses to make it; kivpack test warns instead.
name=dot_names
code=$(run_bad $name)
check "$name: exit 9 (got $code)" $([ "$code" = 9 ]; echo $?)
check "$name: the file after it is installed" $([ -f "$work/bad-$name/dest/ok.txt" ]; echo $?)
check "$name: nothing outside the destination" $([ "$(outside_bad $name)" = 0 ]; echo $?)
"$kivpack" test "$bad/$name.kiv" >/dev/null 2>&1
check "$name: kivpack test exits 1" $([ $? = 1 ]; echo $?)

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
