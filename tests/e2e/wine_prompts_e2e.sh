#!/usr/bin/env bash
# The prompt dialogs of the x64 stub under Wine, in the Czech locale, answered with keys
# as a person would: each answer of the replace prompt over older files (Escape and the
# close box too), the licence
# declined and accepted, and the password of encrypted files. Screenshots go to SHOT-DIR.
#
# Usage: wine_prompts_e2e.sh KIVPACK STUB.exe LOCATE.exe SHOT-DIR ENCRYPTED.kiv
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
locate=$(realpath "$3")
shots=$(mkdir -p "$4" && realpath "$4")
encrypted=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-prompts
source "$here/wine_common.sh"
source "$here/dialog_common.sh"

src="$work/src"
mkdir -p "$src"
for f in a b c; do echo "new $f" >"$src/$f.txt"; done
make new "$src"

# older DIR: a destination that holds the older a.txt and b.txt.
older() {
    mkdir -p "$1"
    echo "old a" >"$1/a.txt"
    echo "old b" >"$1/b.txt"
}
content() { cat "$1" 2>/dev/null || echo "<none>"; }
# The replace prompt's window, once it takes input.
prompt='W=$(dialog); press "$W" Return
P=$(xdotool search --sync --onlyvisible --name "^Potvrzen" | head -1); sleep 0.7'

