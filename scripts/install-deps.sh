#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test kivsfx: the mingw-w64
# cross compilers, Wine (64-bit) with Xvfb, xdotool and OCR for the end-to-end runs, the
# Czech locale they run in, clang for the fuzzers, clang-format for the format check,
# GoogleTest and Google Benchmark, gcc -m32 with qemu-i386 for the 32-bit unit tests, and
# qemu-system-x86 with debootstrap for the virtual machine the 32-bit stub runs in
# (scripts/win32-run). Does nothing when everything is there.
set -euo pipefail

packages=(
    cmake g++ clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
    g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32
    wine64 fonts-wine fonts-liberation xvfb xdotool imagemagick xz-utils gzip
    tesseract-ocr tesseract-ocr-ces locales osslsigncode openssl
    g++-multilib qemu-user qemu-system-x86 debootstrap e2fsprogs
)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The window runs in the Czech locale (ANSI code page 1250); without the locale generated
# Wine writes every non-ASCII file name as '_'.
if ! locale -a 2>/dev/null | grep -qi '^cs_CZ.utf-\?8$'; then
    echo "generating the cs_CZ.UTF-8 locale"
    $SUDO sed -i 's/^# *cs_CZ.UTF-8 UTF-8/cs_CZ.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^cs_CZ.UTF-8 UTF-8' /etc/locale.gen || echo 'cs_CZ.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
fi
