#!/usr/bin/env bash
# kivpack at scale, in one run on one payload: peak memory, and speed and size as ratios
# against single-threaded anchors: xz -9 with a 4 MiB dictionary for -m5 --solid, gzip -9
# for -m3, gzip -6 for -m1, and gzip -d and libdeflate-gzip -d for decoding (kivpack test).
# kivpack runs with its default threads (one per core) unless a line says -j1.
# The machine may be shared: every timing alternates between the programs compared, the
# best of ROUNDS runs (default 3) counts, and "spread" is the slowest run over the best.
# Usage: bench/scale.sh PAYLOAD_DIR [KIVPACK]
#   BIG=1 also packs a 1 GB input made of the payload (for the peak memory).
#   NICE=-10 raises this session's scheduling group while it runs: where other sessions
#   keep the cores busy, each session gets an equal share, and two threads would get one
#   core between them.
set -euo pipefail
payload=$(realpath "${1:?usage: scale.sh PAYLOAD_DIR [KIVPACK]}")
kivpack=$(realpath "${2:-build/linux/tools/kivpack/kivpack}")
rounds=${ROUNDS:-3}
work=$(mktemp -d /tmp/kivsfx-scale.XXXXXX)
trap 'rm -rf "$work"; [ -z "${NICE:-}" ] || echo 0 >/proc/self/autogroup' EXIT
[ -z "${NICE:-}" ] || echo "$NICE" >/proc/self/autogroup

declare -A best worst peak
# run KEY CMD...: one timed run; keeps the best and worst wall time and the peak memory.
run() {
    local key=$1 t m
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
    read -r t m <"$work/time"
    best[$key]=$(awk -v a="$t" -v b="${best[$key]:-1e9}" 'BEGIN { print (a < b) ? a : b }')
    worst[$key]=$(awk -v a="$t" -v b="${worst[$key]:-0}" 'BEGIN { print (a > b) ? a : b }')
    peak[$key]=$(( m > ${peak[$key]:-0} ? m : ${peak[$key]:-0} ))
}
spread() { awk -v a="${worst[$1]}" -v b="${best[$1]}" 'BEGIN { printf "%.2f", a / b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
size() { stat -c %s "$1"; }
# line WHAT KIVPACK_KEY ANCHOR_KEY KIVPACK_FILE ANCHOR_FILE
line() {
    printf '%-34s %8.2f s %8.2f s %7s %7s %6s %6s\n' "$1" "${best[$2]}" "${best[$3]}" \
        "$(ratio "${best[$2]}" "${best[$3]}")" "$(ratio "$(size "$4")" "$(size "$5")")" \
        "$(spread "$2")" "$(spread "$3")"
}

echo "kivpack: $kivpack, $(nproc) cores, $rounds rounds, load $(cut -d' ' -f1-3 /proc/loadavg)," \
    "group nice ${NICE:-0}"
for part in exe .; do
    name=$([ "$part" = . ] && echo mixed || echo "$part")
    tar -C "$payload" -cf "$work/$name.tar" --sort=name --mtime=@0 --owner=0 --group=0 "$part"
    t="$work/$name.tar"
    k="$kivpack create --mtime 0 -C $payload $part -o"
    for _ in $(seq "$rounds"); do
        run xz xz -9 --lzma2=preset=9,dict=4MiB -T1 -k -f "$t"
        run m5 $k "$work/m5.kiv" -m5 --solid
        run m5j1 $k "$work/m5j1.kiv" -m5 --solid -j1
        run gz9 gzip -9 -k -f "$t"
        run m3 $k "$work/m3.kiv" -m3
        run gz6 sh -c "gzip -6 -c '$t' >'$t.6.gz'"
        run m1 $k "$work/m1.kiv" -m1
        run test "$kivpack" test "$work/m5.kiv"
        run gzd sh -c "gzip -dc '$t.gz' >/dev/null"
        if command -v libdeflate-gzip >/dev/null; then
            run ldd sh -c "libdeflate-gzip -dc '$t.gz' >/dev/null"
        fi
    done
    cmp -s "$work/m5.kiv" "$work/m5j1.kiv" || echo "!! -j1 and the default threads differ"
    echo
    echo "== $name: $(size "$t") bytes as a tar"
    printf '%-34s %10s %10s %7s %7s %6s %6s\n' "" "kivpack" "anchor" "time" "size" \
        "spread" ""
    line "-m5 --solid / xz -9 (4 MiB, -T1)" m5 xz "$work/m5.kiv" "$t.xz"
    line "-m5 --solid -j1 / the same" m5j1 m5 "$work/m5j1.kiv" "$work/m5.kiv"
    line "-m3 / gzip -9" m3 gz9 "$work/m3.kiv" "$t.gz"
    line "-m1 / gzip -6" m1 gz6 "$work/m1.kiv" "$t.6.gz"
    line "test -m5 / gzip -d" test gzd "$work/m5.kiv" "$t.gz"
    if [ -n "${best[ldd]:-}" ]; then line "test -m5 / libdeflate-gzip -d" test ldd "$work/m5.kiv" "$t.gz"; fi
    echo "peak memory: -m5 --solid $((peak[m5] / 1024)) MB (-j1 $((peak[m5j1] / 1024)) MB)," \
        "-m3 $((peak[m3] / 1024)) MB, -m1 $((peak[m1] / 1024)) MB, test $((peak[test] / 1024)) MB"
    unset best worst peak
    declare -A best worst peak
    rm -f "$work"/*.kiv "$t".*
done

if [ "${BIG:-0}" = 1 ]; then
    # About 1 GB: the payload's tar seven times over, each copy further back than the window.
    mkdir "$work/big"
    for i in 1 2 3 4 5 6 7; do cat "$work/mixed.tar"; done >"$work/big/input.bin"
    k="$kivpack create --mtime 0 -C $work/big input.bin -o"
    run big0 $k "$work/big0.kiv" -m0
    run big3 $k "$work/big3.kiv" -m3
    run big5 $k "$work/big5.kiv" -m5 --solid
    "$kivpack" test "$work/big5.kiv" >/dev/null || echo "!! the 1 GB archive does not test"
    echo
    echo "== $(size "$work/big/input.bin") bytes in one file: peak memory -m0 $((peak[big0] / 1024)) MB," \
        "-m3 $((peak[big3] / 1024)) MB, -m5 --solid $((peak[big5] / 1024)) MB" \
        "(${best[big5]} s, $(ratio "$(size "$work/big5.kiv")" "$(size "$work/big/input.bin")") of the input)"
fi
