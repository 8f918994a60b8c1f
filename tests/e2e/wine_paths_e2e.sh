#!/usr/bin/env bash
# Paths and times of installed folders under Wine (x64 stub): a file below folders whose
# path is far longer than the 260 characters of the usual calls is installed exactly, and
# folders keep their archived times although files were written into them later.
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
# Folders older than their files: each keeps its own time after its contents are in.
mkdir -p "$src/old/older"
echo "in the old folder" >"$src/old/older/file.txt"
touch -d "2019-03-10 10:20:30" "$src/old"
touch -d "2018-07-01 08:00:00" "$src/old/older"
touch -d "2017-01-02 03:04:06" "$deep"
relative=${deep#"$src/"}/the-file-at-the-bottom.txt
"$kivpack" create -o "$work/deep.exe" --sfx "$stub" -C "$src" . >/dev/null || { echo "kivpack failed"; exit 1; }
mkdir "$work/dest"
(cd "$work/dest" && "$harness" -t 120 "$work/deep.exe" /s >"$work/deep.log" 2>&1)
code=$?
check "a ${#relative}-character path: exit 0 (got $code)" $([ "$code" = 0 ]; echo $?)
check "the deep file is installed exactly" $(cmp -s "$deep/the-file-at-the-bottom.txt" "$work/dest/$relative"; echo $?)
check "and the one at the top" $(cmp -s "$src/top.txt" "$work/dest/top.txt"; echo $?)
for folder in old old/older "${deep#"$src/"}"; do
    want=$(stat -c %Y "$src/$folder")
    got=$(stat -c %Y "$work/dest/$folder" 2>/dev/null)
    check "folder ${folder:0:20}... keeps its time ($want, got $got)" $([ "$want" = "$got" ]; echo $?)
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
