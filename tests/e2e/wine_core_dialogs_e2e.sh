#!/usr/bin/env bash
# The core of the window suites (wine_dialog_e2e.sh, wine_prompts_e2e.sh,
# wine_texts_e2e.sh) in one machine's time, for the 32-bit stub under wine32
# (KIV_WIN32=1), where every case costs seconds: the start dialog appears in Czech (read
# back by OCR) and Install by key extracts; the replace prompt answered; the information
# text in HTML shown (through the browser control); encrypted entries run silently ask
# for the password.
# The full suites run with scripts/test.sh --i686.
#
# Usage: wine_core_dialogs_e2e.sh KIVPACK STUB.exe LOCATE.exe SHOT-DIR ENCRYPTED.kiv
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
locate=$(realpath "$3")
shots=$(mkdir -p "$4" && realpath "$4")
encrypted=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-core-dialogs
KIV_BROWSER=1  # the information text goes through the browser control first
source "$here/wine_common.sh"
source "$here/dialog_common.sh"

timed() {  # timed NAME: prints how long the case since the last call took
    echo "  ($1: $((SECONDS - case_start)) s)"
    case_start=$SECONDS
}
case_start=$SECONDS

src="$work/src"
mkdir -p "$src/docs"
echo "read me" >"$src/README.txt"
echo "Příliš žluťoučký kůň" >"$src/docs/kůň.txt"
seq 1 20000 >"$src/docs/numbers.txt"
make plain "$src"

# --- the start dialog appears in Czech; Install by key extracts ---------------------
code=$(run plain "$work/install" '
W=$(dialog); shot start
sleep 1; [ -z "$(ls -A .)" ] && touch "$KIV_MARKS/waited"
press "$W" Return')
check "the dialog appears and waits for the user" $(mark waited; echo $?)
check "Install by key: exit 0 (got $code), every file extracted" $([ "$code" = 0 ] && same_tree "$work/install"; echo $?)
text=$(ocr start)
[[ "$text" == *"Instalační archiv Tesselu"* && "$text" == *"Samorozbalovací instalace"* ]]
ok=$?
[ $ok = 0 ] || echo "  read: $text"
check "the Czech caption and texts are drawn (read back by OCR)" $ok
timed "start dialog"

# --- the replace prompt: yes, then no -------------------------------------------------
mkdir -p "$work/new"
for f in a b c; do echo "new $f" >"$work/new/$f.txt"; done
make new "$work/new"
mkdir -p "$work/yes"
echo "old a" >"$work/yes/a.txt"
echo "old b" >"$work/yes/b.txt"
code=$(run new "$work/yes" '
W=$(dialog); press "$W" Return
P=$(xdotool search --sync --onlyvisible --name "^Potvrzen" | head -1); sleep 0.7
shot replace "^Potvrzen"; answer a.txt a; answer b.txt n')
check "replace: Ano replaces a.txt, Ne keeps b.txt (got $code)" $([ "$code" = 0 ] && [ "$(cat "$work/yes/a.txt")" = "new a" ] && [ "$(cat "$work/yes/b.txt")" = "old b" ] && [ "$(cat "$work/yes/c.txt" 2>/dev/null)" = "new c" ]; echo $?)
text=$(ocr replace)
[[ "$text" == *"již existuje"* && "$text" == *"Bytů"* ]]
ok=$?
[ $ok = 0 ] || echo "  read: $text"
check "replace: the prompt shows the file's sizes (OCR)" $ok
timed "replace prompt"

# --- the information text: HTML, then plain --------------------------------------------
make html "$src" 'Title=HTML text
Text
{
<h1>Vítejte</h1><p>První odstavec s <b>tučným</b> slovem &amp; entitou.</p>
<p>Druhý   odstavec.</p>
}'
code=$(run html "$work/html" '
W=$(xdotool search --sync --onlyvisible --name "^HTML text" | head -1); sleep 0.7
shot html "^HTML text"; press "$W" Return')
check "HTML text: installed (got $code)" $([ "$code" = 0 ] && [ -e "$work/html/README.txt" ]; echo $?)
text=$(ocr html)
[[ "$text" == *"tučným"* && "$text" == *"Druhý odstavec"* && "$text" != *"<b>"* ]]
ok=$?
[ $ok = 0 ] || echo "  read: $text"
check "HTML text: its words are shown, the tags are not (OCR)" $ok
timed "HTML information text"

# --- encrypted entries, run silently: the password is asked all the same; cancelled,
# the run ends with 255 and the encrypted file is not written --------------------------
cat "$stub" "$encrypted" >"$work/encrypted.exe"
code=$(run_silent_cancelling_password "$work/encrypted.exe" "$work/silent")
check "encrypted, run silently: the password asked, cancelled: 255 (got $code), the encrypted file not written" $([ "$code" = 255 ] && [ ! -e "$work/silent/b.txt" ]; echo $?)
timed "encrypted, silent"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
