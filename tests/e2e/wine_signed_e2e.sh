#!/usr/bin/env bash
# A signed installer keeps working: an installer made by kivpack is signed with a test
# certificate made here, the signature verifies, and the installer still installs every
# file exactly under Wine (the signature follows the archive; the reader stops at the
# archive's end block).
#
# Usage: wine_signed_e2e.sh KIVPACK STUB.exe
set -uo pipefail

kivpack=$(realpath "$1")
stub=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work_prefix=kivsfx-signed
source "$here/wine_common.sh"

start_wine

src="$work/src"
mkdir -p "$src/docs"
echo "signed payload" >"$src/readme.txt"
head -c 300000 /dev/urandom >"$src/docs/data.bin"
"$kivpack" create -o "$work/setup.exe" --sfx "$stub" -C "$src" . >/dev/null || { echo "kivpack failed"; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=kivsfx test signer" \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "kivsfx test" \
    -in "$work/setup.exe" -out "$work/signed.exe" >"$work/sign.log" 2>&1
check "the installer is signed" $?
osslsigncode verify -CAfile "$work/cert.pem" "$work/signed.exe" >"$work/verify.log" 2>&1
check "the signature verifies" $?
"$kivpack" test "$work/signed.exe" >/dev/null 2>&1
check "kivpack test reads the signed installer" $?

mkdir "$work/dest"
(cd "$work/dest" && "$harness" -t 120 "$work/signed.exe" /s >"$work/run.log" 2>&1)
code=$?
check "the signed installer installs: exit 0 (got $code)" $([ "$code" = 0 ]; echo $?)
check "every file exact" $(diff -r "$src" "$work/dest" >/dev/null; echo $?)

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
