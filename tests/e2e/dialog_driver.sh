# Functions for the drivers of wine_dialog_e2e.sh (sourced). A driver runs beside the
# installer with DISPLAY, WINEPREFIX and WINE64 set; KIV_SHOTS, KIV_LOCATE and KIV_MARKS
# come from the test.

# The start dialog's window once it takes input (a click sent at once may be lost).
dialog() {
    local w
    w=$(xdotool search --sync --onlyvisible --name "^Instala" | head -1)
    sleep "${1:-0.7}"
    echo "$w"
}
# press WINDOW KEYS...
press() {
    local w=$1
    shift
    xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool key --delay 80 "$@"
}
# shot NAME [TITLE-REGEX]: the window (the whole screen with "-") as KIV_SHOTS/NAME.png.
shot() {
    if [ "${2:-}" = - ]; then
        win-screenshot "$KIV_SHOTS/$1.png" >/dev/null 2>&1
    else
        win-screenshot -w "${2:-^Instala}" "$KIV_SHOTS/$1.png" >/dev/null 2>&1
    fi
}
# locate_control TITLE-PREFIX ID [WAIT-MS]: "X Y ENABLED TEXT" of a control, from the
# Windows side; waits for the window up to WAIT-MS (default 10 s).
locate_control() { "$WINE64" "$KIV_LOCATE" "$@" 2>/dev/null | tr -d '\r'; }
# click TITLE-PREFIX ID: a mouse click on the control's centre.
click() {
    local x y e
    read -r x y e <<<"$(locate_control "$1" "$2")"
    xdotool mousemove --sync "$x" "$y" click 1
}
enabled() { locate_control "$1" "$2" | awk '{print $3}'; }
# The number of pixels in the colour of error lines (red 160) in KIV_SHOTS/NAME.png.
red_pixels() {
    convert "$KIV_SHOTS/$1.png" -format %c histogram:info:- 2>/dev/null |
        grep -i '#A00000' | awk -F: '{s += $1} END {print s + 0}'
}
# watch_for_dialog SECONDS: marks "seen" when the start dialog becomes visible.
watch_for_dialog() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do
        xdotool search --onlyvisible --name "^Instala" >/dev/null 2>&1 && touch "$KIV_MARKS/seen"
        sleep 0.1
    done
}
# dismiss TITLE-REGEX KEY: presses KEY on the window until it is gone (at most five
# times). Under Wine the folder browser and a message box may let their first key go,
# so a person would press again; the repeats go to that window alone, so that a key
# pressed while it was closing never reaches the window behind it. Not for a window that
# is followed at once by another of the same name (Wine may even give it the same id):
# use answer there.
dismiss() {
    local w i
    w=$(xdotool search --onlyvisible --name "$1" | head -1)
    [ -n "$w" ] || return 1
    press "$w" "$2"
    for i in 1 2 3 4 5; do
        sleep 0.7
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        [ "$i" = 5 ] && return 1
        xdotool windowfocus --sync "$w" 2>/dev/null
        xdotool key --window "$w" "$2" 2>/dev/null
    done
}
# answer FILE KEY: answers the replace prompt about FILE with KEY, once it asks about that
# file, and presses again while it still does (Wine may let a new window's first key go).
# The file it shows tells one prompt from the next: Wine may give both the same window.
answer() {
    local i shown
    for ((i = 0; i < 100; i++)); do
        shown=$(locate_control Potvrzen 101 | cut -d' ' -f4-)
        [ "$shown" = "$1" ] && break
        sleep 0.1
    done
    for i in 1 2 3; do
        press "$(xdotool search --onlyvisible --name "^Potvrzen" | head -1)" "$2"
        sleep 0.7
        shown=$(locate_control Potvrzen 101 0 | cut -d' ' -f4-)
        [ "$shown" = "$1" ] || return 0
    done
    return 1
}
