#!/usr/bin/env bash
# Assembles the payload of the comparison with NSIS (bench/nsis_compare.sh): a mixed tree of
# real files that Debian packages install, about 7,000 files and 130 MB, kept in the packages'
# own folder layout:
#   Windows executables   Wine's PE DLLs and EXEs (libwine), NSIS's stubs and plug-ins
#   headers and documents the mingw-w64 headers, NSIS's HTML manual, the packages' docs
#   pictures              BMP and ICO files (nsis-common), PNG and SVG icons of three themes
#   compressed files      the packages' .gz changelogs and manual pages, the PNG icons
# The .deb files come from apt's cache when they are there, else `apt-get download` fetches
# them into CACHE_DIR. Each package's files are taken in sorted order up to a fixed size, so
# the same package versions give the same payload.
# Usage: bench/make_nsis_payload.sh OUT_DIR [CACHE_DIR]
set -euo pipefail
out=${1:?usage: make_nsis_payload.sh OUT_DIR [CACHE_DIR]}
cache=${2:-/tmp/kivsfx-nsis-debs}
mkdir -p "$cache"
cache=$(realpath "$cache")

# package  byte limit  largest file taken  extended regular expression the paths inside the
# package must match
selection=(
    "libwine 56000000 900000 /x86_64-windows/"
    "mingw-w64-common 45000000 0 /include/"
    "nsis-common 8000000 0 ."
    "nsis-doc 4000000 0 ."
    "tango-icon-theme 8000000 0 ."
    "gnome-icon-theme 11000000 0 ."
    "adwaita-icon-theme 1100000 0 ."
)

deb_of() {  # the package's .deb, from apt's cache or downloaded once
    local p=$1 f
    for f in /var/cache/apt/archives/"${p}"_*.deb "$cache/${p}"_*.deb; do
        [ -f "$f" ] && { echo "$f"; return; }
    done
    (cd "$cache" && apt-get download "$p" >/dev/null 2>&1) || { echo "cannot get $p" >&2; exit 1; }
    ls "$cache/${p}"_*.deb | head -1
}

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
for line in "${selection[@]}"; do
    read -r pkg limit largest pattern <<<"$line"
    deb=$(deb_of "$pkg")
    unpacked="$cache/unpacked/$pkg"
    if [ ! -d "$unpacked" ]; then
        mkdir -p "$unpacked"
        dpkg-deb -x "$deb" "$unpacked"
    fi
    # Sorted paths; a file is taken when it fits the package's limit (0: no largest file).
    (cd "$unpacked" && find . -type f -printf '%P\t%s\n') | grep -E "^[^\t]*$pattern" |
        LC_ALL=C sort | awk -F '\t' -v limit="$limit" -v largest="$largest" \
            '(largest == 0 || $2 <= largest) && total + $2 <= limit { total += $2; print $1 }' \
            >"$cache/list"
    mkdir -p "$out/$pkg"
    tar -C "$unpacked" -cf - -T "$cache/list" | tar -C "$out/$pkg" -xf -
    echo "$pkg: $(wc -l <"$cache/list") files, $(cd "$out/$pkg" && find . -type f -printf '%s\n' | awk '{s += $1} END {print s}') bytes"
done
echo "payload: $(find "$out" -type f | wc -l) files, $(find "$out" -type d | wc -l) folders, $(du -sb "$out" | cut -f1) bytes"
