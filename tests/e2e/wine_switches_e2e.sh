#!/usr/bin/env bash
# The command-line switches of the x64 stub under Wine, in the Czech locale: /s keeps the
# start dialog hidden unless there are errors to read, asks the replace prompt, and
# /d, /log and /? work end to end; a Setup document opens after the information view
# showed its text. Screenshots go to SHOT-DIR.
#
# Usage: wine_switches_e2e.sh KIVPACK STUB.exe LOCATE.exe SHOT-DIR PROBE.exe TRANSLATION.txt
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
locate=$(realpath "$3")
shots=$(mkdir -p "$4" && realpath "$4")
probe=$(realpath "$5")
english=$(realpath "$6")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-switches
source "$here/wine_common.sh"
source "$here/dialog_common.sh"
source "$here/dialog_driver.sh"  # red_pixels
export KIVPROBE_LOG
KIVPROBE_LOG=$(winpath "$work/probe.log")
# The probe's last line with TEXT; Setup is not waited for, so its line may come a moment later.
probe_line() {
    local i
    for i in $(seq 50); do
        grep -qF -- "$1" "$work/probe.log" 2>/dev/null && break
        sleep 0.1
    done
    tr -d '\r' <"$work/probe.log" 2>/dev/null | grep -F -- "$1" | tail -1
}

src="$work/src"
mkdir -p "$src/sub"
echo "new a" >"$src/a.txt"
echo "new b" >"$src/sub/b.txt"
cp "$probe" "$src/probe.exe"
make plain "$src"
make script "$src" 'Path=.\from-script
Setup=probe.exe after'

# Setup programs are not waited for by the installer; a case starts only when those of the
# cases before have ended and their windows (a console's too) are gone, so that neither
# can be taken for its own.
setup_settled() {
    local i
    for i in $(seq 100); do
        if ! pgrep -f "${work##*/}.*probe\.exe" >/dev/null &&
            { [ -z "${WINE_HEADLESS_DISPLAY:-}" ] ||
                [ -z "$(DISPLAY=$WINE_HEADLESS_DISPLAY xdotool search --onlyvisible --name . 2>/dev/null)" ]; }; then
            return 0
        fi
        sleep 0.1
    done
    echo "  what an earlier case started is still there" >&2
}
# with LABEL EXE DIR DRIVER ARGS...: runs EXE.exe with ARGS from DIR beside the driver
# (shell code, see dialog_driver.sh); prints the exit code. The system is Czech (code page
# 1250) unless KIV_LOCALE names another locale.
with() {
    local label=$1 exe=$2 dir=$3 driver=$4
    shift 4
    setup_settled
    mkdir -p "$dir"
    printf 'source %q\n%s\n' "$here/dialog_driver.sh" "$driver" >"$work/$label.drive"
    (cd "$dir" && "$harness" -t 120 -l "${KIV_LOCALE:-cs_CZ.UTF-8}" -d "bash $work/$label.drive" \
        "$work/$exe.exe" "$@" \
        >"$work/$label.log" 2>&1)
    echo $?
}
# Marks "seen-NAME" for every window that becomes visible while the installer runs.
watch='while kill -0 "$WINE_HEADLESS_PID" 2>/dev/null; do
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        touch "$KIV_MARKS/seen-$(xdotool getwindowname "$w" | tr -c "[:alnum:]\n" _)"; done
    sleep 0.1; done'
seen() { ls "$KIV_MARKS" | grep '^seen-' | sed 's/^seen-//' | tr '\n' ' '; }

# --- /s with nothing to report: no window at all --------------------------------------
code=$(with clean plain "$work/clean" "$watch" /s)
check "/s, a clean run: exit 0 (got $code), installed, no window shown (saw: $(seen))" \
    $([ "$code" = 0 ] && same_tree "$work/clean" && [ -z "$(seen)" ]; echo $?)

