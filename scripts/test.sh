#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests (also under AddressSanitizer
# and UndefinedBehaviorSanitizer, and built for 32-bit x86 under qemu-i386), the size check
# of the 32-bit stub and its core end-to-end suites under wine32 in a virtual machine
# (scripts/win32-run), the end-to-end runs of the 64-bit stub under Wine, and a short run of
# each fuzz target.
# Installs what the machine lacks first (Debian 12, as root or with sudo).
#
# Usage: scripts/test.sh            everything above
#        scripts/test.sh --i686     the 32-bit stub's end-to-end suites only, all of them
#                                   (the core and the rest), with what they need built
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-2}

scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

if [ "${1:-}" = --i686 ]; then
    for preset in windows-x86; do
        step "build $preset"
        cmake --preset "$preset" -DWERROR=ON >/dev/null
        cmake --build --preset "$preset" -j "$JOBS"
    done
    step "build kivpack (linux)"
    cmake --preset linux -DWERROR=ON >/dev/null
    cmake --build --preset linux -j "$JOBS" --target kivpack
    step "the 32-bit stub under wine32 (all suites)"
    ctest --preset windows-x86 -L 'win32-(core|more)'
    exit 0
fi

for preset in linux linux-asan linux-i686 windows-x86 windows-x64; do
    step "build $preset"
    cmake --preset "$preset" -DWERROR=ON >/dev/null
    cmake --build --preset "$preset" -j "$JOBS"
done

step "unit tests"
ctest --preset linux
step "unit tests under sanitizers"
ctest --preset linux-asan
step "unit tests built for 32-bit x86, under qemu-i386"
ctest --preset linux-i686
step "32-bit stub: size, and its core end-to-end suites under wine32"
ctest --preset windows-x86 -LE win32-more
step "end-to-end under Wine"
ctest --preset windows-x64

step "fuzz smoke runs (${FUZZ_SECONDS}s each)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
cmake --build build/fuzz -j "$JOBS" >/dev/null
for target in build/fuzz/fuzz/*_fuzz; do
    name=$(basename "$target")
    corpus="build/fuzz/corpus-$name"
    mkdir -p "$corpus"
    cp fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    echo "$name"
    # A smaller quarantine: the model heaps (up to 256 MB) make the default one slow.
    ASAN_OPTIONS=quarantine_size_mb=64 "$target" -max_total_time="$FUZZ_SECONDS" \
        -rss_limit_mb=3072 -timeout=30 "$corpus" \
        >"build/fuzz/$name.log" 2>&1 || { tail -40 "build/fuzz/$name.log"; exit 1; }
    grep -E '^(#[0-9]+ *DONE|Done)' "build/fuzz/$name.log" | tail -1 || true
done

step "all tests passed"
