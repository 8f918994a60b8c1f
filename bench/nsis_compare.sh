#!/usr/bin/env bash
# kivsfx against NSIS on one payload folder, measured in one run, as ratios (kivsfx / NSIS):
#   installer size        kivpack -m5 --solid          NSIS SetCompressor /SOLID lzma, 4 MiB dictionary
#   build time            the same two builds
#   silent install        both installers, silently, under the same Wine prefix
#   stored install        kivpack -m0                  NSIS SetCompress off
# The installs alternate between the two installers and the median of RUNS is taken; every
# install is checked against the payload (file count and contents) before it counts. Both
# use the x64 stub (NSIS: its amd64-unicode stub) under one wineserver that stays up, so
# the server's start is in neither time. With START=1 the start is measured too: seconds
# until the start dialog's window exists, for an installer of a 1 GB stored file and one of
# a single small file (the window is looked for every 10 ms).
#
# Usage: bench/nsis_compare.sh PAYLOAD_DIR [RUNS]   (default RUNS 3)
# Needs build/linux (kivpack), build/windows-x64 (kivsfx.exe), makensis (apt-get install nsis),
# wine64 and Xvfb. KIVSFX_STUB and KIVPACK name other builds. A payload like the issue's:
# bench/make_nsis_payload.sh.
set -euo pipefail
payload=$(realpath "${1:?usage: nsis_compare.sh PAYLOAD_DIR [RUNS]}")
runs=${2:-3}
repo=$(cd "$(dirname "$0")/.." && pwd)
kivpack=$(realpath "${KIVPACK:-$repo/build/linux/tools/kivpack/kivpack}")
stub=$(realpath "${KIVSFX_STUB:-$repo/build/windows-x64/kivsfx.exe}")
command -v makensis >/dev/null || { echo "makensis not found: apt-get install nsis" >&2; exit 1; }
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d /tmp/kivsfx-nsis.XXXXXX)
xvfb=""
cleanup() {
    WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="ieframe=d" HOME="$work/home"
mkdir -p "$HOME"
"$repo/scripts/wine-headless" --init "$WINEPREFIX" >/dev/null 2>&1 || { echo "no Wine prefix" >&2; exit 1; }
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
"$wineserver" -p </dev/null >/dev/null 2>&1

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }
median() { tr ' ' '\n' | awk 'NF' | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The installers. kivsfx takes its destination from the install script, NSIS from /D=.
kiv_dest='C:\kivout' nsis_dest='C:\nsisout'
kiv_out="$WINEPREFIX/drive_c/kivout" nsis_out="$WINEPREFIX/drive_c/nsisout"
printf 'Path=%s\r\nOverwrite=1\r\n' "$kiv_dest" >"$work/script.txt"

nsis_script() {  # nsis_script OUT.exe COMPRESSION_LINES...
    local out=$1
    shift
    {
        echo 'Unicode true'
        echo 'Target amd64-unicode'
        printf '%s\n' "$@"
        echo 'Name "kivsfx bench"'
        echo "OutFile \"$out\""
        echo 'RequestExecutionLevel user'
        echo "InstallDir \"$nsis_dest\""
        echo 'Section'
        echo '  SetOutPath "$INSTDIR"'
        echo "  File /r \"$payload/*\""
        echo 'SectionEnd'
    }
}

nsis_script "$work/nsis.exe" 'SetCompressor /SOLID lzma' 'SetCompressorDictSize 4' >"$work/nsis.nsi"
nsis_script "$work/nsis0.exe" 'SetCompress off' >"$work/nsis0.nsi"
kiv_build=$( { s=$(now); "$kivpack" create -m5 --solid -o "$work/kiv.exe" --sfx "$stub" \
        --comment "$work/script.txt" -C "$payload" . >"$work/kivpack.log" 2>&1; e=$(now); elapsed "$s" "$e"; } )
nsis_build=$( { s=$(now); makensis -V1 "$work/nsis.nsi" >"$work/makensis.log" 2>&1; e=$(now); elapsed "$s" "$e"; } )
"$kivpack" create -m0 -o "$work/kiv0.exe" --sfx "$stub" --comment "$work/script.txt" \
    -C "$payload" . >"$work/kivpack0.log" 2>&1
makensis -V1 "$work/nsis0.nsi" >"$work/makensis0.log" 2>&1
for f in kiv kiv0 nsis nsis0; do
    [ -f "$work/$f.exe" ] || { echo "building $f.exe failed:" >&2; cat "$work/"*.log >&2; exit 1; }
done

files=$(find "$payload" -type f | wc -l)
bytes=$(du -sb "$payload" | cut -f1)
# Each install is checked: the same number of files, the same contents.
check_tree() {  # check_tree DIR NAME
    local n
    n=$(find "$1" -type f | wc -l)
    [ "$n" = "$files" ] || { echo "$2: $n files installed, $files in the payload" >&2; exit 1; }
    diff -rq "$payload" "$1" >/dev/null || { echo "$2: installed files differ from the payload" >&2; exit 1; }
}

install() {  # install EXE: prints the seconds of one silent install into a fresh folder
    local exe=$1 out s e rc
    case $exe in
        nsis*) out=$nsis_out ;;
        *) out=$kiv_out ;;
    esac
    rm -rf "$kiv_out" "$nsis_out"
    sync
    s=$(now)
    case $exe in
        nsis*) "$wine64" "$work/$exe.exe" /S "/D=$nsis_dest" >/dev/null 2>&1; rc=$? ;;
        *) "$wine64" "$work/$exe.exe" /s >/dev/null 2>&1; rc=$? ;;
    esac
    e=$(now)
    [ "$rc" = 0 ] || { echo "$exe ended with $rc" >&2; exit 1; }
    check_tree "$out" "$exe"
    elapsed "$s" "$e"
}