# --- yes, then no ---------------------------------------------------------------------
older "$work/yes"
code=$(run new "$work/yes" "$prompt"'
shot replace "^Potvrzen"; answer a.txt a; answer b.txt n')
check "replace: Ano replaces a.txt, Ne keeps b.txt (got $code)" $([ "$code" = 0 ] && [ "$(content "$work/yes/a.txt")" = "new a" ] && [ "$(content "$work/yes/b.txt")" = "old b" ] && [ "$(content "$work/yes/c.txt")" = "new c" ]; echo $?)
text=$(ocr replace)
[[ "$text" == *"již existuje"* && "$text" == *"Bytů"* && "$text" == *"modifikován"* ]]
ok=$?
[ $ok = 0 ] || echo "  read: $text"
check "replace: the prompt shows the sizes and dates (OCR)" $ok

# --- rename with a typed name, then yes ---------------------------------------------
older "$work/rename"
code=$(run new "$work/rename" "$prompt"'
answer a.txt p
R=$(xdotool search --sync --onlyvisible --name "^Přejmenov" | head -1); sleep 0.7
xdotool type --delay 40 "renamed.txt"; shot rename "^Přejmenov"; press "$R" Return
xdotool search --sync --onlyvisible --name "^Potvrzen" >/dev/null; sleep 0.7
answer b.txt a')
# The name was typed at once: the focus was in the new name's field with its text selected.
check "rename: a.txt kept, the new one extracted as renamed.txt (got $code)" $([ "$code" = 0 ] && [ "$(content "$work/rename/a.txt")" = "old a" ] && [ "$(content "$work/rename/renamed.txt")" = "new a" ] && [ "$(content "$work/rename/b.txt")" = "new b" ]; echo $?)
text=$(ocr_sharp rename)
[[ "$text" == *"Přejmenovat soubor"* && "$text" == *"renamed"* ]] || { echo "  read: $text"; false; }
check "rename: the window shows the typed name (OCR)" $?

# --- yes to all: one question for both files ----------------------------------------
older "$work/all"
code=$(run new "$work/all" "$prompt"'
answer a.txt v; sleep 1.5
xdotool search --onlyvisible --name "^Potvrzen" >/dev/null && touch "$KIV_MARKS/asked-again"')
check "yes to all: both replaced after a single question (got $code)" $([ "$code" = 0 ] && ! mark asked-again && [ "$(content "$work/all/a.txt")" = "new a" ] && [ "$(content "$work/all/b.txt")" = "new b" ]; echo $?)

# --- no to all ------------------------------------------------------------------------
older "$work/none"
code=$(run new "$work/none" "$prompt"'
answer a.txt e; sleep 1.5
xdotool search --onlyvisible --name "^Potvrzen" >/dev/null && touch "$KIV_MARKS/asked-again-none"')
check "no to all: both kept after a single question (got $code)" $([ "$code" = 0 ] && ! mark asked-again-none && [ "$(content "$work/none/a.txt")" = "old a" ] && [ "$(content "$work/none/b.txt")" = "old b" ] && [ "$(content "$work/none/c.txt")" = "new c" ]; echo $?)

# --- cancel: the run ends with 255 once the log is closed ---------------------------
older "$work/cancel"
code=$(run new "$work/cancel" "$prompt"'
answer a.txt z
for i in $(seq 50); do xdotool search --onlyvisible --name "^Potvrzen" >/dev/null || break; sleep 0.2; done
sleep 0.5; W=$(dialog); shot cancelled; press "$W" Return')
check "cancel: exit 255 (got $code), the old file untouched, nothing else written" $([ "$code" = 255 ] && [ "$(content "$work/cancel/a.txt")" = "old a" ] && [ ! -e "$work/cancel/c.txt" ]; echo $?)
# The buttons' row, at the bottom of the window.
text=$(ocr_sharp cancelled "506x45+0+324")
[[ "$text" == *"Zav"* && "$text" != *"Instalovat"* ]] || { echo "  read: $text"; false; }
check "cancel: the start dialog stays with its Close button (OCR)" $?

# --- Escape and the close box cancel as Zrušit does ---------------------------------
older "$work/escape"
code=$(run new "$work/escape" "$prompt"'
answer a.txt Escape; W=$(dialog); press "$W" Return')
check "Escape in the replace prompt: exit 255 (got $code), nothing else written" $([ "$code" = 255 ] && [ "$(content "$work/escape/a.txt")" = "old a" ] && [ ! -e "$work/escape/c.txt" ]; echo $?)
older "$work/closebox"
# The close box sits 13 pixels left of the frame's right edge, 11 below its top.
code=$(run new "$work/closebox" "$prompt"'
width=$(xdotool getwindowgeometry "$P" | sed -n "s/.*Geometry: \([0-9]*\)x.*/\1/p")
xdotool mousemove --sync --window "$P" $((width - 13)) 11 click 1
W=$(dialog); press "$W" Return')
check "the close box of the replace prompt: exit 255 (got $code), nothing else written" $([ "$code" = 255 ] && [ "$(content "$work/closebox/a.txt")" = "old a" ] && [ ! -e "$work/closebox/c.txt" ]; echo $?)

# --- the licence ------------------------------------------------------------------------
make licence "$src" 'License=Licenční ujednání
{
Tento program smíte používat.
}'
code=$(run licence "$work/declined" '
L=$(xdotool search --sync --onlyvisible --name "^Licen" | head -1); sleep 0.7
shot licence "^Licen"; dismiss "^Licen" Escape')
check "licence declined: exit 255 (got $code), nothing extracted" $([ "$code" = 255 ] && [ -z "$(ls -A "$work/declined")" ]; echo $?)
text=$(ocr licence)
[[ "$text" == *"ujednání"* && "$text" == *"Tento program"* ]]
ok=$?
[ $ok = 0 ] || echo "  read: $text"
check "licence: the caption and the text of the script are shown (OCR)" $ok
code=$(run licence "$work/accepted" '
xdotool search --sync --onlyvisible --name "^Licen" >/dev/null; sleep 0.7
dismiss "^Licen" Return; W=$(dialog); press "$W" Return')
check "licence accepted: exit 0 (got $code), extracted" $([ "$code" = 0 ] && same_tree "$work/accepted"; echo $?)

# --- encrypted files --------------------------------------------------------------------
cat "$stub" "$encrypted" >"$work/encrypted.exe"
code=$(run encrypted "$work/nopassword" '
W=$(dialog); press "$W" Return
xdotool search --sync --onlyvisible --name "^Zadání hesla" >/dev/null; sleep 0.7
shot password "^Zadání hesla"; dismiss "^Zadání hesla" Escape')
check "password cancelled: the run ends with 255 (got $code)" $([ "$code" = 255 ] && [ -e "$work/nopassword/a.txt" ] && [ ! -e "$work/nopassword/b.txt" ]; echo $?)
text=$(ocr_sharp password)
[[ "$text" == *"zašifrovaný"* && "$text" == *"heslo"* ]] || { echo "  read: $text"; false; }
check "password: the window asks for the encrypted file's password (OCR)" $?
# Under /s the password is asked all the same: cancelled, the run stops.
code=$(run_silent_cancelling_password "$work/encrypted.exe" "$work/silent")
check "encrypted, run silently: the password asked, cancelled: 255 (got $code), the encrypted file not written" $([ "$code" = 255 ] && [ ! -e "$work/silent/b.txt" ]; echo $?)
code=$(run encrypted "$work/password" '
W=$(dialog); press "$W" Return
P=$(xdotool search --sync --onlyvisible --name "^Zadání hesla" | head -1); sleep 0.7
xdotool type --delay 40 "heslo"; press "$P" Return
xdotool search --sync --onlyvisible --name "^Chyba$" >/dev/null; sleep 0.5
dismiss "^Chyba$" Return; W=$(dialog); shot encrypted-log; press "$W" Return')
check "password given: nothing decrypts, damaged data reported (got $code), nothing garbled written" $([ "$code" = 3 ] && [ ! -e "$work/password/b.txt" ] && [ ! -e "$work/password/d.txt" ] && [ -e "$work/password/c.txt" ]; echo $?)
text=$(ocr_sharp encrypted-log "506x200+0+125")
[[ "$text" == *"Nesouhlasí CRC v šifrovaném souboru b"* ]] || { echo "  read: $text"; false; }
check "password given: the log says the CRC of the encrypted file is wrong (OCR)" $?

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
