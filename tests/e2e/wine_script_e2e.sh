#!/usr/bin/env bash
# End-to-end runs of installers with install scripts, x64 stub under Wine: destinations,
# programs before and after the extraction, deletion, overwrite modes, saved paths in the
# registry, shortcuts read back through the shell, the temporary folder, and the exit
# code of each outcome.
#
# Usage: wine_script_e2e.sh KIVPACK STUB.exe PROBE.exe LINKPROBE.exe
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
probe=$(realpath "$3")
linkprobe=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-script
source "$here/wine_common.sh"

start_wine
drive_c="$WINEPREFIX/drive_c"
export KIVPROBE_LOG
KIVPROBE_LOG=$(winpath "$work/probe.log")

# The payload of every installer: the probe program and a text file.
src="$work/src"
mkdir -p "$src/docs"
cp "$probe" "$src/probe.exe"
echo "new payload" >"$src/payload.txt"
echo "docs" >"$src/docs/readme.txt"
mkdir -p "$work/tools"
cp "$probe" "$work/tools/probe.exe"

# make_installer NAME SCRIPT-TEXT: an installer whose comment is the script (CR LF lines).
make_installer() {
    printf '%s' "$2" | sed 's/$/\r/' >"$work/$1.txt"
    "$kivpack" create -o "$work/$1.exe" --sfx "$stub" -C "$src" . --comment "$work/$1.txt" >/dev/null ||
        { echo "kivpack failed for $1"; exit 1; }
}
# run_setup DIR NAME ARGS...: runs NAME.exe from DIR; prints the exit code.
run_setup() {
    local dir=$1 name=$2
    shift 2
    mkdir -p "$dir"
    (cd "$dir" && "$harness" -t 120 "$work/$name.exe" "$@" >"$work/$name.log" 2>&1)
    echo $?
}
# run_driven DIR NAME DRIVER ARGS...: as run_setup, with a driver beside it (shell code
# run with DISPLAY set, see wine-headless -d).
run_driven() {
    local dir=$1 name=$2 driver=$3
    shift 3
    mkdir -p "$dir"
    (cd "$dir" && "$harness" -t 120 -d "$driver" "$work/$name.exe" "$@" >"$work/$name.log" 2>&1)
    echo $?
}
# A driver: presses KEY on the window named by the pattern until it is gone (Wine may let a
# new window's first key go).
answer_with() {
    printf '%s' 'W=$(xdotool search --sync --onlyvisible --name "'"$1"'" | head -1)
    for i in 1 2 3 4 5; do sleep 0.7; xdotool windowfocus --sync "$W"; xdotool key '"$2"'
        xdotool search --onlyvisible --name "'"$1"'" >/dev/null || break; done'
}
# The probe's last line with TEXT; a Setup program is not waited for (outside TempMode), so
# its line may come a moment after the installer has ended.
probe_line() {
    local i
    for i in $(seq 50); do
        grep -qF -- "$1" "$work/probe.log" 2>/dev/null && break
        sleep 0.1
    done
    tr -d '\r' <"$work/probe.log" 2>/dev/null | grep -F -- "$1" | tail -1
}
# contains TEXT PART: PART (taken literally) is in TEXT; else TEXT is shown.
contains() { [[ "$1" == *"$2"* ]] || { echo "  got: $1" >&2; return 1; }; }

