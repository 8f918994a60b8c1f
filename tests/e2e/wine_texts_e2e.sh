#!/usr/bin/env bash
# The texts of the x64 stub's windows under Wine: the script's information text as HTML
# and as plain text, a licence in HTML (the browser control draws nothing here, so each
# is shown as plain text after the wait), an installer translated to English by a
# messages block, on an English, a Czech (1250) and a Russian (1251) system, and a
# right-to-left block that mirrors the dialogs but not the title picture. Screenshots go
# to SHOT-DIR.
#
# Usage: wine_texts_e2e.sh KIVPACK STUB.exe LOCATE.exe SHOT-DIR TRANSLATION.txt
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
locate=$(realpath "$3")
shots=$(mkdir -p "$4" && realpath "$4")
english=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-texts
KIV_BROWSER=1  # the browser control as Wine has it: created, never drawing
source "$here/wine_common.sh"
source "$here/dialog_common.sh"

src="$work/src"
mkdir -p "$src"
echo "payload" >"$src/payload.txt"
# contains TEXT WORDS...: each word is in the text (read back by OCR); else the text is shown.
contains() {
    local text=$1 word
    shift
    for word in "$@"; do
        [[ "$text" == *"$word"* ]] || { echo "  read: $text"; return 1; }
    done
}

