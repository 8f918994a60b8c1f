#!/usr/bin/env bash
# The main job: builds kivpack and the installer stub, packs the example in examples/demo
# into setup.exe with its install script, runs it silently under Wine in a fresh folder
# and shows what was extracted.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
for preset in linux windows-x86 windows-x64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j 2 >/dev/null
done

out=build/demo
rm -rf "$out"
mkdir -p "$out/installed"
build/linux/tools/kivpack/kivpack create -o "$out/setup.exe" \
    --sfx build/windows-x64/kivsfx.exe --comment examples/demo/install.txt -C examples/demo/files .
build/linux/tools/kivpack/kivpack create -o "$out/setup32.exe" \
    --sfx build/windows-x86/kivsfx.exe --comment examples/demo/install.txt -C examples/demo/files .
echo "made $out/setup.exe (x64, runs under Wine here) and $out/setup32.exe (the 32-bit product)"
build/linux/tools/kivpack/kivpack list "$out/setup.exe"

echo
echo "running setup.exe /s in $out/installed"
set +e
(cd "$out/installed" && ../../../scripts/wine-headless -t 120 ../setup.exe /s)
code=$?
set -e
echo "exit code: $code"
echo
(cd "$out/installed" && find . -mindepth 1 -printf '%M %10s %TY-%Tm-%Td %TH:%TM  %p\n' | sort -k6)
exit "$code"