# --- /s with a damaged file: the summary, then the log with Close; /log beside it -----
python3 - "$work/plain.exe" "$work/flipped.exe" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[data.rfind(b'new a')] ^= 0x01
open(sys.argv[2], 'wb').write(data)
EOF
rm -f "$KIV_MARKS"/*
mkdir -p "$work/logs"
code=$(with damaged flipped "$work/damaged" '
xdotool search --sync --onlyvisible --name "^Chyba$" >/dev/null; sleep 0.7
xdotool search --onlyvisible --name "^Instala" >/dev/null && touch "$KIV_MARKS/dialog-before-box"
shot damaged-box "^Chyba$"; dismiss "^Chyba$" Return
W=$(dialog); shot damaged-log
locate_control Instala 1 >"$KIV_MARKS/button"
press "$W" Return' /s "/log=$(winpath "$work/logs/damaged.log")")
check "/s, a damaged file: Close ends with 3 (got $code), the good file installed" \
    $([ "$code" = 3 ] && [ ! -e "$work/damaged/a.txt" ] && [ -e "$work/damaged/sub/b.txt" ]; echo $?)
check "/s, a damaged file: hidden until the summary, then the log with Zavřít" \
    $(! mark dialog-before-box && grep -q ' Zav' "$KIV_MARKS/button" 2>/dev/null; echo $?)
red=$(red_pixels damaged-log)
check "the log shows the error line in red ($red pixels)" $([ "$red" -gt 20 ]; echo $?)
text=$(ocr damaged-log)
[[ "$text" == *"CRC"* && "$text" == *"a.txt"* ]]
ok=$?
[ $ok = 0 ] || echo "  read: $text"
check "the log names the damaged file (OCR)" $ok
# The log file does not exist before the run: /log creates it where it was asked for.
log=$(tr -d '\r' <"$work/logs/damaged.log" 2>/dev/null)
check "/log: UTF-8 lines of the log, the summary and the exit code last" \
    $(iconv -f UTF-8 -t UTF-8 "$work/logs/damaged.log" >/dev/null 2>&1 &&
        [[ "$log" == *"Extrahuji a.txt"* && "$log" == *"Nesouhlasí CRC v a.txt"* ]] &&
        [[ "$log" == *"Některé instalační soubory jsou poškozeny"* ]] &&
        [ "$(printf '%s\n' "$log" | tail -1)" = "Návratový kód 3: poškozená data" ] ||
        { printf '  log:\n%s\n' "$log" >&2; false; }; echo $?)

# --- /s over an older file, no Overwrite line: the replace prompt ----------------------
# The log file holds the lines before the prompt while it waits: it is written as the run goes.
mkdir -p "$work/older/sub"
echo "old b" >"$work/older/sub/b.txt"
code=$(with older plain "$work/older" '
P=$(xdotool search --sync --onlyvisible --name "^Potvrzen" | head -1); sleep 0.7
cp live.log "$KIV_MARKS/live.log"
shot silent-replace "^Potvrzen"; answer "sub\b.txt" a' /s /log=live.log)
check "/s over an older file: the replace prompt asks, Ano replaces it (got $code)" \
    $([ "$code" = 0 ] && [ "$(cat "$work/older/sub/b.txt")" = "new b" ]; echo $?)
check "/log while the prompt waits: the lines so far are in the file" \
    $(grep -q "Extrahuji a.txt" "$KIV_MARKS/live.log" 2>/dev/null && ! grep -q "Návratový" "$KIV_MARKS/live.log"; echo $?)

# --- /d: instead of the script's Path; with blanks; relative; the tail reaches Setup ----
rm -f "$work/probe.log"
dest="$work/chosen place/deeper"
code=$(with quoted script "$work/quoted" "$watch" /s "/d=$(winpath "$dest")" "/log=run.log")
check "/s \"/d=...\": exit 0 (got $code), installed there, not at the script's Path" \
    $([ "$code" = 0 ] && cmp -s "$dest/a.txt" "$src/a.txt" && [ ! -e "$work/quoted/from-script" ]; echo $?)
after=$(probe_line after)
check "/d: Setup ran in that folder with the whole tail" \
    $([[ "$after" == *"after /s \"/d=$(winpath "$dest")\" /log=run.log|cwd=$(winpath "$dest")|"* ]] ||
        { echo "  got: $after" >&2; false; }; echo $?)
log=$(tr -d '\r' <"$work/quoted/run.log" 2>/dev/null)
check "/log=run.log: in the starting folder, ending with code 0" \
    $([ "$(printf '%s\n' "$log" | tail -1)" = "Návratový kód 0: úspěch" ] &&
        [ ! -e "$dest/run.log" ] || { printf '  log:\n%s\n' "$log"; false; }; echo $?)
code=$(with relative script "$work/relative" 'W=$(dialog); shot relative; press "$W" Return' -D=rel\\sub)
check "-D=rel\\sub without /s: installed below the starting folder, not at Path (got $code)" \
    $([ "$code" = 0 ] && [ -e "$work/relative/rel/sub/a.txt" ] && [ ! -e "$work/relative/from-script" ]; echo $?)

# --- the README's deployment: a batch file with start /wait; /d="..." quoted after the "=" -
# (Wine's start passes the switch on quoted as a whole; called directly, the batch file's
# own line reaches the installer as it stands.)
rm -f "$work/probe.log"
waited="$work/batch place"
direct="$work/direct place"
printf '%s\r\n' \
    "start \"\" /wait $(winpath "$work/script.exe") /s /d=\"$(winpath "$waited")\" /log=$(winpath "$work/batch.log")" \
    "echo %errorlevel%> $(winpath "$work/batch.code")" \
    "$(winpath "$work/script.exe") /s /d=\"$(winpath "$direct")\"" \
    "echo %errorlevel%> $(winpath "$work/direct.code")" >"$work/deploy.bat"
(cd "$work" && "$harness" -t 120 -l cs_CZ.UTF-8 'C:\windows\system32\cmd.exe' /c "$(winpath "$work/deploy.bat")" \
    >"$work/deploy.log" 2>&1)
code_of() { tr -d '\r ' <"$work/$1.code" 2>/dev/null; }
check "a batch file with start /wait: errorlevel 0 (got $(code_of batch)), installed in \"batch place\", the log ends with 0" \
    $([ "$(code_of batch)" = 0 ] && [ -e "$waited/a.txt" ] &&
        [ "$(tr -d '\r' <"$work/batch.log" | tail -1)" = "Návratový kód 0: úspěch" ]; echo $?)
after=$(probe_line "cwd=$(winpath "$direct")|")
check "called directly with /d=\"...\": errorlevel 0 (got $(code_of direct)), installed, Setup got the line as it stands" \
    $([ "$(code_of direct)" = 0 ] && [ -e "$direct/a.txt" ] &&
        [[ "$after" == *"after /s /d=\"$(winpath "$direct")\"|"* ]] ||
        { echo "  got: $after" >&2; false; }; echo $?)

# --- a log file that cannot be created: a warning, the installation goes through --------
code=$(with nolog plain "$work/nolog" "$watch" /s '/log=Q:\nowhere\run.log')
check "/log that cannot be created: exit 1 (got $code), installed, no window" \
    $([ "$code" = 1 ] && same_tree "$work/nolog" && [ -z "$(seen)" ]; echo $?)

# --- /? and /h: the switches in a message box, nothing installed ------------------------
code=$(with help plain "$work/help" '
xdotool search --sync --onlyvisible --name "^Parametry" >/dev/null; sleep 0.7
shot help "^Parametry"; dismiss "^Parametry" Return' '/?')
text=$(ocr help)
check "/?: the list of switches and exit codes, exit 0 (got $code), nothing installed" \
    $([ "$code" = 0 ] && [ -z "$(ls -A "$work/help")" ] &&
        [[ "$text" == *"instalace bez okna"* && "$text" == *"přehled"* && "$text" == *"poškozená data"* ]] ||
        { echo "  read: $text" >&2; false; }; echo $?)
make english "$src" "" --messages "$english"
# The translation is for systems of code page 1252.
code=$(KIV_LOCALE=en_US.UTF-8 with help-en english "$work/help-en" '
xdotool search --sync --onlyvisible --name "^Command-line" >/dev/null; sleep 0.7
shot help-english "^Command-line"; dismiss "^Command-line" Return' -h)
text=$(ocr help-english)
check "-h in an English installer: the English list (got $code)" \
    $([ "$code" = 0 ] && [[ "$text" == *"destination folder"* && "$text" == *"Exit codes"* ]] ||
        { echo "  read: $text" >&2; false; }; echo $?)

# --- a Setup document, opened after the information view showed its text ----------------
cp "$probe" "$drive_c/kivprobe.exe"
"$harness" -t 60 'C:\windows\system32\reg.exe' add 'HKCR\.kivdoc' /ve /d kivdocfile /f >/dev/null 2>&1
"$harness" -t 60 'C:\windows\system32\reg.exe' add 'HKCR\kivdocfile\shell\open\command' /ve \
    /d 'C:\kivprobe.exe opened "%1"' /f >/dev/null 2>&1
mkdir -p "$work/docsrc"
echo "a document" >"$work/docsrc/readme.kivdoc"
make document "$work/docsrc" 'Text=Vítejte
Setup=readme.kivdoc'
# Wine's own traces tell whether OLE, which the information view started, is still
# initialised when Setup opens the document: more OleInitialize calls than OleUninitialize
# calls before the first ShellExecuteExA (the rich edit control makes a pair of its own).
code=$(WINEDEBUG=trace+ole,trace+exec with document document "$work/document" 'W=$(dialog); press "$W" Return')
opened=$(probe_line opened)
check "Setup=readme.kivdoc opens the document through its association (got $code)" \
    $([ "$code" = 0 ] && [[ "$opened" == *"readme.kivdoc"*"cwd="* ]] ||
        { echo "  got: $opened" >&2; false; }; echo $?)
ole=$(sed -n '/:trace:exec:ShellExecuteExA/q;p' "$work/document.log" |
    awk '/:trace:ole:OleInitialize \(0/ {n++} /:trace:ole:OleUninitialize \(\)/ {n--} END {print n + 0}')
check "OLE is still initialised when the Setup pass opens the document (balance $ole)" \
    $([ "$ole" -gt 0 ] && grep -q ':trace:exec:ShellExecuteExA' "$work/document.log"; echo $?)

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
