#!/usr/bin/env bash
# kivpack on the command line: reproducible output, list and test with the installer's
# exit codes, clear errors that leave no output file behind, and the native installer
# extracting what kivpack made.
# Usage: kivpack_cli.sh KIVPACK NATIVE_STUB
# KIV_EMULATOR, when set, starts the native installer (qemu-i386 for a 32-bit build).
set -uo pipefail
kivpack=$(realpath "$1")
stub=$(realpath "$2")
bad=$(realpath "$(dirname "$0")/../data/bad")
root=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d /tmp/kivpack-cli.XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work"

passed=0 failed=0
check() {
    if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
# The names an archive holds, one a line, as list --json gives them.
names() {
    "$kivpack" list --json "$1" |
        python3 -c 'import json, sys; [print(e["name"]) for e in json.load(sys.stdin)["entries"]]'
}

mkdir -p src/b/c src/empty
echo one >src/a.txt
echo two >src/b/c/d.txt
printf 'Title=x\r\n' >script.txt

SOURCE_DATE_EPOCH=1700000000 "$kivpack" create -o one.kiv -C src . --comment script.txt
touch src/a.txt
SOURCE_DATE_EPOCH=1700000000 "$kivpack" create -o two.kiv -C src . --comment script.txt
check "same inputs, same bytes" $(cmp -s one.kiv two.kiv; echo $?)
"$kivpack" create --mtime 1700000000 -o three.kiv -C src . --comment script.txt
check "--mtime does what SOURCE_DATE_EPOCH does" $(cmp -s one.kiv three.kiv; echo $?)

"$kivpack" list one.kiv >list.txt
check "list exits 0" $?
check "list shows the nested file" $(grep -q 'b\\c\\d.txt' list.txt; echo $?)
check "list has a header line and the totals" \
    $(grep -Eq '^ +Size +Packed +Ratio +Date +Time +Attr +Method +CRC +Name$' list.txt &&
      grep -Eq '^ +8 +[0-9]+ +[0-9]+% .*2 files, 3 folders$' list.txt; echo $?)
check "list shows the comment only when asked" $(! grep -q 'Title=x' list.txt; echo $?)
"$kivpack" list --comment one.kiv >list.txt
check "list --comment shows it" $(grep -q '^Title=x' list.txt; echo $?)
"$kivpack" list -v one.kiv >list.txt
check "and so does list -v" $(grep -q '^Title=x' list.txt; echo $?)
"$kivpack" test one.kiv >test.txt 2>&1
check "test exits 0" $?
check "test prints a summary and no line for each entry" \
    $([ "$(cat test.txt)" = "5 entries tested (2 files, 3 folders), 8 bytes, 0 errors" ]; echo $?)
"$kivpack" test -v one.kiv >test.txt 2>&1
check "test -v prints a line for each entry" \
    $([ "$(grep -c '^Testing ' test.txt)" = 5 ] && grep -q '^Testing b\\c\\d.txt$' test.txt; echo $?)

# Names in UTF-8: from the stored UTF-16 form, and from the OEM code page of the systems
# the archive is for (852 with the default 1250) where only the single-byte form is stored.
mkdir names
echo x >"names/Žluťoučký kůň.txt"
echo y >names/Xesk_.txt
printf 'Title=Instalace \xe8e\x9atiny\r\n' >script1250.txt
"$kivpack" create -o names.kiv -C names . --comment script1250.txt
python3 - <<'PY'
import zlib
data = bytearray(open("names.kiv", "rb").read())
at = data.find(b"Xesk_.txt")
head = at - 32  # the name follows 32 bytes of header
assert data[head + 2] == 0x74
size = data[head + 5] | data[head + 6] << 8
data[at:at + 9] = "Český.txt".encode("cp852")
crc = zlib.crc32(bytes(data[head + 2:head + size])) & 0xFFFF
data[head:head + 2] = crc.to_bytes(2, "little")
open("names.kiv", "wb").write(bytes(data))
PY
"$kivpack" list -v names.kiv >list.txt
check "list prints a UTF-16 name in UTF-8" $(grep -q ' Žluťoučký kůň.txt$' list.txt; echo $?)
check "and a single-byte name from the OEM code page" $(grep -q ' Český.txt$' list.txt; echo $?)
check "and the comment from the ANSI code page" $(grep -q '^Title=Instalace češtiny' list.txt; echo $?)
"$kivpack" list --codepage 1252 names.kiv >list.txt
check "--codepage 1252 reads the single-byte name in 850" $(grep -q ' ¼eský.txt$' list.txt; echo $?)
"$kivpack" list --codepage 852 names.kiv 2>err.txt
check "--codepage takes only ANSI code pages" $([ $? = 2 ] && grep -q 'codepage' err.txt; echo $?)
"$kivpack" test -v names.kiv >test.txt 2>&1
check "test prints the names in UTF-8" \
    $(grep -q '^Testing Žluťoučký kůň.txt$' test.txt && grep -q '^Testing Český.txt$' test.txt; echo $?)
python3 - <<'PY'
data = bytearray(open("names.kiv", "rb").read())
data[data.find(b"x\n")] ^= 1
open("badnames.kiv", "wb").write(bytes(data))
PY
"$kivpack" test badnames.kiv >test.txt 2>&1
check "test names a damaged file in UTF-8, in English" \
    $([ $? = 3 ] && grep -q '^kivpack: CRC error in Žluťoučký kůň.txt$' test.txt &&
      grep -q ', 1 error$' test.txt; echo $?)

"$kivpack" list --json names.kiv >list.json
check "list --json is JSON" $(python3 -m json.tool list.json >/dev/null; echo $?)
python3 - <<'PY'
import json, zlib
doc = json.load(open("list.json", encoding="utf-8"))
entries = {e["name"]: e for e in doc["entries"]}
big = entries["Žluťoučký kůň.txt"]
assert big["size"] == 2 and big["crc"] == zlib.crc32(b"x\n") and not big["directory"], big
assert big["method"] in range(6) and big["attributes"] & 0x20, big
assert len(big["time"]) == 19 and big["time"][10] == "T", big
assert "Český.txt" in entries, entries
assert doc["comment"] == "Title=Instalace češtiny\r\n", doc["comment"]
totals = doc["totals"]
assert (totals["files"], totals["folders"], totals["size"]) == (2, 0, 4), totals
assert totals["packed"] == sum(e["packed"] for e in doc["entries"]), totals
PY
check "and carries the names, the numbers and the comment" $?

python3 - <<'PY'
data = bytearray(open("one.kiv", "rb").read())
data[data.find(b"two\n")] ^= 1
open("bad.kiv", "wb").write(data)
PY
"$kivpack" test bad.kiv >/dev/null 2>&1
check "test of damaged data exits 3" $([ $? = 3 ]; echo $?)
"$kivpack" test missing.kiv 2>err.txt
check "test of a missing archive exits 6" $([ $? = 6 ] && grep -q 'Cannot open missing.kiv' err.txt; echo $?)
for command in list test; do
    "$kivpack" $command script.txt >out.txt 2>err.txt
    check "$command of a file that is no archive says so and warns (exit 1)" \
        $([ $? = 1 ] && grep -q 'script.txt is not an archive' err.txt && [ ! -s out.txt ]; echo $?)
done

# Every level, solid or not, with and without the text model, decodes to the same files.
head -c 200000 /dev/urandom >src/random.bin
seq 1 30000 >src/b/numbers.txt
head -c 300000 "$kivpack" >src/b/tool.bin  # x86 code, small enough for sanitizer builds
for mode in "-m0" "-m1" "-m2" "-m3" "-m4" "-m5" "-m3 --solid" "-m5 --solid" "--ppm" \
            "--ppm=16,8 --solid" "-m1 --ppm=2,1"; do
    "$kivpack" create $mode -o mode.kiv -C src . --comment script.txt
    "$kivpack" test mode.kiv >/dev/null 2>&1
    check "$mode: test exits 0" $?
done
# Threads share the parsing of 8 MB chunks but never change the bytes; a file larger than
# a chunk and than the window, next to an executable, packs and tests with any of them.
mkdir big
seq 1 1300000 >big/numbers.txt
head -c 300000 "$kivpack" >big/tool.bin
for mode in "-m1" "-m2 --solid"; do
    "$kivpack" create $mode -j1 -o j1.kiv -C big . && "$kivpack" create $mode -j3 -o j3.kiv -C big .
    check "$mode: -j1 and -j3 give the same bytes" $(cmp -s j1.kiv j3.kiv; echo $?)
    "$kivpack" test j3.kiv >/dev/null 2>&1
    check "$mode: the large file tests" $?
done
# A progress line only on a terminal: none into a file, and none with -q. A solid archive
# holds its files by extension, each kind in name order.
"$kivpack" create -m2 --solid -v -o p.kiv -C big . >out.txt 2>err.txt
check "create -v lists the entries, without a progress line off a terminal" \
    $([ "$(cat out.txt)" = "$(printf 'tool.bin\nnumbers.txt')" ] && [ ! -s err.txt ]; echo $?)
"$kivpack" create -m2 -v -o p.kiv -C big . >out.txt 2>err.txt
check "without --solid the files stay in name order" \
    $([ "$(cat out.txt)" = "$(printf 'numbers.txt\ntool.bin')" ]; echo $?)
"$kivpack" test p.kiv >/dev/null 2>err.txt
check "test has no progress line off a terminal" $([ ! -s err.txt ]; echo $?)
if script -qc true /dev/null >/dev/null 2>&1; then
    # script runs the command on a terminal and copies what it shows.
    for command in "create -m2 --solid -o p.kiv -C big ." "test p.kiv"; do
        script -qc "'$kivpack' $command 2>&1 >/dev/null" /dev/null </dev/null >tty.txt
        check "${command%% *} shows a progress line on a terminal and clears it" \
            $(grep -Eq $'\r[0-9.]+ [KM]?B of [0-9.]+ [KM]?B \\([0-9]+%\\)' tty.txt &&
              [ "$(tail -c 1 tty.txt)" = $'\r' ]; echo $?)
        script -qc "'$kivpack' ${command/ / -q } 2>&1 >/dev/null" /dev/null </dev/null >tty.txt
        check "but not with -q" $([ ! -s tty.txt ]; echo $?)
    done
fi
"$kivpack" create -j 0 -o out.kiv -C big . 2>/dev/null
check "-j 0 is refused" $([ $? != 0 ] && [ ! -e out.kiv ]; echo $?)

"$kivpack" create --ppm=17,8 -o out.kiv -C src . 2>/dev/null
check "an order the header cannot carry is refused" $([ $? != 0 ] && [ ! -e out.kiv ]; echo $?)
rm src/random.bin src/b/numbers.txt src/b/tool.bin

"$kivpack" create -o out.kiv -C src nothing-here 2>err.txt
check "an unreadable input fails" $([ $? != 0 ]; echo $?)
check "it says why" $(grep -q 'src/nothing-here: No such file or directory' err.txt; echo $?)
check "and leaves no output" $([ ! -e out.kiv ] && [ ! -e out.kiv.kivpack-tmp ]; echo $?)
"$kivpack" create -o out.kiv -C src ../etc 2>/dev/null
check "paths leaving -C are refused" $([ $? != 0 ] && [ ! -e out.kiv ]; echo $?)
"$kivpack" create -o out.kiv --bogus src 2>/dev/null
check "unknown options are refused" $([ $? != 0 ]; echo $?)
"$kivpack" --help >help.txt
check "--help documents the options" $(grep -q -- '--sfx' help.txt; echo $?)
grep -q 'Exit codes of create' help.txt
check "--help documents the exit codes" $?
check "--version prints the version" $([ "$("$kivpack" --version)" = "kivpack $(sed -n \
    's/^project(kivsfx VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ]; echo $?)
"$kivpack" --bogus 2>err.txt
check "an unknown option is named" $([ $? = 2 ] && grep -q -- "unknown option --bogus" err.txt; echo $?)
"$kivpack" frobnicate 2>err.txt
check "an unknown command is named" $([ $? = 2 ] && grep -q "unknown command frobnicate" err.txt; echo $?)

# The output is never one of the inputs, nor where it would be packed itself.
mkdir own && echo keep >own/a.txt
"$kivpack" create -o own/a.txt own 2>err.txt
check "an output that is an input is refused" \
    $([ $? = 2 ] && grep -q 'own/a.txt is one of the inputs' err.txt && [ "$(cat own/a.txt)" = keep ]; echo $?)
"$kivpack" create -o own/new.kiv -C own . 2>err.txt
check "an output inside a folder being packed is refused" \
    $([ $? = 2 ] && grep -q 'own/new.kiv lies in own, a folder being packed' err.txt && \
      [ ! -e own/new.kiv ] && [ ! -e own/new.kiv.kivpack-tmp ]; echo $?)
"$kivpack" create -o own/new.kiv --exclude 'new.kiv*' -C own .
check "unless it is excluded" $([ $? = 0 ] && names own/new.kiv | grep -qx 'a.txt'; echo $?)
"$kivpack" create -o script.txt --comment script.txt -C own a.txt 2>err.txt
check "the output is not the comment either" $([ $? = 2 ] && grep -q 'Title=x' script.txt; echo $?)

# Errors name the output, never its temporary name, with the system's reason.
"$kivpack" create -o no-dir/out.kiv -C src . 2>err.txt
check "an output that cannot be created: its name and the reason" \
    $([ $? = 2 ] && grep -q 'no-dir/out.kiv: No such file or directory' err.txt && \
      ! grep -q kivpack-tmp err.txt; echo $?)
"$kivpack" create -o out.kiv -C no-such-folder . 2>err.txt
check "-C with a missing folder says that the folder is missing" \
    $([ $? = 2 ] && grep -q -- '-C no-such-folder: no such folder' err.txt; echo $?)

# --exclude: globs on names anywhere, on whole paths with a '/', a folder with its contents.
mkdir -p ex/build/deep ex/lib
touch ex/a.o ex/lib/b.o ex/lib/b.c ex/build/deep/x ex/keep.txt
"$kivpack" create -o ex.kiv --exclude '*.o' --exclude 'build' --exclude 'lib/*.c' -C ex .
names ex.kiv | tr '\n' ' ' >list.txt
check "--exclude leaves out what it matches" $([ "$(cat list.txt)" = "keep.txt lib " ]; echo $?)

# Names Windows cannot create: refused, every one listed, or renamed on request.
mkdir -p win/sub win/Fine
touch 'win/a\b' win/CON.txt 'win/q?' 'win/dot.' 'win/blank ' win/README win/readme \
    win/sub/lpt1 win/Fine/x "$(printf 'win/tab\tname')"
"$kivpack" create -o win.kiv -C win . 2>err.txt
check "invalid names are refused with exit 2 and nothing written" $([ $? = 2 ] && [ ! -e win.kiv ]; echo $?)
listed=0
for name in 'a\b' CON.txt 'q?' dot. 'blank ' readme sub/lpt1 'tab\x09name'; do
    grep -qF "  $name: " err.txt && listed=$((listed + 1))
done
check "every invalid name is listed ($listed of 8)" $([ $listed = 8 ] && ! grep -q Fine err.txt; echo $?)
"$kivpack" create --rename-invalid -o win.kiv -C win . 2>err.txt
check "--rename-invalid renames them, a warning each (exit 1)" \
    $([ $? = 1 ] && [ "$(grep -c 'renamed to' err.txt)" = 8 ]; echo $?)
names win.kiv | sort | tr '\n' '|' >list.txt
check "the archive holds the new names" $([ "$(cat list.txt)" = \
    "CON_.txt|Fine|Fine\\x|README|a_b|blank _|dot._|q_|readme~2|sub|sub\\lpt1_|tab_name|" ]; echo $?)
deep=long
for i in 1 2 3 4 5 6; do deep="$deep/$(printf 'n%.0s' $(seq 200))"; done
mkdir -p "$deep" && touch "$deep/file"
"$kivpack" create -o long.kiv long 2>err.txt
check "a path too long for the installer is packed with a warning (exit 1)" \
    $([ $? = 1 ] && grep -q 'bytes long; the installer cannot create paths of more than 1023' err.txt && \
      [ -e long.kiv ]; echo $?)
rm -rf long

# Links are followed; what cannot be packed is skipped with a warning that names it.
mkdir odd && echo x >odd/f && ln -s f odd/link && ln -s missing odd/dangling && mkfifo odd/fifo
"$kivpack" create -o odd.kiv -C odd . 2>err.txt
check "a dangling link and a FIFO are skipped with warnings (exit 1)" \
    $([ $? = 1 ] && grep -q 'warning: odd/dangling: a dangling link' err.txt && \
      grep -q 'warning: odd/fifo: a FIFO' err.txt; echo $?)
names odd.kiv | tr '\n' ' ' >list.txt
check "the rest is packed, the link as the file it points to" $([ "$(cat list.txt)" = "f link " ]; echo $?)

# An interrupted create leaves nothing behind and ends by the signal.
mkdir huge && head -c 200M /dev/urandom >huge/random.bin
for sig in TERM INT; do
    python3 - "$kivpack" "$sig" <<'PY'
import os, signal, subprocess, sys, time
kivpack, name = sys.argv[1], "SIG" + sys.argv[2]
number = getattr(signal, name)
p = subprocess.Popen([kivpack, "create", "-m5", "-j1", "-o", "huge.kiv", "-C", "huge", "."],
                     preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
for _ in range(600):  # the temporary file appears once the inputs are read
    if os.path.exists("huge.kiv.kivpack-tmp"):
        break
    time.sleep(0.05)
time.sleep(1)
p.send_signal(number)
code = p.wait()
left = [n for n in os.listdir(".") if n.startswith("huge.kiv")]
print(f"{name}: exit {code}, left {left}") if code != -number or left else None
sys.exit(0 if code == -number and not left else 1)
PY
    check "SIG$sig during create leaves no temporary file" $?
done
rm -rf huge

# The stub must be one of ours; an installer is executable, an archive is not.
"$kivpack" create -o t.exe --sfx script.txt -C src . 2>err.txt
check "a text file as the stub is refused" \
    $([ $? = 2 ] && grep -q 'script.txt is not an installer stub of kivsfx' err.txt && [ ! -e t.exe ]; echo $?)
elf=$kivpack  # under an emulator kivpack is a script that starts it: take the shell then
[ "$(head -c 4 "$elf" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || elf=$(realpath /bin/sh)
"$kivpack" create -o t.exe --sfx "$elf" -C src . 2>err.txt
check "a program that is no stub is refused" \
    $([ $? = 2 ] && grep -q 'an ELF executable without the kivsfx mark' err.txt && [ ! -e t.exe ]; echo $?)
(umask 022 && "$kivpack" create -o mode.exe --sfx "$stub" -C src . && "$kivpack" create -o mode.kiv -C src .)
check "an installer is written with mode 755, an archive 644" \
    $([ "$(stat -c %a mode.exe)" = 755 ] && [ "$(stat -c %a mode.kiv)" = 644 ]; echo $?)

# A translation needs a stub whose texts kivpack can read; the native stub has none.
printf 'codepage = 1252\n' >en.txt
"$kivpack" create -o out.kiv --messages en.txt -C src . 2>err.txt
check "--messages without --sfx is refused" $([ $? = 2 ] && grep -q 'needs --sfx' err.txt && [ ! -e out.kiv ]; echo $?)
"$kivpack" create -o out.kiv --sfx "$stub" --messages en.txt -C src . 2>err.txt
check "a stub without resources is refused" $([ $? = 2 ] && grep -q 'not a Windows executable' err.txt && [ ! -e out.kiv ]; echo $?)
"$kivpack" messages "$stub" >/dev/null 2>err.txt
check "messages of a stub without resources fails" $([ $? = 2 ] && grep -q 'not a Windows executable' err.txt; echo $?)

# Archives that once got past the reader (tests/data/make_bad_archives.py), every header
# checksum valid.
for kind in stored lz ppm_solid; do
    "$kivpack" test "$bad/size_past_data_$kind.kiv" >/dev/null 2>&1
    check "data short of the header's size ($kind): test exits 3" $([ $? = 3 ]; echo $?)
done
"$kivpack" list "$bad/folder_with_packed_bytes.kiv" >list.txt
"$kivpack" test -v "$bad/folder_with_packed_bytes.kiv" >test.txt 2>&1
check "a folder's packed bytes: test exits 0" $?
check "list and test both skip the file block inside them" \
    $(grep -q 'shown.txt' list.txt && grep -q 'shown.txt' test.txt && \
      ! grep -q 'hidden' list.txt test.txt; echo $?)
"$kivpack" test "$bad/dot_names.kiv" >test.txt 2>&1
check "a folder named '.': test warns (exit 1)" $([ $? = 1 ]; echo $?)
check "without claiming that something could not be created" \
    $(grep -q 'would refuse the name' test.txt && ! grep -q 'Cannot create' test.txt; echo $?)

# extract: the installer's extraction into -C DIR, without its script.
mkdir -p xsrc/sub/deeper xsrc/hollow && echo one >xsrc/a.txt && echo two >xsrc/sub/deeper/b.txt
echo locked >xsrc/sub/ro.txt && chmod a-w xsrc/sub/ro.txt
printf 'Setup=/bin/false\r\n' >runs.txt
"$kivpack" create --mtime 1700000000 -o x.kiv --comment runs.txt -C xsrc .
mkdir x1
"$kivpack" extract -C x1 x.kiv >out.txt 2>err.txt
check "extract exits 0 and writes the tree" $([ $? = 0 ] && diff -r xsrc x1 >/dev/null; echo $?)
check "with a summary and no other line" \
    $([ "$(cat out.txt)" = "6 entries extracted (3 files, 3 folders), 15 bytes, 0 errors" ] &&
      [ ! -s err.txt ]; echo $?)
check "with the stored times, of files and folders" \
    $([ "$(stat -c %Y x1/a.txt x1/sub/deeper x1/sub/ro.txt | sort -u)" = 1700000000 ]; echo $?)
check "and the read-only attribute" $([ "$(stat -c %a x1/sub/ro.txt)" = 444 ]; echo $?)
echo changed >x1/a.txt
"$kivpack" extract -v -C x1 x.kiv >out.txt 2>err.txt
check "a file that exists is kept, with a warning (exit 1)" \
    $([ $? = 1 ] && [ "$(cat x1/a.txt)" = changed ] &&
      grep -q '^kivpack: a.txt exists already: kept$' err.txt &&
      grep -q '^Extracting sub\\deeper\\b.txt$' out.txt; echo $?)
mkdir x2 && (cd x2 && "$kivpack" extract ../x.kiv >/dev/null)
check "the current folder without -C" $([ $? = 0 ] && diff -r xsrc x2 >/dev/null; echo $?)
"$kivpack" extract -C nowhere x.kiv 2>err.txt
check "-C of a missing folder: exit 2, nothing made" \
    $([ $? = 2 ] && grep -q 'nowhere: no such folder' err.txt && [ ! -e nowhere ]; echo $?)
"$kivpack" extract -C x2 missing.kiv 2>err.txt
check "extract of a missing archive exits 6" $([ $? = 6 ] && grep -q 'Cannot open missing.kiv' err.txt; echo $?)
"$kivpack" extract -C x2 script.txt 2>err.txt
check "extract of a file that is no archive exits 1" \
    $([ $? = 1 ] && grep -q 'script.txt is not an archive' err.txt; echo $?)
mkdir x3
"$kivpack" extract -C x3 bad.kiv >/dev/null 2>err.txt
check "damaged data: exit 3, the damaged file deleted, the others written" \
    $([ $? = 3 ] && grep -q 'CRC error in b\\c\\d.txt' err.txt && [ ! -e x3/b/c/d.txt ] &&
      [ -d x3/b/c ] && cmp -s x3/a.txt src/a.txt; echo $?)
for kind in stored lz ppm_solid; do
    mkdir "x_$kind"
    "$kivpack" extract -C "x_$kind" "$bad/size_past_data_$kind.kiv" >/dev/null 2>err.txt
    code=$?
    check "data short of the header's size ($kind): exit 3, no partial file left" \
        $([ $code = 3 ] && grep -q 'CRC error in a.txt' err.txt && [ ! -e "x_$kind/a.txt" ] &&
          [ "$(find "x_$kind" -type f)" = "x_$kind/b.txt" ]; echo $?)
done
# An archive's own name in UTF-8 with letters the code pages read otherwise ("č" is C4 8D,
# and 8D is no character of 1252).
cp x.kiv "čížek.kiv"
mkdir x6
for command in list test "extract -C x6"; do
    "$kivpack" $command "čížek.kiv" >/dev/null 2>err.txt
    code=$?
    "$kivpack" $command "žádný.kiv" >/dev/null 2>>err.txt
    check "$command opens an archive named in UTF-8 (got $code), and names a missing one so" \
        $([ $code = 0 ] && [ "$(cat err.txt)" = "kivpack: Cannot open žádný.kiv" ]; echo $?)
done
check "and extract writes it" $(diff -r xsrc x6 >/dev/null; echo $?)
mkdir x4
"$kivpack" extract -C x4 names.kiv >/dev/null 2>&1
check "names from the OEM code page of --codepage's systems (default 1250)" \
    $([ -f "x4/Žluťoučký kůň.txt" ] && [ -f x4/Český.txt ]; echo $?)
mkdir x5
"$kivpack" extract --codepage 1252 -C x5 names.kiv >/dev/null 2>&1
check "and of 1252's (850)" $([ -f x5/¼eský.txt ]; echo $?)

# Names that try to leave the folder land inside it, or are refused; device names are
# plain files here.
mkdir -p hostile/in/dest
python3 "$root/tests/e2e/make_hostile.py" /dev/null hostile.kiv
python3 "$root/tests/e2e/make_hostile.py" /dev/null hostile2.kiv '..' 'sub\..' 'CON' \
    'dir\NUL.txt' 'C:..\D:\x7.txt' '\\?\C:\x8.txt' 'ok.txt'
"$kivpack" extract -C hostile/in/dest hostile.kiv >/dev/null 2>err.txt
code1=$?
"$kivpack" extract -C hostile/in/dest hostile2.kiv >/dev/null 2>>err.txt
code2=$?
check "hostile names: exit 0, then 9 for the names refused" \
    $([ $code1 = 0 ] && [ $code2 = 9 ] && grep -q '^kivpack: Cannot create \.\.$' err.txt; echo $?)
check "nothing outside the folder" \
    $([ -z "$(find hostile -mindepth 1 -not -path 'hostile/in' -not -path 'hostile/in/dest*')" ] &&
      [ ! -e /x2.txt ] && [ ! -e /abs ] && [ ! -e "$work/x1.txt" ]; echo $?)
check "everything inside it under its stripped name" \
    $(cd hostile/in/dest && [ -f x1.txt ] && [ -f x2.txt ] && [ -f x3.txt ] && [ -f x4.txt ] &&
      [ -f abs/x5.txt ] && [ -f mixed/x6.txt ] && [ -f x7.txt ] && [ -f CON ] &&
      [ -f dir/NUL.txt ] && [ -f x8.txt ] && [ -f ok.txt ] && [ "$(cat ok.txt)" = "payload 6" ]; echo $?)

# An interrupt (SIGTERM: a background job ignores SIGINT) stops the extraction as the
# installer's Cancel does: exit 255, and the file being written is deleted.
# The file is long enough in the making (256 MB of LZ-coded zeros, over a second) that the
# signal lands while it is written, however late this script looks.
mkdir zeros xi
truncate -s 256M zeros/zeros.bin
"$kivpack" create -m1 -o zeros.kiv -C zeros .
rm -rf zeros
"$kivpack" extract -C xi zeros.kiv >/dev/null 2>&1 &
pid=$!
for i in $(seq 500); do [ -e xi/zeros.bin ] && break; sleep 0.01; done
kill -STOP $pid && kill -TERM $pid && kill -CONT $pid
wait $pid
code=$?
check "an interrupt: exit 255, no partial file" $([ $code = 255 ] && [ ! -e xi/zeros.bin ]; echo $?)
rm -f zeros.kiv

# The archive must start within the first 256 KB of the installer: a sanitizer build of
# the stub is too big to be one.
if [ "$(stat -c %s "$stub")" -lt 262128 ]; then
    "$kivpack" create -o setup --sfx "$stub" -C src . --comment script.txt
    chmod +x setup
    mkdir dest && (cd dest && ${KIV_EMULATOR:-} ../setup /s 2>/dev/null)
    check "the native installer exits 0" $?
    check "and extracts the tree" $(cmp -s src/b/c/d.txt dest/b/c/d.txt && [ -d dest/empty ]; echo $?)
    "$kivpack" create -m2 --solid -o bigsetup --sfx "$stub" -C big .
    chmod +x bigsetup
    mkdir bigdest && (cd bigdest && ${KIV_EMULATOR:-} ../bigsetup /s 2>/dev/null)
    check "a file larger than a chunk installs" $(cmp -s big/numbers.txt bigdest/numbers.txt; echo $?)
    mkdir xsetup
    "$kivpack" extract -C xsetup setup >out.txt 2>&1
    check "extract of an installer writes its payload" \
        $([ $? = 0 ] && cmp -s src/b/c/d.txt xsetup/b/c/d.txt && [ -d xsetup/empty ]; echo $?)
else
    echo "skipped: the stub is too big to carry an archive ($(stat -c %s "$stub") bytes)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
