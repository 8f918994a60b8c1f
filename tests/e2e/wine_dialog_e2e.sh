#!/usr/bin/env bash
# The start dialog of the stub under Wine (x64; the 32-bit one with KIV_WIN32=1), in the
# Czech locale, driven with keys and the mouse as a person would: it appears and waits,
# Install extracts, a typed destination is created and used, Browse opens the folder browser and picks a folder, the progress
# bar and the log during a long extraction, Cancel before and during it, a damaged
# archive's log and summary, and the silent modes of the script. Screenshots of each
# state go to SHOT-DIR, and what they show is read back.
#
# Usage: wine_dialog_e2e.sh KIVPACK STUB.exe LOCATE.exe SHOT-DIR PLANTED.dll LOAD_BY_NAME.exe
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
locate=$(realpath "$3")
shots=$(mkdir -p "$4" && realpath "$4")
planted=$(realpath "$5")
load_by_name=$(realpath "$6")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-dialog
source "$here/wine_common.sh"
source "$here/dialog_common.sh"

# The payloads: a small tree, and one text file whose extraction takes seconds.
src="$work/src"
mkdir -p "$src/docs"
echo "read me" >"$src/README.txt"
echo "Příliš žluťoučký kůň" >"$src/docs/kůň.txt"
seq 1 20000 >"$src/docs/numbers.txt"
big="$work/big"
mkdir -p "$big"
seq 1 5000000 >"$big/numbers.txt"

make plain "$src"
make big "$big" "" --ppm=6,16
make small "$src" "Path=.\\small"
python3 - "$work/small.exe" "$work/damaged.exe" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.rfind(b'read me')  # stored: the text is in the archive as it is
data[at] ^= 0x01
open(sys.argv[2], 'wb').write(data)
EOF
cp "$work/damaged.exe" "$work/damaged1.exe"

