#!/usr/bin/env bash
# Stored extraction throughput of the native installer against cp of the same 200 MB file,
# measured in one run (best of N each, page cache warm, outputs on the same file system).
# Usage: bench/stored_extract.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/linux}
runs=${2:-5}
kivpack=$(realpath "$build/tools/kivpack/kivpack")
stub=$(realpath "$build/kivsfx")
work=$(mktemp -d /tmp/kivsfx-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src"
head -c 200000000 /dev/urandom >"$work/src/payload.bin"
"$kivpack" create -o "$work/setup" --sfx "$stub" -C "$work/src" payload.bin
chmod +x "$work/setup"
cat "$work/setup" "$work/src/payload.bin" >/dev/null  # warm the cache

best() {  # best wall time in seconds of running "$@" in a fresh output folder
    local best=999999 t
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"
        mkdir "$work/out"
        t=$( { /usr/bin/time -f %e bash -c "cd '$work/out' && $*" >/dev/null; } 2>&1 | tail -1)
        best=$(echo "$t $best" | awk '{print ($1 < $2) ? $1 : $2}')
    done
    echo "$best"
}

cp_time=$(best "cp '$work/src/payload.bin' payload.bin")
sfx_time=$(best "'$work/setup' /s 2>/dev/null")
cmp "$work/src/payload.bin" "$work/out/payload.bin"
awk -v c="$cp_time" -v s="$sfx_time" 'BEGIN {
    printf "cp:        %.2f s  %.0f MB/s\n", c, 200 / c
    printf "installer: %.2f s  %.0f MB/s\n", s, 200 / s
    printf "installer / cp throughput: %.2f\n", c / s
}'
