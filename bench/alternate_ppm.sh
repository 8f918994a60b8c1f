#!/usr/bin/env bash
# Decoding speed of two builds of the text model compared in one run: ppm_decode_bench of
# build A, then of build B, and so on for ROUNDS rounds, so that load from other programs
# falls on both alike. Prints the best, median and worst speed of each (the benchmark's
# bytes_per_second, in units of 2^20 bytes a second) and every run.
# Usage: bench/alternate_ppm.sh ROUNDS FILTER FILE BENCH_A BENCH_B
#   FILTER: a benchmark name such as DecodePpm/1/6/32; FILE: the data to pack and decode
#   (KIV_BENCH_FILE). Example, against a copy of main's binary saved beforehand:
#   bench/alternate_ppm.sh 5 DecodePpm/1/6/32 text.tar /tmp/main/ppm_decode_bench \
#       build/linux/bench/ppm_decode_bench
set -euo pipefail
rounds=${1:?usage: alternate_ppm.sh ROUNDS FILTER FILE BENCH_A BENCH_B}
filter=${2:?}
file=$(realpath "${3:?}")
benches=("$(realpath "${4:?}")" "$(realpath "${5:?}")")
work=$(mktemp -d /tmp/kivsfx-alternate.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A higher priority where allowed (root); the runs still share the machine.
nice_cmd=()
if nice -n -5 true 2>/dev/null; then nice_cmd=(nice -n -5); fi

for _ in $(seq "$rounds"); do
    for i in 0 1; do
        out=$(KIV_BENCH_FILE=$file "${nice_cmd[@]}" "${benches[$i]}" \
              --benchmark_filter="^${filter}\$" 2>/dev/null)
        rate=$(grep -o 'bytes_per_second=[0-9.]*' <<<"$out" | cut -d= -f2)
        if [ -z "$rate" ]; then
            echo "no result from ${benches[$i]}:" >&2
            echo "$out" >&2
            exit 1
        fi
        echo "$rate" >>"$work/$i"
    done
done

for i in 0 1; do
    label=$([ "$i" = 0 ] && echo A || echo B)
    sort -g "$work/$i" | awk -v name="$label ${benches[$i]}" '
        { v[NR] = $1; all = all " " $1 }
        END {
            median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%s\n  best %.2f  median %.2f  worst %.2f  (sorted:%s)\n",
                   name, v[NR], median, v[1], all
        }'
done
