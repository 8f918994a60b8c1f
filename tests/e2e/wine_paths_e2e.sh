#!/usr/bin/env bash
# Paths and times of installed folders under Wine (x64 stub): a file below folders whose
# path is far longer than the 260 characters of the usual calls is installed exactly.
#
# Usage: wine_paths_e2e.sh KIVPACK STUB.exe
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-paths
source "$here/wine_common.sh"

export TZ=Europe/Prague
start_wine

# --- a path of more than 300 characters --------------------------------------------
src="$work/src"
deep="$src"
for i in 1 2 3 4 5 6; do deep="$deep/folder-$i-with-a-name-long-enough-to-pass-the-old-limit-soon"; done
mkdir -p "$deep"
echo "at the bottom" >"$deep/the-file-at-the-bottom.txt"
echo "at the top" >"$src/top.txt"
relative=${deep#"$src/"}/the-file-at-the-bottom.txt
"$kivpack" create -o "$work/deep.exe" --sfx "$stub" -C "$src" . >/dev/null || { echo "kivpack failed"; exit 1; }
mkdir "$work/dest"
(cd "$work/dest" && "$harness" -t 120 "$work/deep.exe" /s >"$work/deep.log" 2>&1)
code=$?
check "a ${#relative}-character path: exit 0 (got $code)" $([ "$code" = 0 ]; echo $?)
check "the deep file is installed exactly" $(cmp -s "$deep/the-file-at-the-bottom.txt" "$work/dest/$relative"; echo $?)
check "and the one at the top" $(cmp -s "$src/top.txt" "$work/dest/top.txt"; echo $?)

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
