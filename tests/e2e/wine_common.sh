# Shared by the Wine end-to-end scripts (sourced): a work folder removed at the end with
# the Wine server of its prefix, the prefix and session (start_wine), and
# `check NAME RESULT` counting passed and failed checks.
# Needs $work_prefix set by the caller; sets $work, $harness, $passed, $failures, $win32.
# With KIV_WIN32=1 the programs are 32-bit and run under wine32 in a virtual machine
# (scripts/win32-run, one machine for the whole script); the prefix is then the guest's,
# and $drive_c is empty.
scripts_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)"
win32=${KIV_WIN32:-}
if [ -n "$win32" ]; then
    harness="$scripts_dir/win32-run"
else
    harness="$scripts_dir/wine-headless"
fi

work=$(mktemp -d "/tmp/$work_prefix.XXXXXX")
session_xvfb=""
win32_vm=""
cleanup() {
    [ -n "$win32_vm" ] && "$harness" --stop "$win32_vm"
    [ -n "${WINEPREFIX:-}" ] && WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null
    [ -n "$session_xvfb" ] && kill "$session_xvfb" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
passed=0
last_check=$SECONDS
check() {  # check NAME CONDITION-RESULT; the 32-bit runs add the seconds since the last check
    local took=""
    [ -n "$win32" ] && took=" [+$((SECONDS - last_check)) s]"
    last_check=$SECONDS
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok: $1$took"
    else
        failures=$((failures + 1))
        echo "FAILED: $1$took"
    fi
}

# start_wine [--browser]: a prefix in $work/prefix, and one display and one Wine server for
# all the runs of the script, so that each starts in a fraction of a second (a server that
# ends after every run costs seconds). Without --browser the system's browser control is
# switched off: the installer then shows its texts as plain text at once, where Wine's
# browser, which never draws here, would first be waited for.
start_wine() {
    if [ -n "$win32" ]; then
        local started=$SECONDS
        win32_vm=$("$harness" --start) || { echo "cannot start the 32-bit Windows machine"; exit 1; }
        export WIN32_RUN_VM=$win32_vm
        # the runs' time limits are written for wine64 on this machine; emulation is slower
        export WIN32_RUN_TIMEOUT_SCALE=${WIN32_RUN_TIMEOUT_SCALE:-5}
        echo "32-bit Windows machine up in $((SECONDS - started)) s"
        [ "${1:-}" = --browser ] || export WINEDLLOVERRIDES="ieframe=d"
        return
    fi
    export WINEPREFIX="$work/prefix"
    "$harness" --init "$WINEPREFIX" >/dev/null 2>&1 || { echo "cannot make a Wine prefix"; exit 1; }
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    session_xvfb=$!
    local i display=""
    for i in $(seq 100); do
        display=$(head -1 "$work/display" 2>/dev/null)
        [ -n "$display" ] && break
        sleep 0.1
    done
    [ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
    export WINE_HEADLESS_DISPLAY=":$display"
    /usr/lib/wine/wineserver -p
    [ "${1:-}" = --browser ] || export WINEDLLOVERRIDES="ieframe=d"
}

# A host path as the Wine side names it (drive Z: is the host's root).
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
# Under /s the start dialog stays hidden unless there are errors to read: then the
# summary box and the log with Close come up, and this driver closes them as a person
# would (again while they are there: Wine may let a new window's first key go).
close_log='while kill -0 "$WINE_HEADLESS_PID" 2>/dev/null; do
    for w in $(xdotool search --onlyvisible --name "^(Chyba|Instala)" 2>/dev/null); do
        xdotool windowfocus --sync "$w" 2>/dev/null && xdotool key Return 2>/dev/null; done
    sleep 0.5; done'