# --- a relative destination, programs before and after, deletion, overwrite, shortcut ---
a="$work/a"
mkdir -p "$a/sub/cache.tmp" "$a/sub/docs"
echo old >"$a/sub/docs/readme.txt"
echo x >"$a/sub/one.tmp"
echo x >"$a/sub/two.tmp"
echo x >"$a/sub/cache.tmp/inside"
echo keep >"$a/sub/keep.txt"
make_installer main "Title=Probe setup
Text=Hello
Path=.\\sub
Overwrite
Delete=*.tmp
Presetup=\"$(winpath "$work/tools/probe.exe")\" pre slow
Setup=probe.exe post
Shortcut=D,probe.exe --lnk,KivTest,Probe description,Probe Link,probe.exe"
code=$(run_setup "$a" main /s)
check "script install exits 0 (got $code)" $([ "$code" = 0 ]; echo $?)
dest=$(winpath "$a/sub")
setup_win=$(winpath "$work/main.exe")
check "Path=.\\sub extracts below the current folder" $(cmp -s "$a/sub/payload.txt" "$src/payload.txt"; echo $?)
check "Overwrite replaces an existing file" $(cmp -s "$a/sub/docs/readme.txt" "$src/docs/readme.txt"; echo $?)
check "Delete=*.tmp removes matching files and folders" $([ ! -e "$a/sub/one.tmp" ] && [ ! -e "$a/sub/two.tmp" ] && [ ! -e "$a/sub/cache.tmp" ]; echo $?)
check "Delete keeps other files" $([ -e "$a/sub/keep.txt" ]; echo $?)
pre=$(probe_line "pre slow")
check "Presetup ran in the destination with the tail and sfxname" $(contains "$pre" "pre slow /s|cwd=$dest|sfx=$setup_win|"; echo $?)
check "Presetup was waited for before the extraction" $(contains "$pre" "|payload=no"; echo $?)
post=$(probe_line "post")
check "Setup ran after the extraction and got /s" $(contains "$post" "post /s|cwd=$dest|sfx=$setup_win|payload=yes"; echo $?)
lnk=$(find "$drive_c/users" -path '*/Desktop/KivTest/Probe Link.lnk' | head -1)
check "Shortcut writes Desktop\\KivTest\\Probe Link.lnk" $([ -n "$lnk" ]; echo $?)
if [ -n "$lnk" ]; then
    (cd "$work" && "$harness" -t 60 "$linkprobe" "$(winpath "$lnk")" >"$work/link.txt" 2>/dev/null)
    tr -d '\r' <"$work/link.txt" >"$work/link.clean"
    expected="target=$dest\\probe.exe
arguments=--lnk
description=Probe description
icon=probe.exe,0
folder=$dest"
    check "the link's target, arguments, description, icon and folder" $([ "$(cat "$work/link.clean")" = "$expected" ]; echo $?)
    [ "$(cat "$work/link.clean")" = "$expected" ] || cat "$work/link.clean"
fi

# --- overwrite modes that keep existing files ---
# Without an Overwrite line the replace prompt asks, /s or not; "n" keeps the file.
for mode in "Overwrite=2" ""; do
    b="$work/keep$mode"
    mkdir -p "$b"
    echo old >"$b/payload.txt"
    make_installer keep "$mode"
    if [ -n "$mode" ]; then
        code=$(run_setup "$b" keep /s)
    else
        code=$(run_driven "$b" keep "$(answer_with "^Potvrzen" n)" /s)
    fi
    check "${mode:-no Overwrite, answered Ne}: exit 0 (got $code), existing file kept" $([ "$code" = 0 ] && [ "$(cat "$b/payload.txt")" = old ] && [ -e "$b/docs/readme.txt" ]; echo $?)
done

# --- absolute and program-files destinations ---
make_installer absolute "Path=$(winpath "$work/abs/dir")"
code=$(run_setup "$work/c" absolute /s)
check "an absolute Path (got $code)" $([ "$code" = 0 ] && [ -e "$work/abs/dir/payload.txt" ] && [ ! -e "$work/c/payload.txt" ]; echo $?)
make_installer programs "Path=KivProduct"
code=$(run_setup "$work/d" programs /s)
check "a relative Path goes below ProgramFilesDir (got $code)" $([ "$code" = 0 ] && [ -e "$drive_c/Program Files/KivProduct/payload.txt" ]; echo $?)

