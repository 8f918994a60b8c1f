# Shared by the Wine scripts that drive the installer's windows (sourced after
# wine_common.sh): a prefix, the Czech locale, and the functions that make installers,
# run them beside a driver and read screenshots. Needs $kivpack, $stub, $shots, $locate
# and $here set by the caller; the same_tree check compares with $src.

locale -a 2>/dev/null | grep -qi '^cs_CZ.utf-\?8$' || { echo "the cs_CZ.UTF-8 locale is not generated"; exit 1; }
start_wine ${KIV_BROWSER:+--browser}
drive_c="${WINEPREFIX:+$WINEPREFIX/drive_c}"
export KIV_SHOTS="$shots" KIV_LOCATE="$locate" KIV_MARKS="$work/marks"
mkdir -p "$KIV_MARKS"
rm -f "$shots"/*.png

# make NAME SRC [SCRIPT-TEXT [OPTIONS...]]: an installer; the script (CR LF lines) is
# stored in the code page the installer reads it in, 1250.
make() {
    local name=$1 from=$2 script=${3:-}
    shift 3 2>/dev/null || shift $#
    local comment=()
    if [ -n "$script" ]; then
        printf '%s\n' "$script" | sed 's/$/\r/' | iconv -f UTF-8 -t CP1250 >"$work/$name.txt"
        comment=(--comment "$work/$name.txt")
    fi
    "$kivpack" create -o "$work/$name.exe" --sfx "$stub" "${comment[@]}" "$@" -C "$from" . >/dev/null ||
        { echo "kivpack failed for $name"; exit 1; }
}
# run NAME DIR DRIVER: runs NAME.exe in DIR with the driver (shell code, see the functions
# of dialog_driver.sh); prints the exit code. The system is Czech (code page 1250) unless
# KIV_LOCALE names another locale; empty: the harness's default (code page 1252).
run() {
    local name=$1 dir=$2 driver=$3 locale=()
    [ -n "${KIV_LOCALE-cs_CZ.UTF-8}" ] && locale=(-l "${KIV_LOCALE-cs_CZ.UTF-8}")
    mkdir -p "$dir"
    printf 'source %q\n%s\n' "$here/dialog_driver.sh" "$driver" >"$work/$name.drive"
    (cd "$dir" && "$harness" -t 120 "${locale[@]}" -d "bash $work/$name.drive" "$work/$name.exe" \
        >"$work/$name.log" 2>&1)
    echo $?
}
# run_silent_cancelling_password EXE DIR: runs EXE with /s in DIR, where an encrypted entry
# has the password asked all the same: the driver cancels it and answers the error and the
# log that follow; prints the exit code.
run_silent_cancelling_password() {
    local exe=$1 dir=$2
    mkdir -p "$dir"
    printf 'source %q\n%s\n' "$here/dialog_driver.sh" '
xdotool search --sync --onlyvisible --name "^Zadání hesla" >/dev/null; sleep 0.7
dismiss "^Zadání hesla" Escape
while kill -0 "$WINE_HEADLESS_PID" 2>/dev/null; do
    xdotool search --onlyvisible --name "^Chyba$" >/dev/null && dismiss "^Chyba$" Return
    W=$(xdotool search --onlyvisible --name "^Instala" | head -1)
    [ -n "$W" ] && press "$W" Return
    sleep 0.5
done' >"$work/silent.drive"
    (cd "$dir" && "$harness" -t 120 -l cs_CZ.UTF-8 -d "bash $work/silent.drive" "$exe" /s \
        >"$work/silent.log" 2>&1)
    echo $?
}
# The text of a screenshot, read back by OCR (Czech).
ocr() {
    convert "$shots/$1.png" -scale 300% -colorspace Gray "$work/ocr.png" &&
        tesseract "$work/ocr.png" - -l ces 2>/dev/null
}
# The pixels of the progress bar's fill (Wine's highlight blue) in the lower half of the
# screenshot NAME, below the caption, which an active window draws in the same blue.
bar_pixels() {
    convert "$shots/$1.png" -gravity south -crop 100%x50%+0+0 +repage -format %c \
        histogram:info:- 2>/dev/null | grep -i '#3096FA' | awk -F: '{s += $1} END {print s + 0}'
}
# The same, of the part CROP (WxH+X+Y, or empty for all) of the screenshot, enlarged and in
# black and white, as the small texts of the dialogs read best; "negate" reads light text
# on a dark ground.
ocr_sharp() {
    local crop=() negate=()
    [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
    [ "${3:-}" = negate ] && negate=(-negate)
    convert "$shots/$1.png" "${crop[@]}" -resize 400% -colorspace Gray "${negate[@]}" \
        -threshold 60% "$work/ocr.png" && tesseract "$work/ocr.png" - -l ces 2>/dev/null
}
same_tree() { diff -r "$src" "$1" >/dev/null; }
mark() { [ -e "$KIV_MARKS/$1" ]; }

