#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests (also under AddressSanitizer
# and UndefinedBehaviorSanitizer), the size check of the 32-bit stub, the end-to-end runs
# of the 64-bit stub under Wine, and a short run of each fuzz target.
# Installs what the machine lacks first (Debian 12, as root or with sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-2}

scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

for preset in linux linux-asan windows-x86 windows-x64; do
    step "build $preset"
    cmake --preset "$preset" -DWERROR=ON >/dev/null
    cmake --build --preset "$preset" -j "$JOBS"
done

step "unit tests"
ctest --preset linux
step "unit tests under sanitizers"
ctest --preset linux-asan
step "32-bit stub size"
ctest --preset windows-x86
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
