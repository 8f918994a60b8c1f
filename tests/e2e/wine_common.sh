# Shared by the Wine end-to-end scripts (sourced): a work folder removed at the end with
# the Wine server of its prefix, the prefix and session (start_wine), and
# `check NAME RESULT` counting passed and failed checks.
# Needs $work_prefix set by the caller; sets $work, $harness, $passed, $failures.
harness="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../scripts/wine-headless"

work=$(mktemp -d "/tmp/$work_prefix.XXXXXX")
session_xvfb=""
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null
    [ -n "$session_xvfb" ] && kill "$session_xvfb" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
passed=0
check() {  # check NAME CONDITION-RESULT
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok: $1"
    else
        failures=$((failures + 1))
        echo "FAILED: $1"
    fi
}

# start_wine [--browser]: a prefix in $work/prefix, and one display and one Wine server for
# all the runs of the script, so that each starts in a fraction of a second (a server that
# ends after every run costs seconds). Without --browser the system's browser control is
# switched off: the installer then shows its texts as plain text at once, where Wine's
# browser, which never draws here, would first be waited for.
start_wine() {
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
