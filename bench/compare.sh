#!/usr/bin/env bash
# Compression ratio and speed of kivpack against gzip -9 and xz -9 (4 MB dictionary), and
# decoding speed of the installer's decoder (kivpack test: decode and CRC, nothing
# written) against gzip -d and xz -d, side by side in one run, single-threaded.
# Usage: bench/compare.sh PAYLOAD_DIR [KIVPACK] [PART...]
#   PART: sub-folders of the payload measured on their own besides the whole (e.g. exe text)
set -euo pipefail
payload=$(realpath "${1:?usage: compare.sh PAYLOAD_DIR [KIVPACK] [PART...]}")
kivpack=$(realpath "${2:-build/linux/tools/kivpack/kivpack}")
shift $(( $# >= 2 ? 2 : 1 ))
parts=("." "$@")
work=$(mktemp -d /tmp/kivsfx-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
mbps() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%7.1f", b / 1e6 / t }'; }
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%6.2f%%", 100 * a / b }'; }

# Best of three wall times of a command.
best() {
    local best=999999 t0 t1 t
    for _ in 1 2 3; do
        t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
        best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b) ? a : b }')
    done
    echo "$best"
}

# One wall time (compression is slow enough to measure once).
once() {
    local t0 t1
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}

for part in "${parts[@]}"; do
    name=$([ "$part" = . ] && echo all || echo "$part")
    tar -C "$payload" -cf "$work/$name.tar" --sort=name --mtime=@0 --owner=0 --group=0 "$part"
    size=$(stat -c %s "$work/$name.tar")
    echo "== $name: $size bytes"
    printf '%-28s %12s %8s %10s %10s\n' "" "bytes" "ratio" "pack MB/s" "unpack MB/s"

    t=$(once gzip -9 -k -f "$work/$name.tar")
    packed=$(stat -c %s "$work/$name.tar.gz")
    td=$(best sh -c "gzip -dc '$work/$name.tar.gz' >/dev/null")
    printf '%-28s %12s %8s %10s %10s\n' "gzip -9" "$packed" "$(pct "$packed" "$size")" "$(mbps "$size" "$t")" "$(mbps "$size" "$td")"

    t=$(once xz -9 --lzma2=preset=9,dict=4MiB -T1 -k -f "$work/$name.tar")
    packed=$(stat -c %s "$work/$name.tar.xz")
    td=$(best sh -c "xz -dc -T1 '$work/$name.tar.xz' >/dev/null")
    printf '%-28s %12s %8s %10s %10s\n' "xz -9, 4 MB dictionary" "$packed" "$(pct "$packed" "$size")" "$(mbps "$size" "$t")" "$(mbps "$size" "$td")"

    for mode in "-m1" "-m3" "-m5" "-m3 --solid" "-m5 --solid"; do
        t=$(once "$kivpack" create $mode -o "$work/$name.kiv" -C "$payload" "$part")
        packed=$(stat -c %s "$work/$name.kiv")
        td=$(best "$kivpack" test "$work/$name.kiv")
        printf '%-28s %12s %8s %10s %10s\n' "kivpack $mode" "$packed" "$(pct "$packed" "$size")" "$(mbps "$size" "$t")" "$(mbps "$size" "$td")"
    done
done
