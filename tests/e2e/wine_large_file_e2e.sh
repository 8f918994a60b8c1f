#!/usr/bin/env bash
# A file larger than 4 GiB through the installer: mostly zeros, with distinct blocks at 0,
# 2 GiB, 4 GiB and the end, so that the installer stays small. The start dialog installs it
# while a driver samples the progress bar; the file must come out exact and the bar stay
# within 0-100 % and never go back. Meant for the 32-bit stub (KIV_WIN32=1), where sizes and
# offsets past 4 GiB do not fit a size_t.
#
# Usage: wine_large_file_e2e.sh KIVPACK STUB.exe LOCATE.exe
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
locate=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-large
source "$here/wine_common.sh"

export TZ=Europe/Prague
start_wine

src="$work/src"
mkdir -p "$src"
big="$src/large.bin"
size=$(((4 << 30) + 1234567))
truncate -s "$size" "$big"
block=65536
for at in 0 $((2 << 30)) $((4 << 30)) $((size - block)); do
    # each block differs: its offset, then random bytes
    { printf '%020d' "$at"; head -c $((block - 20)) /dev/urandom; } |
        dd of="$big" bs=1M seek="$at" oflag=seek_bytes conv=notrunc status=none
done
touch -d '2024-02-29 12:34:56.7654321' "$big"
echo "small" >"$src/after.txt"
want=$(sha256sum <"$big" | cut -d' ' -f1)

started=$SECONDS
"$kivpack" create -m1 -q -o "$work/large.exe" --sfx "$stub" -C "$src" . || { echo "kivpack failed"; exit 1; }
echo "packed $size bytes into $(stat -c %s "$work/large.exe") in $((SECONDS - started)) s"

# The driver: Install, then the bar's position every 0.3 s until the window is gone.
driver='
w=$(xdotool search --sync --onlyvisible --name "^Instala" | head -1)
sleep 1
xdotool windowfocus --sync "$w" 2>/dev/null; xdotool key Return
while xdotool search --onlyvisible --name "^Instala" >/dev/null 2>&1; do
    "$WINE64" "$KIV_LOCATE" Instala 104 0 2>/dev/null | tr -d "\r" | cut -d" " -f4 >>"$KIV_MARKS/bar"
    sleep 0.3
done'
export KIV_LOCATE="$locate" KIV_MARKS="$work/marks"
mkdir -p "$KIV_MARKS" "$work/dest"
started=$SECONDS
(cd "$work/dest" && "$harness" -t 900 -l cs_CZ.UTF-8 -d "$driver" "$work/large.exe" >"$work/run.log" 2>&1)
code=$?
echo "installed in $((SECONDS - started)) s"
check "the installer exits 0 (got $code)" $([ "$code" = 0 ]; echo $?)
check "the large file is exact (SHA-256)" \
    $([ "$(sha256sum <"$work/dest/large.bin" 2>/dev/null | cut -d' ' -f1)" = "$want" ]; echo $?)
check "its size and time" $([ "$(stat -c '%s %.7Y' "$work/dest/large.bin" 2>/dev/null)" = "$(stat -c '%s %.7Y' "$big")" ]; echo $?)
check "the file after it" $(cmp -s "$src/after.txt" "$work/dest/after.txt"; echo $?)
samples=$(grep -c '^[0-9-]' "$KIV_MARKS/bar" 2>/dev/null)
echo "progress bar samples: $(tr '\n' ' ' <"$KIV_MARKS/bar" 2>/dev/null | cut -c1-400)"
check "the progress bar was sampled while installing ($samples samples)" $([ "${samples:-0}" -ge 3 ]; echo $?)
bar_ok=$(awk 'BEGIN {ok = 1; last = 0}
    /^-?[0-9]+$/ { if ($1 < 0 || $1 > 100 || $1 < last) ok = 0; last = $1 }
    END {print ok}' "$KIV_MARKS/bar" 2>/dev/null)
check "the progress bar stays within 0-100 % and never goes back" $([ "$bar_ok" = 1 ]; echo $?)

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
