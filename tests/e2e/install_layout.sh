#!/usr/bin/env bash
# Installing and packaging: `cmake --install` of the native build puts kivpack and the stub
# where `kivpack create --installer` finds it, and cpack makes a .deb of the same layout.
#
# Usage: install_layout.sh NATIVE_BUILD_DIR STUB.exe
set -uo pipefail

build=$(realpath "$1")
stub=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/kivsfx-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failures=0
check() {
    if [ "$2" = 0 ]; then passed=$((passed + 1)); echo "ok: $1"; else failures=$((failures + 1)); echo "FAILED: $1"; fi
}

export KIVSFX_STUB_X86="$stub"
unset KIVSFX_STUB
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "cmake --install succeeds" $?
check "kivpack in bin/" $([ -x "$prefix/bin/kivpack" ]; echo $?)
check "the 32-bit stub in share/kivsfx/" $(cmp -s "$stub" "$prefix/share/kivsfx/kivsfx.exe"; echo $?)

mkdir -p "$work/src/docs"
echo "hello" >"$work/src/docs/readme.txt"
"$prefix/bin/kivpack" create --installer -o "$work/setup.exe" -C "$work/src" . 2>"$work/err.txt"
check "create --installer succeeds" $?
check "the installer starts with the installed stub" \
    $(cmp -s -n "$(stat -c %s "$stub")" "$stub" "$work/setup.exe"; echo $?)
"$prefix/bin/kivpack" list "$work/setup.exe" >"$work/list.txt" 2>&1
check "and holds the archive" $(grep -q 'readme.txt' "$work/list.txt"; echo $?)

KIVSFX_STUB="$work/none.exe" "$prefix/bin/kivpack" create --installer -o "$work/other.exe" \
    -C "$work/src" . 2>"$work/err.txt"
check "a missing stub named by KIVSFX_STUB is refused and named" \
    $([ $? != 0 ] && grep -q 'none.exe' "$work/err.txt" && [ ! -e "$work/other.exe" ]; echo $?)
"$prefix/bin/kivpack" create --installer --sfx "$stub" -o "$work/other.exe" -C "$work/src" . \
    2>/dev/null
check "--installer with --sfx is refused" $([ $? != 0 ]; echo $?)

# The .deb: the same files under /usr.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1)
check "cpack makes a package" $?
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -1)
dpkg-deb -c "$deb" >"$work/contents.txt" 2>&1
check "the .deb holds bin/kivpack and the stub" \
    $(grep -q '\./usr/bin/kivpack$' "$work/contents.txt" && \
      grep -q '\./usr/share/kivsfx/kivsfx.exe$' "$work/contents.txt"; echo $?)
check "and names what it depends on" $(dpkg-deb -f "$deb" Depends | grep -q libc6; echo $?)

[ "$failures" -eq 0 ] || { cat "$work/install.log" "$work/cpack.log" 2>/dev/null | tail -20; }
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