# --- the saved destination in the registry ---
make_installer saved "SavePath
Path=C:\\KivSaved"
code=$(run_setup "$work/e" saved /s)
check "SavePath install exits 0 (got $code)" $([ "$code" = 0 ] && [ -e "$drive_c/KivSaved/payload.txt" ]; echo $?)
(cd "$work" && "$harness" -t 60 'C:\windows\system32\reg.exe' query 'HKCU\Software\Tessel SFX' >"$work/reg.txt" 2>&1)
check "the destination is stored under HKCU\\Software\\Tessel SFX" $(tr -d '\r' <"$work/reg.txt" | grep -qE '^ +C%%KivSaved +REG_SZ +C:\\KivSaved$'; echo $?)
(cd "$work" && "$harness" -t 60 'C:\windows\system32\reg.exe' add 'HKCU\Software\Tessel SFX' /v 'C%%KivSaved' /t REG_SZ /d 'C:\KivOther' /f >/dev/null 2>&1)
code=$(run_setup "$work/e" saved /s)
check "a second run installs to the saved destination (got $code)" $([ "$code" = 0 ] && [ -e "$drive_c/KivOther/payload.txt" ]; echo $?)

# --- Silent and License ---
# Declines the licence with Escape, pressed again while the dialog is there.
decline='W=$(xdotool search --sync --onlyvisible --name "^(Licence|Terms)$" | head -1)
    for i in 1 2 3; do sleep 0.7; xdotool windowfocus --sync "$W"; xdotool key Escape
        xdotool search --onlyvisible --name "^(Licence|Terms)$" >/dev/null || break; done'
make_installer licence "License=Terms
{
Accept these terms
}"
code=$(run_driven "$work/f1" licence "$decline")
check "a declined licence: exit 255 (got $code), nothing extracted" $([ "$code" = 255 ] && [ ! -e "$work/f1/payload.txt" ]; echo $?)
make_installer silentlicence "Silent=1
License
{
Terms
}"
code=$(run_setup "$work/f2" silentlicence)
check "Silent=1 skips the licence: exit 0 (got $code)" $([ "$code" = 0 ] && [ -e "$work/f2/payload.txt" ]; echo $?)
make_installer shownlicence "Silent
License
{
Terms
}"
code=$(run_driven "$work/f3" shownlicence "$decline")
check "Silent (2) still shows the licence: exit 255 (got $code)" $([ "$code" = 255 ] && [ ! -e "$work/f3/payload.txt" ]; echo $?)
code=$(run_setup "$work/f4" licence /s)
check "the /s switch skips the licence: exit 0 (got $code)" $([ "$code" = 0 ] && [ -e "$work/f4/payload.txt" ]; echo $?)

