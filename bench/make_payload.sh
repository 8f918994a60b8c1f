#!/usr/bin/env bash
# Assembles the benchmark payload, about 150 MB shaped like a real installer, from files
# of Debian packages the project installs anyway (wine64, mingw-w64, the C headers):
#   exe/   Windows PE binaries: Wine's and mingw's DLLs and EXEs        ~75 MB
#   text/  manual pages (unpacked), C and C++ headers, licences          ~50 MB
#   media/ icons and images                                               ~10 MB
#   packed/ already-compressed files (.gz)                                ~15 MB
# The file lists are sorted and cut at fixed sizes, so the same machine state gives the
# same payload. Usage: bench/make_payload.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make_payload.sh OUT_DIR}
rm -rf "$out"
mkdir -p "$out"/{exe,text,media,packed}

# copy_until DEST LIMIT_BYTES: copies the files named on stdin (sorted) until LIMIT.
copy_until() {
    local dest=$1 limit=$2 total=0 n=0 f size target
    while IFS= read -r f; do
        [ -f "$f" ] || continue
        size=$(stat -c %s "$f")
        [ "$size" -gt 0 ] || continue
        [ $((total + size)) -le "$limit" ] || continue
        n=$((n + 1))
        target="$dest/$(printf '%05d' "$n")_$(basename "$f")"
        cp "$f" "$target"
        total=$((total + size))
    done
    echo "$dest: $n files, $total bytes"
}

{
    find /usr/lib/gcc/x86_64-w64-mingw32 /usr/lib/gcc/i686-w64-mingw32 -name '*.dll' 2>/dev/null | sort
    find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows -name '*.dll' -o -name '*.exe' | sort
} | copy_until "$out/exe" 75000000

# Manual pages, unpacked, until 20 MB of text.
total=0
while IFS= read -r f; do
    [ "$total" -lt 20000000 ] || break
    name=$(echo "${f#/usr/share/man/}" | tr '/' '_')
    gzip -dc "$f" >"$out/text/${name%.gz}" 2>/dev/null || continue
    total=$((total + $(stat -c %s "$out/text/${name%.gz}")))
done < <(find /usr/share/man -name '*.gz' | sort)
echo "$out/text: manual pages, $total bytes"
find /usr/include -name '*.h' | sort | copy_until "$out/text" 30000000
find /usr/share/common-licenses -type f | sort | copy_until "$out/text" 1000000

find /usr/share/icons /usr/share/pixmaps /usr/share/wine -type f \
    \( -name '*.png' -o -name '*.svg' -o -name '*.xpm' -o -name '*.ico' -o -name '*.bmp' \) |
    sort | copy_until "$out/media" 10000000

find /usr/share/doc -name '*.gz' | sort | copy_until "$out/packed" 15000000
du -sb "$out" "$out"/*