# --- the information text, HTML and plain ---------------------------------------------
make html "$src" 'Title=HTML text
Text
{
<h1>Vítejte</h1><p>První odstavec s <b>tučným</b> slovem &amp; entitou.</p>
<p>Druhý   odstavec.</p>
}'
code=$(run html "$work/html" '
W=$(xdotool search --sync --onlyvisible --name "^HTML text" | head -1); sleep 0.7
shot html "^HTML text"; press "$W" Return')
check "HTML text: installed (got $code)" $([ "$code" = 0 ] && [ -e "$work/html/payload.txt" ]; echo $?)
text=$(ocr html)
contains "$text" "tučným" "Druhý odstavec" && [[ "$text" != *"<b>"* && "$text" != *"</p>"* ]]
check "HTML text: its words are shown, the tags are not" $?

make plain "$src" 'Title=Plain text
Text
{
Tento instalátor byl vytvořen nástrojem kivpack.

Nový odstavec.
}'
code=$(run plain "$work/plain" '
W=$(xdotool search --sync --onlyvisible --name "^Plain text" | head -1); sleep 0.7
shot plain "^Plain text"; press "$W" Return')
check "plain text: installed (got $code)" $([ "$code" = 0 ] && [ -e "$work/plain/payload.txt" ]; echo $?)
contains "$(ocr plain)" "Tento instal" "odstavec"
check "plain text: its words are shown" $?

# --- a licence in HTML --------------------------------------------------------------
make licence "$src" 'License=Licenční smlouva
{
<p>Tento <i>program</i> smíte <b>používat</b> zdarma.</p>
}'
code=$(run licence "$work/licence" '
xdotool search --sync --onlyvisible --name "^Licen" >/dev/null; sleep 0.7
shot licence-html "^Licen"; dismiss "^Licen" Return; W=$(dialog); press "$W" Return')
check "HTML licence: accepted, installed (got $code)" $([ "$code" = 0 ] && [ -e "$work/licence/payload.txt" ]; echo $?)
text=$(ocr licence-html)
contains "$text" "Tento program" "zdarma" && [[ "$text" != *"<i>"* ]]
check "HTML licence: its words are shown, the tags are not" $?

# --- translated to English: an English system shows English texts -------------------
"$kivpack" create -o "$work/english.exe" --sfx "$stub" --messages "$english" -C "$src" . \
    >/dev/null || { echo "kivpack --messages failed"; exit 1; }
code=$(KIV_LOCALE= run english "$work/english" '
W=$(xdotool search --sync --onlyvisible --name "^Tessel Installer" | head -1); sleep 0.7
shot english "^Tessel Installer"
xdotool getwindowgeometry "$W" | sed -n "s/.*Geometry: \([0-9]*\)x.*/\1/p" >"$KIV_MARKS/width"
press "$W" Return')
check "English: installed (got $code)" $([ "$code" = 0 ] && [ -e "$work/english/payload.txt" ]; echo $?)
contains "$(ocr english)" "Tessel Installer" "Self-extracting setup"
check "English: the window speaks English" $?

# --- the same English installer on a Czech and a Russian system ---------------------
# Their code pages read the stub's Czech texts otherwise than 1252 does ("Instalační" has
# letters 1252 lacks), and kivpack keyed the translation under every reading. The Russian
# locale is made here (LOCPATH), not on the machine.
mkdir -p "$work/locales"
localedef -i ru_RU -f UTF-8 "$work/locales/ru_RU.UTF-8" >/dev/null 2>&1 ||
    { echo "cannot make the ru_RU.UTF-8 locale"; exit 1; }
# Control: with it, Wine's own programs speak Russian (in the Cyrillic OEM code page).
wine64=${WINE64:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
chcp=$(LOCPATH="$work/locales" LC_ALL=ru_RU.UTF-8 WINEDEBUG=-all "$wine64" cmd /c chcp 2>/dev/null |
    iconv -f CP866 -t UTF-8 2>/dev/null)
check "control: the system is Russian (chcp says: $chcp)" $([[ "$chcp" == *"кодовая"* ]]; echo $?)
for system in cs_CZ ru_RU; do
    [ $system = ru_RU ] && export LOCPATH="$work/locales"
    code=$(KIV_LOCALE=$system.UTF-8 run english "$work/english-$system" '
W=$(xdotool search --sync --onlyvisible --name "^(Tessel|Instala)" | head -1); sleep 0.7
shot english-'$system' "^(Tessel|Instala)"; press "$W" Return')
    unset LOCPATH
    text="$(ocr_sharp english-$system) $(ocr_sharp english-$system "506x45+0+324")"
    check "English on $system: installed (got $code)" $([ "$code" = 0 ] && [ -e "$work/english-$system/payload.txt" ]; echo $?)
    contains "$text" "Tessel Installer" "Self-extracting setup" "Destination folder" "Install" "ancel" &&
        [[ "$text" != *"Instala"[cč]"n"* && "$text" != *"Zru"* && "$text" != *"Cílová"* ]] ||
        { echo "  read: $text"; false; }
    check "English on $system: English caption, labels and buttons, no Czech text (OCR)" $?
done

# --- right to left and scaled: the dialog mirrored, a third wider -------------------
printf 'codepage = 1250\nlayout = rtl\n[STARTDLG]\nscale = 130*100\n' >"$work/rtl.txt"
"$kivpack" create -o "$work/rtl.exe" --sfx "$stub" --messages "$work/rtl.txt" -C "$src" . \
    >/dev/null || { echo "kivpack --messages (rtl) failed"; exit 1; }
code=$(run rtl "$work/rtl" '
W=$(dialog); shot rtl
xdotool getwindowgeometry "$W" | sed -n "s/.*Geometry: \([0-9]*\)x.*/\1/p" >"$KIV_MARKS/width-rtl"
echo "$(locate_control Instala 101 | cut -d" " -f1) $(locate_control Instala 102 | cut -d" " -f1)" >"$KIV_MARKS/places"
press "$W" Escape')
check "right to left: cancelled (got $code)" $([ "$code" = 255 ]; echo $?)
read -r field_x browse_x <"$KIV_MARKS/places"
# The title picture keeps its orientation: its box stands left of its word, as in the
# picture itself (mirrored, the box would stand right of it). Where each colour lies in the
# top of the window, below the caption (its icon has the box's colours too).
left_of() {  # the left edge of the pixels of colour $1 in that strip
    convert "$shots/rtl.png" -crop 2000x60+0+22 +repage -fill black +opaque "$1" \
        -fill white -opaque "$1" -format '%@' info: 2>/dev/null | sed -n 's/.*+\([0-9]*\)+.*/\1/p'
}
box_x=$(left_of '#D29A55')
word_x=$(left_of '#1B3A6B')
check "right to left: the title picture is not mirrored (its box at $box_x, its word at $word_x)" \
    $([ -n "$box_x" ] && [ -n "$word_x" ] && [ "$box_x" -lt "$word_x" ]; echo $?)
check "right to left: Browse stands left of the destination field ($browse_x < $field_x)" $([ "${browse_x:-0}" -lt "${field_x:-0}" ]; echo $?)
width=$(cat "$KIV_MARKS/width" 2>/dev/null || echo 0)
wide=$(cat "$KIV_MARKS/width-rtl" 2>/dev/null || echo 0)
check "scaled: the dialog is wider ($wide against $width)" $([ "$((wide * 100))" -ge "$((width * 120))" ] && [ "$width" -gt 0 ]; echo $?)

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