# --- the dialog appears and waits; Cancel (Escape) ends it with 255 -----------------
code=$(run plain "$work/wait" '
W=$(dialog); shot start
sleep 2; [ -z "$(ls -A .)" ] && touch "$KIV_MARKS/waited"
press "$W" Escape')
check "the dialog appears and waits for the user" $(mark waited; echo $?)
check "Cancel before Install: exit 255 (got $code), nothing extracted" $([ "$code" = 255 ] && [ -z "$(ls -A "$work/wait")" ]; echo $?)
check "screenshot of the start dialog" $([ -s "$shots/start.png" ]; echo $?)
text=$(ocr start)
[[ "$text" == *"Instalační archiv Tesselu"* && "$text" == *"Samorozbalovací instalace"* ]]
ok=$?
[ $ok = 0 ] || echo "  read: $text"
check "the Czech caption and texts are drawn (read back by OCR)" $ok

# --- Install extracts into the folder shown ---------------------------------------
code=$(run plain "$work/install" 'W=$(dialog); press "$W" Return')
check "Install: exit 0 (got $code), every file extracted" $([ "$code" = 0 ] && same_tree "$work/install"; echo $?)

# --- a typed destination is created and used ----------------------------------------
# On C:, which the host sees in the prefix; the 32-bit runs' prefix is inside their virtual
# machine, so they type a path on Z: (the host's folders) instead.
if [ -n "$win32" ]; then
    typed_dir="$work/kivtyped/deep er"
    export KIV_TYPED="Z:${typed_dir//\//\\}"
else
    typed_dir="$drive_c/kivtyped/deep er"
    export KIV_TYPED='C:\kivtyped\deep er'
fi
code=$(run plain "$work/typed" '
W=$(dialog); press "$W" End shift+Home
xdotool type --delay 30 "$KIV_TYPED"; shot typed
press "$W" Return')
check "typed destination: exit 0 (got $code), created and used" $([ "$code" = 0 ] && same_tree "$typed_dir" && [ -z "$(ls -A "$work/typed")" ]; echo $?)
check "typed destination: the field shows it (OCR)" $([[ "$(ocr typed)" == *"kivtyped"* ]]; echo $?)

# --- Browse opens the folder browser; Escape closes it ------------------------------
code=$(run plain "$work/browse" '
W=$(dialog); press "$W" alt+p
B=$(xdotool search --sync --onlyvisible --name "Procházet|Vyhledat|Browse" | head -1)
sleep 1; shot browse "Procházet|Vyhledat|Browse"
dismiss "Procházet|Vyhledat|Browse" Escape && touch "$KIV_MARKS/browse-closed"
xdotool search --onlyvisible --name "^Instala" >/dev/null && touch "$KIV_MARKS/dialog-stays"
press "$W" Escape')
check "Browse: the folder browser opens and Escape closes it" $(mark browse-closed && mark dialog-stays && [ -s "$shots/browse.png" ]; echo $?)
check "Browse: Cancel afterwards ends with 255 (got $code)" $([ "$code" = 255 ] && [ -z "$(ls -A "$work/browse")" ]; echo $?)
check "Browse: the browser shows the title asked for (OCR)" $([[ "$(ocr_sharp browse)" == *"Zvolte cílovou složku"* ]]; echo $?)

# --- Browse picks a folder: chosen by keys in the tree, taken with OK -------------
# Home, End: "Tento počítač"; Right, Down: its first drive, C:; Right, Down: the drive's
# first folder, "0picked". Wine's browser takes Return in the tree for itself, so OK is
# clicked, again while the browser is there (it may let a first click go).
mkdir -p "$drive_c/0picked"
code=$(run plain "$work/picked" '
W=$(dialog); press "$W" alt+p
B=$(xdotool search --sync --onlyvisible --name "^Procházet" | head -1); sleep 1
press "$B" Home End Right; sleep 0.7; press "$B" Down; sleep 0.5
press "$B" Right; sleep 0.7; press "$B" Down; sleep 0.7; shot picking "^Procházet"
for i in 1 2 3; do
    xdotool search --onlyvisible --name "^Procházet" >/dev/null || break
    click Proch 1; sleep 1
done
xdotool search --onlyvisible --name "^Procházet" >/dev/null || touch "$KIV_MARKS/picked"
shot picked; press "$W" Return')
check "Browse picks a folder: the browser closes with OK" $(mark picked; echo $?)
text=$(ocr_sharp picked "506x40+0+90")
[[ "$text" == *"picked"* ]] || { echo "  read: $text"; false; }
check "Browse picks a folder: the field shows it (OCR)" $?
check "Browse picks a folder: Install extracts there (got $code)" $([ "$code" = 0 ] && same_tree "$drive_c/0picked" && [ -z "$(ls -A "$work/picked")" ]; echo $?)

# --- a long extraction: the bar moves, the log names the file; Cancel: 255, no partial file
code=$(run big "$work/cancel" '
W=$(dialog); press "$W" Return
for i in $(seq 50); do [ -e numbers.txt ] && break; sleep 0.1; done
sleep 0.3; shot progress
sleep 0.8; shot installing
[ -e numbers.txt ] && touch "$KIV_MARKS/was-extracting"
click Instala 2')
early=$(bar_pixels progress)
late=$(bar_pixels installing)
check "the progress bar grows during the extraction ($early, then $late pixels)" $([ "$early" -gt 0 ] && [ "$late" -gt "$early" ]; echo $?)
check "the log names the file being extracted (OCR)" $([[ "$(ocr_sharp installing "506x200+0+125")" == *"Extrahuji numbers"* ]]; echo $?)
check "Cancel during the extraction: the file was being written" $(mark was-extracting; echo $?)
check "Cancel during the extraction: exit 255 (got $code), no partial file" $([ "$code" = 255 ] && [ ! -e "$work/cancel/numbers.txt" ]; echo $?)

# --- a damaged archive: the log with a bold red line, the summary, Close ends with 3 --
code=$(run damaged "$work/damaged" '
W=$(dialog); press "$W" Return
M=$(xdotool search --sync --onlyvisible --name "^Chyba$" | head -1)
sleep 0.5; shot summary -; dismiss "^Chyba$" Return
shot errors "^Instala"; red_pixels errors >"$KIV_MARKS/red"
press "$W" Return')
check "damaged: Close ends with 3 (got $code)" $([ "$code" = 3 ]; echo $?)
check "damaged: the log shows a bold dark-red line" $([ "$(cat "$KIV_MARKS/red" 2>/dev/null || echo 0)" -gt 100 ]; echo $?)
check "damaged: the red line names the CRC error (OCR)" $([[ "$(ocr errors)" == *"Nesouhlasí CRC"* ]]; echo $?)
check "damaged: the damaged file is removed, the rest extracted" $([ ! -e "$work/damaged/small/README.txt" ] && [ -e "$work/damaged/small/docs/numbers.txt" ]; echo $?)
check "damaged: the summary says files are damaged (OCR)" $([[ "$(ocr_sharp summary)" == *"instalační soubory jsou poškozeny"* ]]; echo $?)

# --- Silent=1: no window at all; with errors the log appears afterwards -------------
make silent1 "$src" "Silent=1"
code=$(run silent1 "$work/silent1" 'watch_for_dialog 6')
check "Silent=1: exit 0 (got $code), extracted without a window" $([ "$code" = 0 ] && same_tree "$work/silent1" && ! mark seen; echo $?)
rm -f "$KIV_MARKS/seen"
"$kivpack" create -o "$work/silent1bad.exe" --sfx "$stub" --comment "$work/silent1.txt" -C "$src" . >/dev/null
python3 - "$work/silent1bad.exe" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[data.rfind(b'read me')] ^= 0x01
open(sys.argv[1], 'wb').write(data)
EOF
code=$(run silent1bad "$work/silent1bad" '
M=$(xdotool search --sync --onlyvisible --name "^Chyba$" | head -1)
sleep 0.5; dismiss "^Chyba$" Return; W=$(dialog); shot silent-errors; press "$W" Return')
check "Silent=1 with a damaged file: the log appears, Close ends with 3 (got $code)" $([ "$code" = 3 ]; echo $?)
text=$(ocr_sharp silent-errors "506x200+0+125")
[[ "$text" == *"Nesouhlasí CRC v README"* ]] || { echo "  read: $text"; false; }
check "Silent=1 with a damaged file: the log names the damaged file (OCR)" $?

# --- Silent (2): the dialog shows itself and installs without a click ---------------
make silent2 "$big" "Silent" --ppm=6,16
code=$(run silent2 "$work/silent2" '
W=$(dialog 0)
[ "$(enabled Instala 101)" = 0 ] && touch "$KIV_MARKS/field-disabled"
sleep 0.5; shot silent2')
check "Silent (2): exit 0 (got $code), installed without a click" $([ "$code" = 0 ] && cmp -s "$big/numbers.txt" "$work/silent2/numbers.txt"; echo $?)
check "Silent (2): the dialog was shown with the destination field disabled" $(mark field-disabled; echo $?)
check "Silent (2): the log names the file it extracts (OCR)" $([[ "$(ocr_sharp silent2 "506x200+0+125")" == *"Extrahuji numbers"* ]]; echo $?)

# --- a library planted beside the installer under a system library's name -----------
# Wine is told to prefer a library found on the search path to its own, as Windows does
# for libraries that are not known to it; a program loading it by name picks it up.
mkdir -p "$work/planted"
cp "$planted" "$work/planted/riched20.dll"
cp "$load_by_name" "$work/planted/"
cp "$work/plain.exe" "$work/planted/setup.exe"
(cd "$work/planted" && WINEDLLOVERRIDES="riched20=n,b" "$harness" -t 60 ./load_by_name.exe riched20.dll >/dev/null 2>&1)
check "control: a program loading riched20.dll by name takes the planted one" $([ -e "$work/planted/PLANTED" ]; echo $?)
rm -f "$work/planted/PLANTED"
printf 'source %q\n%s\n' "$here/dialog_driver.sh" 'W=$(dialog); press "$W" Escape' >"$work/planted.drive"
(cd "$work/planted" && WINEDLLOVERRIDES="riched20=n,b" "$harness" -t 120 -l cs_CZ.UTF-8 \
    -d "bash $work/planted.drive" ./setup.exe >"$work/planted.log" 2>&1)
code=$?
check "the installer loads its libraries from the system folder (got $code)" $([ "$code" = 255 ] && [ ! -e "$work/planted/PLANTED" ]; echo $?)

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