"$wine64" "$work/kiv0.exe" /s >/dev/null 2>&1 || true  # the prefix's first run starts its services
declare -A times
for exe in kiv nsis kiv0 nsis0; do times[$exe]=""; done
for r in $(seq "$runs"); do
    for pair in "kiv nsis" "kiv0 nsis0"; do
        for exe in $pair; do
            t=$(install "$exe") || exit 1
            times[$exe]+=" $t"
        done
    done
    echo "round $r:${times[kiv]##* } ${times[nsis]##* } ${times[kiv0]##* } ${times[nsis0]##* } (kiv nsis kiv0 nsis0)" >&2
done
rm -rf "$kiv_out" "$nsis_out"

kiv_t=$(echo "${times[kiv]}" | median)
nsis_t=$(echo "${times[nsis]}" | median)
kiv0_t=$(echo "${times[kiv0]}" | median)
nsis0_t=$(echo "${times[nsis0]}" | median)
kiv_size=$(stat -c %s "$work/kiv.exe")
nsis_size=$(stat -c %s "$work/nsis.exe")

echo "payload: $files files, $bytes bytes; median of $runs alternating runs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| | kivsfx | NSIS | ratio |\n|---|---|---|---|\n'
awk -v a="$kiv_size" -v b="$nsis_size" 'BEGIN {printf "| installer size | %d | %d | %.3f |\n", a, b, a / b}'
awk -v a="$kiv_t" -v b="$nsis_t" 'BEGIN {printf "| silent install | %.2f s | %.2f s | %.3f |\n", a, b, a / b}'
awk -v a="$kiv0_t" -v b="$nsis0_t" 'BEGIN {printf "| stored install | %.2f s | %.2f s | %.3f |\n", a, b, a / b}'
awk -v a="$kiv_build" -v b="$nsis_build" 'BEGIN {printf "| build | %.1f s | %.1f s | %.3f |\n", a, b, a / b}'
echo "all runs (s): kivsfx${times[kiv]}; NSIS${times[nsis]}; kivsfx stored${times[kiv0]}; NSIS stored${times[nsis0]}"

[ "${START:-0}" = 1 ] || exit 0

# Start: seconds until the first visible window of an installer without /s.
mkdir -p "$work/big" "$work/small"
head -c 1000000000 /dev/urandom >"$work/big/big.bin"
echo small >"$work/small/small.txt"
"$kivpack" create -m0 -o "$work/start_big.exe" --sfx "$stub" --comment "$work/script.txt" -C "$work/big" . >/dev/null
"$kivpack" create -m0 -o "$work/start_small.exe" --sfx "$stub" --comment "$work/script.txt" -C "$work/small" . >/dev/null
rm -rf "$work/big"
window_after() {
    local s e pid
    s=$(now)
    "$wine64" "$work/$1" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 3000); do
        xdotool search --onlyvisible --name '.' >/dev/null 2>&1 && break
        sleep 0.01
    done
    e=$(now)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    sleep 0.3
    elapsed "$s" "$e"
}
big="" small=""
for _ in $(seq "$runs"); do
    small+=" $(window_after start_small.exe)"
    big+=" $(window_after start_big.exe)"
done
echo "start dialog after (s): 1 GB installer$big; small installer$small"
awk -v a="$(echo "$big" | median)" -v b="$(echo "$small" | median)" \
    'BEGIN {printf "start, median: 1 GB %.3f s, small %.3f s, difference %.3f s\n", a, b, a - b}'