# --- TempMode ---
make_installer temp "TempMode
Setup=probe.exe temp slow acl"
code=$(run_setup "$work/g" temp /s)
check "TempMode install exits 0 (got $code)" $([ "$code" = 0 ] && [ ! -e "$work/g/payload.txt" ]; echo $?)
temp=$(probe_line "temp slow")
check "TempMode: Setup ran in %TEMP%\\KivSFX<n> and was waited for" $(printf '%s' "$temp" | grep -qE 'temp slow acl /s\|cwd=[A-Z]:\\.*\\Temp\\KivSFX[0-9]+\|.*\|payload=yes\|' || { echo "  got: $temp" >&2; false; }; echo $?)
# Wine runs programs elevated: the folder's access list names no one but the owner, the
# system and the administrators (Wine keeps it as the folder's mode, and reads it back so).
dacl=${temp##*|dacl=}
check "TempMode, elevated: the folder's access list has SYSTEM and no Everyone or Users ($dacl)" \
    $([[ "$dacl" == D:* && "$dacl" == *";;;SY)"* && "$dacl" != *";;;WD)"* && "$dacl" != *";;;BU)"* && "$dacl" != *";;;AU)"* ]]; echo $?)
check "TempMode: the temporary folder is gone" $([ -z "$(find "$drive_c/users" -maxdepth 6 -name 'KivSFX*')" ]; echo $?)

# Planted links. The system's temporary folder, and a folder a link would lead into.
tempdir=$(find "$drive_c/users" -maxdepth 4 -type d -name Temp | head -1)
target="$work/target"
mkdir -p "$target"
echo mine >"$target/own.txt"
target_untouched() { [ "$(ls -A "$target")" = own.txt ] && [ "$(cat "$target/own.txt")" = mine ]; }
# A link planted under the chosen name while the question is open: the installation goes
# on in the next folder, which it makes itself; the link and its target stay as they are.
make_installer tempraced "TempMode=Pokracovat v instalaci?@Dotaz
Setup=probe.exe raced"
code=$(run_driven "$work/h2" tempraced "W=\$(xdotool search --sync --onlyvisible --name '^Dotaz\$' | head -1)
    ln -s '$target' '$tempdir/KivSFX0'
    for i in 1 2 3; do sleep 0.7; xdotool windowfocus --sync \"\$W\"; xdotool key y
        xdotool search --onlyvisible --name '^Dotaz\$' >/dev/null || break; done")
raced=$(probe_line "raced")
check "a link planted while the question is open: exit 0 (got $code), Setup ran in KivSFX1" \
    $([ "$code" = 0 ] && contains "$raced" '\Temp\KivSFX1|' && contains "$raced" "|payload=yes"; echo $?)
check "... nothing was written through the link, its target is untouched" $(target_untouched; echo $?)
check "... the link stays, the folder the run made is gone" $([ -L "$tempdir/KivSFX0" ] && [ ! -e "$tempdir/KivSFX1" ]; echo $?)
rm -f "$tempdir/KivSFX0"
# replaced_during NAME FILE: runs NAME.exe /s with its log in NAME.log, and once FILE appears
# in the temporary folder the folder is moved aside and a link put in its place; the exit
# code.
replaced_during() {
    rm -rf "$work/aside"
    mkdir -p "$work/$1.dir"
    (cd "$work/$1.dir" && "$harness" -t 120 -d "$close_log" "$work/$1.exe" /s \
        "/log=$(winpath "$work/$1.log")" >"$work/$1.out" 2>&1; echo $? >"$work/$1.code") &
    local run=$! i
    for i in $(seq 3000); do [ -e "$tempdir/KivSFX0/$2" ] && break; sleep 0.01; done
    mv "$tempdir/KivSFX0" "$work/aside" && ln -s "$target" "$tempdir/KivSFX0"
    wait "$run"
    cat "$work/$1.code"
}
# Replaced after it was made, before the extraction (while a Presetup program runs).
make_installer tempbefore "TempMode
Presetup=\"$(winpath "$work/tools/probe.exe")\" before slow
Setup=probe.exe notrun"
code=$(replaced_during tempbefore "")
check "the folder replaced before the extraction: exit 9 (got $code), the log says so" \
    $([ "$code" = 9 ] && grep -q 'KivSFX0 byla nahrazena' "$work/tempbefore.log"; echo $?)
check "... nothing written through the link, nothing extracted, Setup not run" \
    $(target_untouched && [ ! -e "$work/aside/payload.txt" ] && [ -z "$(probe_line notrun)" ]; echo $?)
rm -f "$tempdir/KivSFX0"
# Replaced during a long extraction: the file being written stays in the folder the run
# made, and nothing after it is written anywhere.
big="$work/bigsrc"
mkdir -p "$big"
head -c 60000000 /dev/urandom >"$big/big.bin"
echo after >"$big/zz_after.txt"
printf 'TempMode\r\nSetup=probe.exe notrun2\r\n' >"$work/tempduring.txt"
"$kivpack" create -m0 -o "$work/tempduring.exe" --sfx "$stub" -C "$big" big.bin zz_after.txt \
    --comment "$work/tempduring.txt" >/dev/null || { echo "kivpack failed for tempduring"; exit 1; }
code=$(replaced_during tempduring big.bin)
check "the folder replaced during the extraction: exit 9 (got $code), the log says so" \
    $([ "$code" = 9 ] && grep -q 'KivSFX0 byla nahrazena' "$work/tempduring.log"; echo $?)
check "... nothing written through the link, the rest not extracted, Setup not run" \
    $(target_untouched && [ -e "$work/aside/big.bin" ] && [ ! -e "$work/aside/zz_after.txt" ] && [ -z "$(probe_line notrun2)" ]; echo $?)
rm -f "$tempdir/KivSFX0"
rm -rf "$work/aside" "$big" "$work/tempduring.exe"
# Links planted inside the folder while Setup runs: the removal deletes everything else
# and never what they lead to.
make_installer tempinside "TempMode
Setup=probe.exe inside slow"
mkdir -p "$work/i2"
(cd "$work/i2" && "$harness" -t 120 -d "$close_log" "$work/tempinside.exe" /s \
    "/log=$(winpath "$work/tempinside.log")" >"$work/tempinside.out" 2>&1; echo $? >"$work/tempinside.code") &
run=$!
for i in $(seq 3000); do [ -e "$tempdir/KivSFX0/payload.txt" ] && break; sleep 0.01; done
ln -s "$target" "$tempdir/KivSFX0/dirlink"
ln -s "$target/own.txt" "$tempdir/KivSFX0/filelink"
wait "$run"
code=$(cat "$work/tempinside.code")
check "links planted inside: exit 0 (got $code), what they lead to is untouched" $([ "$code" = 0 ] && target_untouched; echo $?)
target_untouched || { ls -la "$target"; cat "$work/tempinside.log"; }
left=$(cd "$tempdir" && find KivSFX0 2>/dev/null | sort | tr '\n' ' ')
check "... everything else of the folder is gone (left: $left)" \
    $([ ! -e "$tempdir/KivSFX0" ] || [ "$left" = "KivSFX0 KivSFX0/dirlink KivSFX0/filelink " ]; echo $?)
rm -rf "$tempdir"/KivSFX*
make_installer tempask "TempMode=Install now?@Probe
Setup=probe.exe asked"
# The question comes over the start dialog; No is answered with its key, pressed again
# while the box is there (Wine lets a new box take its first key only to become active).
code=$(run_driven "$work/h" tempask 'W=$(xdotool search --sync --onlyvisible --name "^Probe$" | head -1)
    for i in 1 2 3; do sleep 0.7; xdotool windowfocus --sync "$W"; xdotool key n
        xdotool search --onlyvisible --name "^Probe$" >/dev/null || break; done')
check "TempMode question answered No: exit 255 (got $code), nothing run" $([ "$code" = 255 ] && [ -z "$(probe_line asked)" ] && [ -z "$(find "$drive_c/users" -maxdepth 6 -name 'KivSFX*')" ]; echo $?)
# A folder of the user's that only looks like a temporary one stays when a TempMode run
# ends before it made its own (here: the licence is declined).
mkdir -p "$work/KivSFX7"
echo mine >"$work/KivSFX7/precious.txt"
make_installer tempbad "TempMode
License
{
Terms
}
Setup=probe.exe never"
code=$(run_driven "$work/KivSFX7" tempbad "$decline")
check "a TempMode run that never made its folder leaves the user's KivSFX7 (got $code)" $([ "$code" = 255 ] && [ -e "$work/KivSFX7/precious.txt" ] && [ -z "$(probe_line never)" ]; echo $?)

# --- a destination that cannot be made ---
make_installer unavailable "Path=Q:\\nowhere
Setup=probe.exe unavailable"
code=$(run_driven "$work/i" unavailable "$(answer_with "^Chyba$" Return)" /s)
check "an unavailable destination: the message, exit 1 (got $code), Setup not run" $([ "$code" = 1 ] && [ -z "$(probe_line unavailable)" ]; echo $?)

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
