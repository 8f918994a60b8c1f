# Shared by the Wine end-to-end scripts (sourced): a work folder removed at the end with
# the Wine server of its prefix, and `check NAME RESULT` counting passed and failed checks.
# Needs $work_prefix set by the caller; sets $work, $harness, $passed, $failures.
harness="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../scripts/wine-headless"

work=$(mktemp -d "/tmp/$work_prefix.XXXXXX")
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null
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
