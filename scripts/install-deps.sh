#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test kivsfx: the mingw-w64
# cross compilers, Wine (64-bit) with Xvfb for the end-to-end runs, clang for the fuzzers,
# GoogleTest and Google Benchmark. Does nothing when everything is there.
set -euo pipefail

packages=(
    cmake g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
    g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32
    wine64 fonts-wine fonts-liberation xvfb xdotool imagemagick xz-utils gzip
)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
