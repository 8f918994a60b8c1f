#!/usr/bin/env bash
# kivpack -m5 --solid on two threads against xz -9 (4 MiB dictionary) on two threads and on
# one, on equal cores: time and size of each, and kivpack's ratios to both. Two tars are
# measured: the payload's exe/ folder (executables) and the whole payload (mixed); a second
# payload adds its whole as one more mixed line. kivpack packs the folders the tars hold.
# Every timing alternates between the three programs, the best of ROUNDS runs (default 3)
# counts; "spread" is kivpack's slowest run over its best. The load before and after shows
# how busy the shared machine was. kivpack's output with -j1 is compared with -j2's.
# Usage: bench/xz_threads.sh PAYLOAD_DIR [KIVPACK] [SECOND_PAYLOAD_DIR]
#   NICE=-10 raises this session's scheduling group while it runs (see scale.sh).
#   BASE=OTHER_KIVPACK also runs another kivpack (e.g. a build before a change) in the same
#   alternation and prints its line below ("base"), with its time and size over kivpack's.
set -euo pipefail
payload=$(realpath "${1:?usage: xz_threads.sh PAYLOAD_DIR [KIVPACK] [SECOND_PAYLOAD_DIR]}")
kivpack=$(realpath "${2:-build/linux/tools/kivpack/kivpack}")
second=${3:+$(realpath "$3")}
rounds=${ROUNDS:-3}
[ -z "${BASE:-}" ] || BASE=$(realpath "$BASE")
work=$(mktemp -d /tmp/kivsfx-xzthreads.XXXXXX)
trap 'rm -rf "$work"; [ -z "${NICE:-}" ] || echo 0 >/proc/self/autogroup' EXIT
[ -z "${NICE:-}" ] || echo "$NICE" >/proc/self/autogroup

declare -A best worst
run() {
    local key=$1 t
    shift
    /usr/bin/time -f '%e' -o "$work/time" "$@" >/dev/null 2>&1
    t=$(tail -1 "$work/time")
    best[$key]=$(awk -v a="$t" -v b="${best[$key]:-1e9}" 'BEGIN { print (a < b) ? a : b }')
    worst[$key]=$(awk -v a="$t" -v b="${worst[$key]:-0}" 'BEGIN { print (a > b) ? a : b }')
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
size() { stat -c %s "$1"; }

echo "kivpack: $kivpack, xz $(xz --version | head -1 | cut -d' ' -f4), $(nproc) cores," \
    "$rounds rounds, group nice ${NICE:-0}"
printf '%-10s %11s %8s %8s %8s %11s %11s %11s %7s %7s %7s %7s %6s\n' "" "tar bytes" \
    "kiv -j2" "xz -T2" "xz -T1" "kiv bytes" "xz-T2 bytes" "xz-T1 bytes" "t/xzT2" "t/xzT1" \
    "s/xzT2" "s/xzT1" "spread"
# measure NAME DIR PART
measure() {
    local name=$1 dir=$2 part=$3 t="$work/$1.tar" load
    tar -C "$dir" -cf "$t" --sort=name --mtime=@0 --owner=0 --group=0 "$part"
    local k="$kivpack create --mtime 0 -C $dir $part -m5 --solid -o"
    load=$(cut -d' ' -f1 /proc/loadavg)
    for _ in $(seq "$rounds"); do
        run kiv $k "$work/kiv.kiv" -j2
        [ -z "${BASE:-}" ] || run base ${k/$kivpack/$BASE} "$work/base.kiv" -j2
        run xz2 sh -c "xz -9 -T2 --lzma2=preset=9,dict=4MiB -c '$t' >'$t.2.xz'"
        run xz1 sh -c "xz -9 -T1 --lzma2=preset=9,dict=4MiB -c '$t' >'$t.1.xz'"
    done
    $k "$work/kiv1.kiv" -j1 >/dev/null 2>&1
    printf '%-10s %11s %8.2f %8.2f %8.2f %11s %11s %11s %7s %7s %7s %7s %6s\n' "$name" \
        "$(size "$t")" "${best[kiv]}" "${best[xz2]}" "${best[xz1]}" "$(size "$work/kiv.kiv")" \
        "$(size "$t.2.xz")" "$(size "$t.1.xz")" "$(ratio "${best[kiv]}" "${best[xz2]}")" \
        "$(ratio "${best[kiv]}" "${best[xz1]}")" \
        "$(ratio "$(size "$work/kiv.kiv")" "$(size "$t.2.xz")")" \
        "$(ratio "$(size "$work/kiv.kiv")" "$(size "$t.1.xz")")" \
        "$(ratio "${worst[kiv]}" "${best[kiv]}")"
    if [ -n "${BASE:-}" ]; then
        echo "           base: ${best[base]} s, $(size "$work/base.kiv") bytes; kivpack/base:" \
            "time $(ratio "${best[kiv]}" "${best[base]}")," \
            "size $(ratio "$(size "$work/kiv.kiv")" "$(size "$work/base.kiv")")"
    fi
    echo "           load $load -> $(cut -d' ' -f1 /proc/loadavg)"
    cmp -s "$work/kiv.kiv" "$work/kiv1.kiv" || echo "!! $name: -j1 and -j2 give different archives"
    unset best worst
    declare -gA best worst
    rm -f "$work"/*.kiv "$t" "$t".*
}
measure exe "$payload" exe
measure mixed "$payload" .
[ -z "$second" ] || measure mixed2 "$second" .
