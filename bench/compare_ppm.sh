#!/usr/bin/env bash
# The text model on the text part of the payload: ratio against xz -9 and bzip2 -9, and
# decoding speed (kivpack test: decode and CRC, nothing written) beside xz -d, in one run.
# Usage: bench/compare_ppm.sh PAYLOAD_DIR [KIVPACK]
set -euo pipefail
payload=$(realpath "${1:?usage: compare_ppm.sh PAYLOAD_DIR [KIVPACK]}")
kivpack=$(realpath "${2:-build/linux/tools/kivpack/kivpack}")
work=$(mktemp -d /tmp/kivsfx-ppm.XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
best() {
    local best=999999 t0 t1 t
    for _ in 1 2 3; do
        t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
        t=$(elapsed "$t0" "$t1")
        best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b) ? a : b }')
    done
    echo "$best"
}
row() {  # NAME PACKED PACK_SECONDS UNPACK_SECONDS [UNPACKED_BYTES]
    # Ratios are of the tar; speeds count what each tool outputs: the tar for xz and bzip2,
    # the files themselves (without the tar's headers and padding) for kivpack.
    awk -v n="$1" -v p="$2" -v s="$size" -v tp="$3" -v tu="$4" -v out="${5:-$size}" 'BEGIN {
        printf "%-26s %12d %7.2f%% %9.1f %10s\n", n, p, 100 * p / s, out / 1e6 / tp,
               tu == "" ? "-" : sprintf("%.1f", out / 1e6 / tu) }'
}

tar -C "$payload" -cf "$work/text.tar" --sort=name --mtime=@0 --owner=0 --group=0 text
size=$(stat -c %s "$work/text.tar")
files=$(find "$payload/text" -type f -printf '%s\n' | awk '{ t += $1 } END { print t }')
echo "text part: $size bytes as a tar, $files bytes in files"
printf '%-26s %12s %8s %9s %10s\n' "" "bytes" "ratio" "pack MB/s" "unpack MB/s"

t0=$(now); xz -9 -T1 -k -f "$work/text.tar"; t1=$(now)
row "xz -9" "$(stat -c %s "$work/text.tar.xz")" "$(elapsed "$t0" "$t1")" \
    "$(best sh -c "xz -dc -T1 '$work/text.tar.xz' >/dev/null")"
t0=$(now); bzip2 -9 -k -f "$work/text.tar"; t1=$(now)
row "bzip2 -9" "$(stat -c %s "$work/text.tar.bz2")" "$(elapsed "$t0" "$t1")" \
    "$(best sh -c "bzip2 -dc '$work/text.tar.bz2' >/dev/null")"
for mode in "--ppm=6,32 --solid" "--ppm=16,128 --solid" "--ppm=6,32" "-m3 --solid"; do
    t0=$(now); "$kivpack" create $mode -o "$work/text.kiv" -C "$payload" text; t1=$(now)
    row "kivpack $mode" "$(stat -c %s "$work/text.kiv")" "$(elapsed "$t0" "$t1")" \
        "$(best "$kivpack" test "$work/text.kiv")" "$files"
done
