#!/usr/bin/env bash
# The kit's signing: with a throwaway code-signing certificate made here (openssl), `cmake --install`
# and cpack sign every program and DLL of the kit and of the zip, and each signature verifies
# against that certificate (osslsigncode verify); without a certificate the kit says it is not
# signed and nothing carries a signature; a wrong password stops the install. The self-extractor
# inside UNLHA32.DLL stays unsigned: a signature followed by an appended archive does not verify.
#   sign_kit_test.sh BUILD STUB      STUB: the self-extractor as built (lzhsfx.exe)
set -euo pipefail
build=$(cd "$1" && pwd)
stub=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset VARNEL_SIGN_CERT VARNEL_SIGN_PASSWORD VARNEL_SIGN_TIMESTAMP

# The Certificate Table entry of a PE file's data directory (index 4): "offset size".
cert_table() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
opt = pe + 24
dirs = opt + (112 if struct.unpack_from("<H", data, opt)[0] == 0x20B else 96)
print(*struct.unpack_from("<II", data, dirs + 4 * 8))
EOF
}
binaries() { find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort; }
wrapper="deploy/install.cmd"  # not a program: never signed, still in the kit
want="medium/DOORMAN.EXE medium/SETUP/STAGEHAND.EXE medium/SETUP/UNLHA32.DLL medium/SWEEPER2.EXE sample-medium/SETUP/POSTINST.EXE sample-medium/SETUP/VMENU.EXE tools/lstcheck.exe"

# ---- no certificate: said, and nothing signed
cmake --install "$build" --prefix "$work/plain" >"$work/plain.log" 2>&1 || { cat "$work/plain.log"; fail "install without a certificate"; }
grep -q 'kit: NOT signed' "$work/plain.log" || { cat "$work/plain.log"; fail "the unsigned kit does not say so"; }
[ -f "$work/plain/$wrapper" ] || fail "no $wrapper in the kit"
got=$(cd "$work/plain" && binaries . | sed 's|^\./||' | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] || fail "the kit's programs: $got"
for f in $(binaries "$work/plain"); do
  [ "$(cert_table "$f")" = "0 0" ] || fail "${f#"$work"/} carries a signature without a certificate"
done

# ---- a throwaway certificate, valid for code signing, in a PFX with a password
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Varnel kit test signer" -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  >/dev/null 2>&1 || fail "openssl could not make a certificate"
password="throwaway $RANDOM$RANDOM"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.pfx" -passout "pass:$password" ||
  fail "openssl could not make the PFX"
export VARNEL_SIGN_CERT=$work/signer.pfx

verify_all() {  # folder: every program and DLL in it verifies against the throwaway certificate
  local f n=0
  for f in $(binaries "$1"); do
    osslsigncode verify -CAfile "$work/cert.pem" -in "$f" >"$work/verify.log" 2>&1 ||
      { cat "$work/verify.log"; fail "${f#"$work"/}: the signature does not verify"; }
    n=$((n + 1))
  done
  [ "$n" -eq 7 ] || fail "$n programs verified in $1, not 7"
}

# ---- a wrong password: the install stops, no half-signed kit passes for a kit
export VARNEL_SIGN_PASSWORD="not $password"
if cmake --install "$build" --prefix "$work/wrong" >"$work/wrong.log" 2>&1; then
  fail "the install went on with a certificate it could not use"
fi
grep -q 'could not sign' "$work/wrong.log" || { cat "$work/wrong.log"; fail "the refusal gives no reason"; }

# ---- signed: the kit folder and the zip
export VARNEL_SIGN_PASSWORD=$password
cmake --install "$build" --prefix "$work/signed" >"$work/signed.log" 2>&1 || { cat "$work/signed.log"; fail "signed install"; }
grep -q 'kit: signed 7 programs and DLLs with signer.pfx' "$work/signed.log" || { cat "$work/signed.log"; fail "the kit does not say it signed"; }
verify_all "$work/signed"
cmp -s "$work/plain/$wrapper" "$work/signed/$wrapper" || fail "signing changed $wrapper"
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack with a certificate"; }
mkdir "$work/zip"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$(ls "$work"/package/*.zip)" "$work/zip"
verify_all "$work/zip"

# ---- the self-extractor: unsigned inside the signed DLL, and why
[ "$(cert_table "$stub")" = "0 0" ] || fail "the self-extractor carries a signature"
python3 - "$stub" "$work/signed/medium/SETUP/UNLHA32.DLL" <<'EOF' || fail "the signed DLL does not hold the self-extractor unchanged"
import sys
stub, dll = (open(p, "rb").read() for p in sys.argv[1:3])
sys.exit(0 if stub in dll else 1)
EOF
printf '%s' "$password" | osslsigncode sign -pkcs12 "$VARNEL_SIGN_CERT" -readpass - -h sha256 -in "$stub" -out "$work/stub-signed.exe" >/dev/null
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/stub-signed.exe" >/dev/null 2>&1 || fail "a signed stub does not verify"
cat "$work/stub-signed.exe" "$work/signed/medium/SETUP/UNLHA32.DLL" >"$work/backup.exe"  # any appended archive
if osslsigncode verify -CAfile "$work/cert.pem" -in "$work/backup.exe" >/dev/null 2>&1; then
  fail "a signed stub with data appended still verifies: signing the self-extractor would pay off"
fi
echo "sign kit: ok (7 programs signed and verified in the kit and the zip)"
